#pragma once

#include <QReadWriteLock>
#include <QString>

// A cache root folder: set on the GUI thread when the settings change, read by
// pool threads that save caches. Reads take a copy under the lock, so a reader
// never sees a path that is being replaced.
class CacheRootFolder {
public:
    QString path() const
    {
        QReadLocker locker(&m_lock);
        return m_path;
    }

    void setPath(const QString& sPath)
    {
        QWriteLocker locker(&m_lock);
        m_path = sPath;
    }

    CacheRootFolder& operator=(const QString& sPath)
    {
        setPath(sPath);
        return *this;
    }

private:
    mutable QReadWriteLock m_lock;
    QString m_path;
};
