#include "app/single_instance_lock.h"

#include <QCryptographicHash>

const char* const SingleInstanceLock::kKeyPrefix = "Fhpgvqog6Usleeoln-";

QString SingleInstanceLock::keyFor(const QString& sDataFolder)
{
    const QByteArray digest = QCryptographicHash::hash(sDataFolder.toUtf8(), QCryptographicHash::Sha1);
    return QLatin1String(kKeyPrefix) + QString::fromLatin1(digest.toHex().left(12));
}

SingleInstanceLock::SingleInstanceLock(const QString& sKey) : m_memory(sKey) {}

bool SingleInstanceLock::lock()
{
    if (m_memory.isAttached())
        return true;
    if (m_memory.attach(QSharedMemory::ReadOnly)) {
        // The segment of a crashed instance has no other attachment left and
        // goes with this detach; a running instance's stays, and the create
        // below fails.
        m_memory.detach();
    }
    return m_memory.create(1, QSharedMemory::ReadWrite);
}
