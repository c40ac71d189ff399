/*
 * Tracks, for each watched QThread, when its OS thread has really ended, so that a waiter can
 * acquire what the thread did after QtCore woke it. watchThreadEnd registers the current thread
 * and sets a pthread key. The key's destructor, onThreadExit, releases on the QThread object (and
 * on poolThreadEnds for pool threads) and then marks the thread ended. acquireThreadEnd and
 * acquirePoolThreadEnds wait on the condition variable for at most five seconds, then acquire. The
 * bookkeeping runs under UnseenByChecker, so its mutex orders nothing for the checker.
 */
#include "qt_thread_end.h"

#include "unseen_by_checker.h"

#include <QThread>

#include <sanitizer/tsan_interface.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

struct WatchedThread {
    bool ended = false; // its OS thread has ended
    bool ofPool = false;
};

struct Watch {
    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_map<const QThread*, WatchedThread> threads;
    // Its destructor runs only in threads that set a non-null value, which are the watched ones.
    pthread_key_t endKey{};
    // Only the address of this field is used, as a synchronisation key.
    char poolThreadEnds = 0; // the key every pool thread releases on as it ends
};

void onThreadExit(void* pValue);

Watch& watch()
{
    static Watch* pWatch = [] {
        // The Watch is never deleted, so key destructors that run late at exit still find it.
        auto* pNew = new Watch; // outlives every thread at exit
        pthread_key_create(&pNew->endKey, onThreadExit);
        return pNew;
    }();
    return *pWatch;
}

// A thread-specific value's destructor: it runs after QtCore's finish, as the OS thread ends.
// The bookkeeping's own lock orders nothing the checker should see: only the releases here
// and the acquires after a wait do.
void onThreadExit(void* pValue)
{
    auto* pThread = static_cast<QThread*>(pValue);
    Watch& w = watch();
    bool bOfPool = false;
    {
        UnseenByChecker unseen;
        std::lock_guard<std::mutex> lock(w.mutex);
        const auto it = w.threads.find(pThread);
        if (it != w.threads.end())
            bOfPool = it->second.ofPool;
    }
    // The releases happen outside the hidden section and before ended is set. Any waiter that sees
    // ended therefore acquires them.
    __tsan_release(pThread);
    if (bOfPool)
        __tsan_release(&w.poolThreadEnds);
    UnseenByChecker unseen;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        const auto it = w.threads.find(pThread);
        if (it != w.threads.end())
            it->second.ended = true;
    }
    w.ended.notify_all();
}

constexpr auto kEndWait = std::chrono::seconds(5);

} // namespace

void watchThreadEnd(QObject* pEmitter)
{
    thread_local bool bWatched = false;
    // Only the first emission that comes from the emitter's own thread registers it. Later
    // emissions and emissions from other threads return here.
    if (bWatched || pEmitter != QThread::currentThread())
        return;
    bWatched = true;
    auto* pThread = static_cast<QThread*>(pEmitter);
    UnseenByChecker unseen;
    Watch& w = watch();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.threads[pThread] = WatchedThread{};
    }
    pthread_setspecific(w.endKey, pThread);
}

void acquireThreadEnd(QThread* pThread)
{
    {
        UnseenByChecker unseen;
        Watch& w = watch();
        std::unique_lock<std::mutex> lock(w.mutex);
        if (w.threads.count(pThread) != 0) {
            // After the five-second timeout the entry is erased anyway, and the acquire below
            // still runs.
            w.ended.wait_for(lock, kEndWait, [&] { return w.threads[pThread].ended; });
            w.threads.erase(pThread);
        }
    }
    __tsan_acquire(pThread);
}

void markPoolThread()
{
    thread_local bool bMarked = false;
    if (bMarked)
        return;
    bMarked = true;
    UnseenByChecker unseen;
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto it = w.threads.find(QThread::currentThread());
    if (it != w.threads.end())
        it->second.ofPool = true;
}

void acquirePoolThreadEnds()
{
    Watch& w = watch();
    {
        UnseenByChecker unseen;
        std::unique_lock<std::mutex> lock(w.mutex);
        // Waits until no pool-marked entry is still running, then drops every pool entry.
        w.ended.wait_for(lock, kEndWait, [&] {
            for (const auto& entry : w.threads) {
                if (entry.second.ofPool && !entry.second.ended)
                    return false;
            }
            return true;
        });
        for (auto it = w.threads.begin(); it != w.threads.end();)
            it = it->second.ofPool ? w.threads.erase(it) : std::next(it);
    }
    __tsan_acquire(&w.poolThreadEnds);
}
