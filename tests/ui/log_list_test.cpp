/*
 * Tests the log panel uiLogList, which mirrors a UserLog newest-first in a table of time and text
 * columns and follows the log's additions and clearing. setUserLog refills the table from the log.
 * A rebind drops only the panel's own connections, and the death of the bound log leaves the rows
 * in place. Records emitted on another thread arrive queued, and they must be neither lost,
 * doubled nor taken from a log that is no longer bound. The panel also slides out and in by
 * animating its geometry.
 */
#include "engine/user_log.h"
#include "common/message_capture.h"
#include "model/logging.h"
#include "ui/log_list.h"

#include <QPropertyAnimation>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString textAt(const uiLogList& list, int row)
{
    const QTableWidgetItem* pItem = list.ui.tableWidget->item(row, 1);
    // Column 1 holds the record text. A missing item reads as an empty string rather than being
    // dereferenced.
    return pItem ? pItem->text() : QString();
}

void addRecords(UserLog& log, const QString& sPrefix, int count)
{
    // Texts are the prefix plus an index, for example "r0", "r1" and "r2" for a count of 3, so the
    // row order shows which record is newest.
    for (int i = 0; i < count; ++i)
        log.add(sPrefix + QString::number(i), lcDev());
}

void drainEvents()
{
    // Several passes let queued signals, and the events they post in turn, be delivered.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(LogListTest, ShowsNewestFirstAndFollowsTheLog)
{
    testenv::MessageCapture capture;
    uiLogList list;
    UserLog log;
    addRecords(log, QStringLiteral("r"), 3);
    list.setUserLog(&log);
    list.show();
    drainEvents();
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(textAt(list, 0), QStringLiteral("r2"));
    EXPECT_EQ(textAt(list, 2), QStringLiteral("r0"));
    // Column 0 holds the time as hh:mm:ss, which is eight characters.
    EXPECT_EQ(list.ui.tableWidget->item(0, 0)->text().size(), 8); // hh:mm:ss

    log.add(QStringLiteral("r3"), lcDev());
    // A same-thread add shows at once without processing events.
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(textAt(list, 0), QStringLiteral("r3"));

    // Binding the same log again neither refills nor connects twice.
    list.setUserLog(&log);
    log.add(QStringLiteral("r4"), lcDev());
    // Five rows means "r4" arrived once, so the second bind made no extra connection.
    EXPECT_EQ(list.rowCount(), 5);

    log.clear();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(capture.matching(QStringLiteral("Could not parse")).isEmpty());
    EXPECT_TRUE(capture.matching(QStringLiteral("QCssParser")).isEmpty());
}

TEST(LogListTest, KeepsRowsAfterTheLogDiesAndReplacesThemOnTheNextBind)
{
    uiLogList list;
    auto pLog = std::make_unique<UserLog>();
    addRecords(*pLog, QStringLiteral("old"), 2);
    list.setUserLog(pLog.get());
    pLog.reset();
    // userLog() becomes null when the bound log is destroyed, while its two rows stay in the
    // table.
    EXPECT_EQ(list.userLog(), nullptr);
    EXPECT_EQ(list.rowCount(), 2);

    UserLog next;
    addRecords(next, QStringLiteral("new"), 5);
    list.setUserLog(&next);
    // Binding a new log replaces the two stale rows with its own five.
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(textAt(list, 0), QStringLiteral("new4"));
}

TEST(LogListTest, RebindingLeavesOtherListenersConnected)
{
    uiLogList list;
    UserLog first;
    UserLog second;
    QObject window;
    int heard = 0;
    QObject::connect(&first, &UserLog::added, &window, [&heard] { ++heard; });
    list.setUserLog(&first);
    list.setUserLog(&second);
    first.add(QStringLiteral("x"), lcDev());
    // The rebind cut only the panel's link to the first log; the window's own listener still hears
    // it.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(list.rowCount(), 0);
}

// Records added on a job thread reach the panel queued; those of a log that
// was unbound or died before they arrived are dropped.
TEST(LogListTest, DropsStaleQueuedSignalsOfAnUnboundOrDeadLog)
{
    uiLogList list;
    auto pFirst = std::make_unique<UserLog>();
    UserLog second;
    addRecords(second, QStringLiteral("second"), 2);
    list.setUserLog(pFirst.get());

    std::unique_ptr<QThread> pJob(QThread::create([&] {
        pFirst->add(QStringLiteral("late"), lcDev());
        pFirst->clear();
    }));
    pJob->start();
    pJob->wait();
    // The job thread has finished, so its add and clear were emitted there and wait in the panel's
    // queue. Rebinding before they are delivered makes them stale.
    list.setUserLog(&second); // the queued record and clear of the first log are still pending
    pFirst.reset();
    drainEvents();
    // Neither the stale record nor the stale clear touched the second log's two rows.
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(textAt(list, 0), QStringLiteral("second1"));
}

TEST(LogListTest, NoRecordIsLostOrDoubledWhileAJobAddsDuringTheBind)
{
    constexpr int kRecords = 10000;
    uiLogList list;
    UserLog log;
    std::unique_ptr<QThread> pJob(QThread::create([&] { addRecords(log, QStringLiteral("rec"), kRecords); }));
    pJob->start();
    // Binding only after 100 records exist makes the bind's refill overlap with additions that are
    // still coming.
    while (log.count() < 100)
        QThread::yieldCurrentThread();
    list.setUserLog(&log);
    pJob->wait();
    // Up to 20 seconds are allowed for all the queued records to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rowCount() >= kRecords; }, 20000));
    drainEvents();
    // Exactly kRecords rows shows that the records read by the refill and those queued after it
    // neither overlap nor leave a gap.
    ASSERT_EQ(list.rowCount(), kRecords);
    EXPECT_EQ(textAt(list, 0), QStringLiteral("rec%1").arg(kRecords - 1));
    EXPECT_EQ(textAt(list, kRecords - 1), QStringLiteral("rec0"));
}

TEST(LogListTest, SlidesOutAndInIgnoringRequestsWhileAnimating)
{
    QWidget window;
    window.resize(600, 500);
    auto* pList = new uiLogList(&window);
    pList->setGeometry(100, 20, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pAnimation = pList->findChild<QPropertyAnimation*>();

    pList->hideAnimated(200);
    // A request made while an animation runs is ignored, so the end value stays the collapsed
    // rectangle.
    pList->showAnimated(200); // ignored: the slide-out runs
    // The slide-out shrinks the geometry to zero height and keeps the same top-left corner and
    // width.
    EXPECT_EQ(pAnimation->endValue().toRect(), QRect(100, 20, 400, 0));
    // Setting the time to the duration finishes the animation at once.
    pAnimation->setCurrentTime(200);
    EXPECT_FALSE(pList->isVisible());
    // When hidden, the panel gets its full geometry back.
    EXPECT_EQ(pList->geometry(), QRect(100, 20, 400, 300)); // ready for the next slide-in

    pList->showAnimated(200);
    EXPECT_TRUE(pList->isVisible());
    // The slide-in starts from the collapsed rectangle and ends at full height.
    EXPECT_EQ(pAnimation->startValue().toRect(), QRect(100, 20, 400, 0));
    pAnimation->setCurrentTime(200);
    EXPECT_TRUE(pList->isVisible());
    EXPECT_EQ(pList->geometry(), QRect(100, 20, 400, 300));
}

} // namespace
