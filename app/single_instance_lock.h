#pragma once

#include <QSharedMemory>
#include <QString>

// Lets one instance of the program run per user: the first instance creates a
// one-byte shared-memory segment under a per-user key, later ones find it.
class SingleInstanceLock {
public:
    static const char* const kKeyPrefix;

    // The key for one per-user data folder: SysV segments are machine-wide,
    // so another user, or a test with its own data folder, must not block us.
    static QString keyFor(const QString& sDataFolder);

    explicit SingleInstanceLock(const QString& sKey);
    // Detaching the last attachment removes the segment.
    ~SingleInstanceLock() = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the segment.
    bool lock();
    bool isLocked() const { return m_memory.isAttached(); }

private:
    QSharedMemory m_memory;
};
