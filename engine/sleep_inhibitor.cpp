/*
 * Implements the sleep inhibitor and its logind backend. SleepInhibitor asks its backend to
 * acquire in the constructor. It releases in the destructor only when acquiring succeeded. The
 * logind backend asks the login manager over the system bus for an inhibitor and holds the
 * returned file descriptor as the lock.
 */
#include "engine/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

namespace {

// The blocking call waits at most this long, so an unresponsive login manager delays construction
// by about two seconds at most.
constexpr int kCallTimeoutMs = 2000;

class LogindSleepInhibitBackend : public SleepInhibitBackend {
public:
    bool acquire() override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            qDebug() << "Sleep is not inhibited: no system bus";
            return false;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // Inhibit takes what, who, why and mode. Here sleep and idle are blocked outright rather
        // than delayed.
        call << QStringLiteral("sleep:idle") << QStringLiteral("Morvanta") << QStringLiteral("Synchronizing")
             << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        // A failed call and a reply without a usable descriptor both count as failure, and no
        // descriptor is kept.
        if (!reply.isValid() || !reply.value().isValid()) {
            qDebug() << "Sleep is not inhibited:" << reply.error().message();
            return false;
        }
        // The inhibitor lasts while this descriptor stays open.
        m_descriptor = reply.value();
        return true;
    }

    // Assigning an empty descriptor closes the held one, which ends the inhibitor.
    void release() override { m_descriptor = QDBusUnixFileDescriptor(); }

private:
    QDBusUnixFileDescriptor m_descriptor;
};

} // namespace

std::unique_ptr<SleepInhibitBackend> makeLogindSleepInhibitBackend()
{
    return std::make_unique<LogindSleepInhibitBackend>();
}

// The backend is not owned and must outlive this object. A null backend leaves the inhibitor
// inactive.
SleepInhibitor::SleepInhibitor(SleepInhibitBackend* pBackend) : m_pBackend(pBackend)
{
    m_bAcquired = m_pBackend && m_pBackend->acquire();
}

SleepInhibitor::~SleepInhibitor()
{
    // Release is paired only with an acquire that succeeded.
    if (m_bAcquired)
        m_pBackend->release();
}
