/*
 * Keeps a list of user messages behind a recursive mutex, shared across threads. Pointers to its
 * records stay valid until the log dies, and each message is echoed to a logging category.
 */
#include "engine/user_log.h"

#include <QMessageLogger>
#include <QMutexLocker>

#include <mutex>

namespace {
void registerLogRecordType()
{
    static std::once_flag s_once;
    // Registered once across all logs and threads so that const LogRecord* can travel through
    // queued connections.
    std::call_once(s_once, [] { qRegisterMetaType<const LogRecord*>("const LogRecord*"); });
}
} // namespace

UserLog::UserLog(QObject* pParent) : QObject(pParent)
{
    registerLogRecordType();
}

UserLog::~UserLog()
{
    emit destroyed();
    qDeleteAll(m_records);
    qDeleteAll(m_retired);
}

void UserLog::add(const QString& sText, const QLoggingCategory& category)
{
    {
        QMutexLocker locker(&m_mutex);
        m_records.append(new LogRecord{sText, QTime::currentTime()});
        emit added(m_records.last());
    }
    // The debug echo runs after the lock is released.
    if (category.isDebugEnabled())
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).debug(category).noquote() << sText;
}

void UserLog::clear()
{
    QMutexLocker locker(&m_mutex);
    // Records move to the retired list instead of being freed, so pointers already sent with added
    // stay valid.
    m_retired.append(m_records);
    m_records.clear();
    emit cleared();
}

const LogRecord* UserLog::lastRecord() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.isEmpty() ? nullptr : m_records.last();
}

int UserLog::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_records.size();
}

QList<LogRecord> UserLog::records() const
{
    QMutexLocker locker(&m_mutex);
    QList<LogRecord> result;
    result.reserve(m_records.size());
    for (const LogRecord* pRecord : m_records)
        result.append(*pRecord);
    return result;
}
