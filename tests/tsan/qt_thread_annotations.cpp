// Where QtCore's thread pool, futures and threads hand work from one thread
// to another under their own (unseen) locks, these redefinitions show the
// checker the hand-over: a task starts after its start call, a future's
// waiter goes on after the task reported it finished, a thread's waiter after
// the thread's end.
#include "qt_original.h"
#include "qt_thread_end.h"

#include <QCoreApplication>
#include <QFutureInterfaceBase>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <sanitizer/tsan_interface.h>

#include <mutex>
#include <unordered_map>

namespace {

class OrderedTask;

// The started tasks that still wait in a pool's queue, so tryTake finds the
// stand-in that Qt holds. A task is queued once at a time.
std::mutex g_queuedMutex;
std::unordered_map<QRunnable*, OrderedTask*> g_queued;

// Stands in the pool's queue for a started task and runs it: the run acquires
// what its start released. The queue itself is QtCore's own memory, which
// qt_heap_annotations.cpp keeps out of the checker's sight.
class OrderedTask : public QRunnable {
public:
    OrderedTask(QThreadPool* pPool, QRunnable* pTask)
        : m_pPool(pPool), m_pTask(pTask), m_bDeleteTask(pTask->autoDelete())
    {
        __tsan_release(this);
    }

    void run() override
    {
        markPoolThread();
        __tsan_acquire(this);
        {
            std::lock_guard<std::mutex> lock(g_queuedMutex);
            g_queued.erase(m_pTask);
        }
        m_pTask->run();
        if (m_bDeleteTask)
            delete m_pTask;
        // waitForDone returns after this.
        __tsan_release(m_pPool);
    }

private:
    QThreadPool* m_pPool;
    QRunnable* m_pTask;
    bool m_bDeleteTask;
};

// QtCore joins and deletes the global pool's threads when the application object goes.
// Ended here first, through waitForDone, their teardown is the one tests/tsan.supp names.
// The pool itself goes after this: what its threads touched of it to their ends is
// acquired first.
void endQtGlobalPoolThreads()
{
    if (QThreadPool* pPool = QThreadPool::globalInstance()) {
        pPool->waitForDone();
        acquirePoolThreadEnds();
    }
}

// The application object runs its post routines before it ends the pool itself.
void endGlobalPoolThreadsWithTheApplication(QThreadPool* pPool)
{
    static std::once_flag registered;
    if (pPool == QThreadPool::globalInstance())
        std::call_once(registered, [] { qAddPostRoutine(endQtGlobalPoolThreads); });
}

// A future's shared state: every copy of a QFutureInterface reaches the same one.
void* sharedStateOf(QFutureInterfaceBase* pFuture)
{
    return &pFuture->resultStoreBase();
}

} // namespace

void QThreadPool::start(QRunnable* pTask, int iPriority)
{
    static const auto original = qtOriginal<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!pTask)
        return original(this, pTask, iPriority);
    endGlobalPoolThreadsWithTheApplication(this);
    auto* pOrdered = new OrderedTask(this, pTask);
    {
        std::lock_guard<std::mutex> lock(g_queuedMutex);
        g_queued[pTask] = pOrdered;
    }
    original(this, pOrdered, iPriority);
}

// Qt wraps the function in a runnable of its own and starts that inside QtCore.
void QThreadPool::start(std::function<void()> function, int iPriority)
{
    if (function)
        start(QRunnable::create(std::move(function)), iPriority);
}

bool QThreadPool::tryTake(QRunnable* pTask)
{
    static const auto original = qtOriginal<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool7tryTakeEP9QRunnable");
    // Held across Qt's take, so the stand-in cannot start and be freed meanwhile.
    std::lock_guard<std::mutex> lock(g_queuedMutex);
    const auto it = g_queued.find(pTask);
    if (it == g_queued.end() || !original(this, it->second))
        return false;
    // The task goes back to the caller, as Qt gives it back, whatever its autoDelete.
    delete it->second;
    g_queued.erase(it);
    return true;
}

// QtCore's waitForDone joins and deletes the pool's threads once the pool is idle; a
// thread that had finished on its own is deleted on a flag under QtCore's inner lock,
// which no annotation reaches. Called out of line, all of it lies under the frame of
// the waitForDone redefinition, which tests/tsan.supp names: only QtCore's code runs
// there.
static __attribute__((noinline)) bool waitAndEndThreadsInQtCore(QThreadPool* pPool, int iTimeoutMs)
{
    static const auto original = qtOriginal<bool (*)(QThreadPool*, int)>("_ZN11QThreadPool11waitForDoneEi");
    return original(pPool, iTimeoutMs);
}

bool QThreadPool::waitForDone(int iTimeoutMs)
{
    const bool bDone = waitAndEndThreadsInQtCore(this, iTimeoutMs);
    if (bDone)
        __tsan_acquire(this);
    return bDone;
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto original =
        qtOriginal<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(sharedStateOf(this));
    original(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto original =
        qtOriginal<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    original(this);
    __tsan_acquire(sharedStateOf(this));
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto original =
        qtOriginal<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool bFinished = original(this);
    if (bFinished)
        __tsan_acquire(sharedStateOf(const_cast<QFutureInterfaceBase*>(this)));
    return bFinished;
}

bool QFutureInterfaceBase::isRunning() const
{
    static const auto original =
        qtOriginal<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase9isRunningEv");
    const bool bRunning = original(this);
    if (!bRunning)
        __tsan_acquire(sharedStateOf(const_cast<QFutureInterfaceBase*>(this)));
    return bRunning;
}

// A thread's last emission, QThread::finished, releases on the thread object
// (qt_event_annotations.cpp), and so does the end of its OS thread (qt_thread_end.cpp);
// a wait that saw the end acquires them. Also the waits of Qt's other libraries come
// here (QtDBus ending its connection thread), not those inside QtCore.
bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto original = qtOriginal<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool bEnded = original(this, deadline);
    if (bEnded)
        acquireThreadEnd(this);
    return bEnded;
}

bool QThread::wait(unsigned long uTimeMs)
{
    static const auto original = qtOriginal<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool bEnded = original(this, uTimeMs);
    if (bEnded)
        acquireThreadEnd(this);
    return bEnded;
}
