// QtCore's locks are futexes and atomics in an uninstrumented library: the
// checker sees neither their order nor that they are locks. These
// redefinitions report each lock, unlock and wait as the checker's own
// mutex events.
#include "qt_original.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <utility>
#include <vector>

namespace {

// Recursive mutexes are reported as write-reentrant, so the checker accepts a second lock by the
// thread that already holds one. A plain QMutex gets no flags.
unsigned mutexFlags(const QMutex* pMutex)
{
    return pMutex->isRecursive() ? __tsan_mutex_write_reentrant : 0;
}

// Reports a lock that already happened inside QtCore. Pre and post come with nothing between them,
// so the checker records the acquisition without a real call.
void annotateLock(QMutex* pMutex)
{
    const unsigned uFlags = mutexFlags(pMutex);
    __tsan_mutex_pre_lock(pMutex, uFlags);
    __tsan_mutex_post_lock(pMutex, uFlags, 0);
}

// Reports the unlock that QtCore will perform inside its wait. The checker then sees the mutex as
// free while the thread sleeps.
void annotateUnlock(QMutex* pMutex)
{
    __tsan_mutex_pre_unlock(pMutex, 0);
    __tsan_mutex_post_unlock(pMutex, 0);
}

// The read-write locks this thread holds, and how: unlock() does not say.
std::vector<std::pair<const QReadWriteLock*, unsigned>>& heldReadWriteLocks()
{
    // The vector is per thread, so it needs no lock of its own. Each entry pairs a lock with its
    // read bit (__tsan_mutex_read_lock or 0).
    thread_local std::vector<std::pair<const QReadWriteLock*, unsigned>> held;
    return held;
}

// Brackets Qt's lock call, where lock() returns whether it got the lock. A failure adds
// try_lock_failed, so the checker records no hold. On success only the read bit is stored. For
// example, __tsan_mutex_try_read_lock is stored as __tsan_mutex_read_lock, because unlock() passes
// the stored flags on and they must carry no try bit.
template <typename Lock>
bool lockReadWrite(QReadWriteLock* pLock, unsigned uFlags, Lock lock)
{
    __tsan_mutex_pre_lock(pLock, uFlags);
    const bool bLocked = lock();
    __tsan_mutex_post_lock(pLock, bLocked ? uFlags : uFlags | __tsan_mutex_try_lock_failed, 0);
    if (bLocked)
        heldReadWriteLocks().emplace_back(pLock, uFlags & __tsan_mutex_read_lock);
    return bLocked;
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    // The Qt definition is looked up once, on the first call, through a thread-safe static.
    // qtOriginal aborts if the symbol is not found.
    static const auto original = qtOriginal<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    const unsigned uFlags = mutexFlags(this);
    __tsan_mutex_pre_lock(this, uFlags);
    original(this);
    __tsan_mutex_post_lock(this, uFlags, 0);
}

bool QMutex::tryLock(int iTimeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto original = qtOriginal<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    // The try_lock flag marks that the call may fail. On false, try_lock_failed keeps the checker
    // from counting the mutex as held.
    const unsigned uFlags = mutexFlags(this) | __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, uFlags);
    const bool bLocked = original(this, iTimeout);
    __tsan_mutex_post_lock(this, bLocked ? uFlags : uFlags | __tsan_mutex_try_lock_failed, 0);
    return bLocked;
}

void QMutex::unlock() noexcept
{
    static const auto original = qtOriginal<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    // The release is recorded before QtCore frees the mutex. Another thread that locks it right
    // after the real unlock already finds the release in the checker.
    __tsan_mutex_pre_unlock(this, 0);
    original(this);
    __tsan_mutex_post_unlock(this, 0);
}

// The wait unlocks and locks the mutex again inside QtCore, where no
// redefinition reaches; the wake-up itself goes through pthread calls the
// checker sees.
bool QWaitCondition::wait(QMutex* pMutex, QDeadlineTimer deadline)
{
    static const auto original =
        qtOriginal<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    // Qt refuses a recursive mutex and returns at once, the mutex still locked.
    if (!pMutex || pMutex->isRecursive())
        return original(this, pMutex, deadline);
    // QtCore unlocks the mutex inside the wait, so the unlock is reported first.
    annotateUnlock(pMutex);
    const bool bWoken = original(this, pMutex, deadline);
    // The wait returns with the mutex locked again whether it was woken or timed out, so the lock
    // is reported in both cases.
    annotateLock(pMutex);
    return bWoken;
}

// This is the same scheme for the millisecond overload, including the pass-through for null or
// recursive mutexes.
bool QWaitCondition::wait(QMutex* pMutex, unsigned long uTimeMs)
{
    static const auto original =
        qtOriginal<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    if (!pMutex || pMutex->isRecursive())
        return original(this, pMutex, uTimeMs);
    annotateUnlock(pMutex);
    const bool bWoken = original(this, pMutex, uTimeMs);
    annotateLock(pMutex);
    return bWoken;
}

// A release hands what came before it to the acquire that takes its resources.
void QSemaphore::release(int iCount)
{
    static const auto original = qtOriginal<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    // The release must be recorded before the count rises. Otherwise an acquirer could take the
    // resources before the release exists in the checker.
    __tsan_release(this);
    original(this, iCount);
}

void QSemaphore::acquire(int iCount)
{
    static const auto original = qtOriginal<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    // The acquire comes only after the resources are really taken.
    original(this, iCount);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int iCount)
{
    static const auto original = qtOriginal<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    // A failed try took nothing, so it orders nothing.
    const bool bAcquired = original(this, iCount);
    if (bAcquired)
        __tsan_acquire(this);
    return bAcquired;
}

bool QSemaphore::tryAcquire(int iCount, int iTimeoutMs)
{
    static const auto original = qtOriginal<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool bAcquired = original(this, iCount, iTimeoutMs);
    if (bAcquired)
        __tsan_acquire(this);
    return bAcquired;
}

void QReadWriteLock::lockForRead()
{
    static const auto original = qtOriginal<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    // lockForRead cannot fail, so the lambda always reports success.
    lockReadWrite(this, __tsan_mutex_read_lock, [this] {
        original(this);
        return true;
    });
}

void QReadWriteLock::lockForWrite()
{
    static const auto original = qtOriginal<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    // A flag of 0 reports an exclusive lock.
    lockReadWrite(this, 0, [this] {
        original(this);
        return true;
    });
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto original = qtOriginal<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    // __tsan_mutex_try_read_lock combines the try and read bits.
    return lockReadWrite(this, __tsan_mutex_try_read_lock, [this] { return original(this); });
}

bool QReadWriteLock::tryLockForRead(int iTimeoutMs)
{
    static const auto original = qtOriginal<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    return lockReadWrite(this, __tsan_mutex_try_read_lock, [this, iTimeoutMs] { return original(this, iTimeoutMs); });
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto original = qtOriginal<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    // A write try uses only the try bit.
    return lockReadWrite(this, __tsan_mutex_try_lock, [this] { return original(this); });
}

bool QReadWriteLock::tryLockForWrite(int iTimeoutMs)
{
    static const auto original = qtOriginal<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    return lockReadWrite(this, __tsan_mutex_try_lock, [this, iTimeoutMs] { return original(this, iTimeoutMs); });
}

void QReadWriteLock::unlock()
{
    static const auto original = qtOriginal<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    // Searches from the back for the newest entry of this lock, since a lock taken for read more
    // than once has several entries. Only one entry is removed. If no entry is found, the unlock
    // is reported with flags 0.
    auto& held = heldReadWriteLocks();
    unsigned uFlags = 0;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->first == this) {
            uFlags = it->second;
            // std::next(it).base() is the forward iterator to the element that it points at.
            held.erase(std::next(it).base());
            break;
        }
    }
    __tsan_mutex_pre_unlock(this, uFlags);
    original(this);
    __tsan_mutex_post_unlock(this, uFlags);
}
