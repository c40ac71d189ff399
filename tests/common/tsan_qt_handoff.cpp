#include "tsan_qt_handoff.h"

#if defined(__SANITIZE_THREAD__)
#define MORVANTA_TSAN_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANTA_TSAN_ANNOTATE 1
#endif
#endif

#ifdef MORVANTA_TSAN_ANNOTATE

#include <QObject>
#include <QThreadPool>

extern "C" void __tsan_acquire(void* pAddress);
extern "C" void __tsan_release(void* pAddress);

// QtCore's signal spy hooks, as its own signal dumper (QtTest) registers them.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* pCaller, int iIndex, void** pArgs);
    using EndCallback = void (*)(QObject* pCaller, int iIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* pCallbacks);

namespace {

// Stands for the lock of Qt's posted-event queue, which an emission takes to
// post its queued calls and the receiving thread takes to deliver them. An
// emission that only calls directly orders a little more than Qt does; the
// copies of the arguments that Qt makes while it posts are not covered.
char g_postedEventQueue;

void takePostedEventQueue()
{
    __tsan_acquire(&g_postedEventQueue);
    __tsan_release(&g_postedEventQueue);
}

void onSignalBegin(QObject*, int, void**)
{
    takePostedEventQueue();
}

void onSignalEnd(QObject*, int)
{
    takePostedEventQueue();
}

bool onEventDelivery(void**)
{
    takePostedEventQueue();
    return false; // the event is delivered as usual
}

} // namespace

void installQtHandoffAnnotations()
{
    // A pool thread that waits for its next task takes it under the pool's
    // QMutex; one made afresh for each task starts it in an order the checker sees.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    static QSignalSpyCallbackSet callbacks{onSignalBegin, nullptr, onSignalEnd, nullptr};
    qt_register_signal_spy_callbacks(&callbacks);
    QInternal::registerCallback(QInternal::EventNotifyCallback, onEventDelivery);
}

#else

void installQtHandoffAnnotations() {}

#endif
