/*
 * Tests UserLog's signals and record lifetime: cleared fires even on an empty log, and added
 * carries a pointer to the stored record. A slot connected directly may call lastRecord from
 * inside add. Records delivered through a queued connection from another thread stay readable
 * after the log was cleared. Deleting the log emits destroyed exactly once.
 */
#include "engine/user_log.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The threshold is set to warning, so debug output of this category is off, which the record test
// checks before adding.
Q_LOGGING_CATEGORY(lcQuiet, "test.userlog.quiet", QtWarningMsg)

TEST(UserLogTest, ClearOnEmptyLogStillEmitsCleared)
{
    UserLog log;
    QSignalSpy cleared(&log, &UserLog::cleared);
    log.clear();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(log.lastRecord(), nullptr);
}

TEST(UserLogTest, RecordsKeepTheirOrderAndAddedCarriesTheNewRecord)
{
    UserLog log;
    QSignalSpy added(&log, &UserLog::added);
    ASSERT_FALSE(lcQuiet().isDebugEnabled());
    for (int i = 0; i < 5; ++i)
        log.add(QStringLiteral("line %1").arg(i), lcQuiet());

    ASSERT_EQ(added.count(), 5);
    const QList<LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].text, QStringLiteral("line %1").arg(i));
        // The signal's argument points at a record whose text matches the one stored at the same
        // position.
        const auto* pRecord = added[i][0].value<const LogRecord*>();
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->text, records[i].text);
        EXPECT_TRUE(pRecord->time.isValid());
        if (i > 0) {
            EXPECT_LE(records[i - 1].time, records[i].time);
        }
    }
    EXPECT_EQ(log.lastRecord()->text, QStringLiteral("line 4"));
}

TEST(UserLogTest, DirectSlotReadingTheLastRecordDoesNotDeadlock)
{
    UserLog log;
    QString sSeen;
    // The slot runs inside add and reads lastRecord there; if this deadlocked, the test would
    // never return.
    QObject::connect(&log, &UserLog::added, [&](const LogRecord*) { sSeen = log.lastRecord()->text; });
    log.add(QStringLiteral("hello"), lcQuiet());
    EXPECT_EQ(sSeen, QStringLiteral("hello"));
}

TEST(UserLogTest, QueuedRecordsFromAPoolThreadStayValidAfterAClear)
{
    UserLog log;
    QList<const LogRecord*> received;
    QObject receiver;
    QObject::connect(
        &log, &UserLog::added, &receiver, [&](const LogRecord* pRecord) { received.append(pRecord); },
        Qt::QueuedConnection);

    // The writer adds two records and clears the log before the main thread has run any queued
    // delivery.
    QThread* pWriter = QThread::create([&] {
        log.add(QStringLiteral("first"), lcQuiet());
        log.add(QStringLiteral("second"), lcQuiet());
        log.clear();
    });
    pWriter->start();
    pWriter->wait();
    delete pWriter;

    // The queued calls are delivered only now, after the clear.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 2);
    // The log was cleared before delivery; the records must still be readable.
    EXPECT_EQ(received[0]->text, QStringLiteral("first"));
    EXPECT_EQ(received[1]->text, QStringLiteral("second"));
    EXPECT_EQ(log.count(), 0);
}

TEST(UserLogTest, DestructorEmitsItsOwnDestroyedSignal)
{
    auto* pLog = new UserLog;
    int iCalls = 0;
    QObject::connect(pLog, &UserLog::destroyed, [&] { ++iCalls; });
    delete pLog;
    EXPECT_EQ(iCalls, 1);
}

} // namespace
