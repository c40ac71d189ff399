#pragma once

#include "engine/log_record.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QRecursiveMutex>

// The messages the user sees about one synchronization result. Written from the
// job's pool thread, read on the GUI thread: `added` carries a pointer into the
// log, so records stay at their address until the log itself dies (a clear only
// retires them).
class UserLog : public QObject {
    Q_OBJECT
public:
    explicit UserLog(QObject* pParent = nullptr);
    ~UserLog() override;

    // Appends {sText, now}, emits `added` under the lock, then mirrors the text
    // as a debug message of the category when its debug output is on.
    void add(const QString& sText, const QLoggingCategory& category);
    // Removes every record from the list and emits `cleared`.
    void clear();
    // The newest record; null when the log is empty.
    const LogRecord* lastRecord() const;
    int count() const;
    // A copy of the current records, oldest first.
    QList<LogRecord> records() const;

    // Guards the record list; readers that walk several records hold it.
    QRecursiveMutex& mutex() const { return m_mutex; }

signals:
    void added(const LogRecord* pRecord);
    void cleared();
    void destroyed();

private:
    mutable QRecursiveMutex m_mutex;
    QList<LogRecord*> m_records;
    // Records of earlier clears: queued `added` signals may still point at them.
    QList<LogRecord*> m_retired;
};
