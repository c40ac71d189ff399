#pragma once

class QObject;
class QThread;

// QtCore's finish of a QThread wakes the thread's waiters as its last act, ordered
// before the waiter's return only by QtCore's inner lock. The OS thread ends after it:
// there each QThread's thread releases on its object, and a wait that saw the end
// acquires that release.

// Called with every emitter: the first emission of a QThread from its own thread (its
// started signal) watches for that thread's end.
void watchThreadEnd(QObject* pEmitter);
// After a wait that saw the thread finish: waits (bounded) for the end of its OS thread,
// when watched, and acquires what the thread did up to it (at least to its finished signal).
void acquireThreadEnd(QThread* pThread);

// Marks the calling thread as a thread of the global pool: QtCore's pool touches its own
// state (its wake-up of waitForDone) after a task's last line, and only the end of the
// thread comes after that.
void markPoolThread();
// After the global pool has joined its threads: waits (bounded) for the end of every
// pool thread's OS thread and acquires what they all did, before QtCore deletes the pool.
void acquirePoolThreadEnds();
