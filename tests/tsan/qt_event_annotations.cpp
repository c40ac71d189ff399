// A queued signal reaches its receiver through QtCore's posted-event queue,
// whose lock the checker does not see. Each emission releases on its sender
// and each delivery of a queued call acquires on the sender it names, so a
// slot is ordered after the emissions of its own sender and after nothing
// else. A functor queued by QMetaObject::invokeMethod names no sender: its
// run is ordered after its queuing, and its destruction (by a blocking
// caller, once it has run) after its run.
#include "qt_original.h"
#include "qt_thread_end.h"
#include "unseen_by_checker.h"

#include <QEvent>
#include <QObject>

#include <sanitizer/tsan_interface.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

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

// The head of a queued call's event: QAbstractMetaCallEvent of Qt 5.15's
// private qobject_p.h, whose layout Qt 5 keeps.
class MetaCallEventHead : public QEvent {
public:
    // Unchecked: Qt wrote the event under its queue's lock, which is what
    // the caller is about to tell the checker.
    __attribute__((no_sanitize_thread)) QObject* sender() const
    {
        return t == QEvent::MetaCall ? const_cast<QObject*>(m_pSender) : nullptr;
    }

private:
    int m_iSignalId;
    const QObject* m_pSender;
};

// The emissions under way, by sender, with the threads that make them. Kept
// out of the checker's sight: its lock must order nothing between threads.
class Emissions {
public:
    void begin(const QObject* pSender)
    {
        UnseenByChecker unseen;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_underWay.emplace(pSender, std::this_thread::get_id());
    }

    void end(const QObject* pSender)
    {
        UnseenByChecker unseen;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto range = m_underWay.equal_range(pSender);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == std::this_thread::get_id()) {
                    m_underWay.erase(it);
                    break;
                }
            }
        }
        m_ended.notify_all();
    }

    // Qt allocates a queued call, copies its arguments and posts it inside the
    // emission, and the receiver may take it before the emission has returned:
    // its delivery waits for the sender's emissions on other threads to return
    // (bounded, so that a sender that never stops emitting delays nothing for long).
    void waitForOtherThreads(const QObject* pSender)
    {
        UnseenByChecker unseen;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait_for(lock, std::chrono::seconds(2), [&] {
            const auto range = m_underWay.equal_range(pSender);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second != std::this_thread::get_id())
                    return false;
            return true;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::unordered_multimap<const QObject*, std::thread::id> m_underWay;
};

Emissions& emissions()
{
    static Emissions* pEmissions = new Emissions; // outlives every emission at exit
    return *pEmissions;
}

void beginEmission(QObject* pSender, int, void**)
{
    watchThreadEnd(pSender);
    emissions().begin(pSender);
    __tsan_release(pSender);
}

void endEmission(QObject* pSender, int)
{
    __tsan_release(pSender);
    emissions().end(pSender);
}

bool acquireOnSender(void** pData)
{
    QObject* pSender = static_cast<const MetaCallEventHead*>(static_cast<QEvent*>(pData[1]))->sender();
    if (pSender) {
        emissions().waitForOtherThreads(pSender);
        __tsan_acquire(pSender);
    }
    return false; // the event is delivered as usual
}

// Before main, so that the program's first emission is seen too.
const bool g_bInstalled = [] {
    static QSignalSpyCallbackSet callbacks{beginEmission, nullptr, endEmission, nullptr};
    qt_register_signal_spy_callbacks(&callbacks);
    return QInternal::registerCallback(QInternal::EventNotifyCallback, acquireOnSender);
}();

// A functor handed to QMetaObject::invokeMethod, wrapped so that its queuing
// releases on the wrapper, its run acquires and releases there, and its
// destruction acquires there.
class OrderedFunctor : public QtPrivate::QSlotObjectBase {
public:
    explicit OrderedFunctor(QtPrivate::QSlotObjectBase* pFunctor) : QSlotObjectBase(&impl), m_pFunctor(pFunctor)
    {
        __tsan_release(this);
    }

private:
    static void impl(int iWhich, QSlotObjectBase* pThis, QObject* pReceiver, void** pArgs, bool* pEqual)
    {
        auto* pSelf = static_cast<OrderedFunctor*>(pThis);
        switch (iWhich) {
        case Call:
            __tsan_acquire(pSelf);
            pSelf->m_pFunctor->call(pReceiver, pArgs);
            __tsan_release(pSelf);
            break;
        case Destroy:
            __tsan_acquire(pSelf);
            pSelf->m_pFunctor->destroyIfLastRef();
            delete pSelf;
            break;
        case Compare:
            *pEqual = false;
            break;
        }
    }

    QtPrivate::QSlotObjectBase* const m_pFunctor;
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* pObject, QtPrivate::QSlotObjectBase* pSlot,
                                   Qt::ConnectionType type, void* pReturn)
{
    static const auto original =
        qtOriginal<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return original(pObject, new OrderedFunctor(pSlot), type, pReturn);
}
