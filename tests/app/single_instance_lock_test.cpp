/*
 * Tests SingleInstanceLock: how its key follows from a data folder, that one holder per key
 * excludes others until it ends, and that a killed process does not keep the lock. For the last,
 * the test executable starts itself with a filter selecting the disabled holder test and passes
 * the key in MORVANTA_HOLD_LOCK.
 */
#include "app/single_instance_lock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

QString uniqueKey()
{
    // The process id and a random number give a path, and so a key, unlikely to be shared with
    // another run.
    return SingleInstanceLock::keyFor(QStringLiteral("/tmp/morvanta-lock-test-%1-%2")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(QRandomGenerator::global()->generate()));
}

// Runs this test executable as another instance that takes the lock and holds
// it until killed; returns once it reported the lock.
std::unique_ptr<QProcess> startHolder(const QString& sKey)
{
    auto pProcess = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MORVANTA_HOLD_LOCK"), sKey);
    pProcess->setProcessEnvironment(environment);
    pProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The holder test is disabled, so it runs only with --gtest_also_run_disabled_tests and this
    // exact filter.
    pProcess->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=SingleInstanceHolder.DISABLED_HoldsTheLockUntilKilled")});
    QByteArray output;
    // Reads stdout until "locked" appears or 30 s pass without output; stderr goes to this
    // process's own.
    while (!output.contains("locked") && pProcess->waitForReadyRead(30000))
        output += pProcess->readAllStandardOutput();
    EXPECT_TRUE(output.contains("holder locked")) << output.toStdString();
    return pProcess;
}

TEST(SingleInstanceLockTest, KeyIsThePrefixAndTwelveHexDigitsOfTheDataFolder)
{
    const QString key = SingleInstanceLock::keyFor(QStringLiteral("/home/a/.local/share/Brendlowe/Morvanta 2"));
    // A fixed prefix plus 12 lowercase hex digits; the same folder gives the same key, another
    // user's folder a different one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Fhpgvqog6Usleeoln-[0-9a-f]{12}$")).match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(key, SingleInstanceLock::keyFor(QStringLiteral("/home/a/.local/share/Brendlowe/Morvanta 2")));
    EXPECT_NE(key, SingleInstanceLock::keyFor(QStringLiteral("/home/b/.local/share/Brendlowe/Morvanta 2")));
}

TEST(SingleInstanceLockTest, OneHolderPerKeyUntilItEnds)
{
    const QString key = uniqueKey();
    // On the heap so the first holder can be destroyed mid-test, which frees the key for the
    // second.
    auto pFirst = std::make_unique<SingleInstanceLock>(key);
    ASSERT_TRUE(pFirst->lock());
    SingleInstanceLock second(key);
    EXPECT_FALSE(second.lock());
    EXPECT_FALSE(second.isLocked());
    SingleInstanceLock otherUser(uniqueKey());
    EXPECT_TRUE(otherUser.lock());

    pFirst.reset();
    EXPECT_TRUE(second.lock());
}

TEST(SingleInstanceLockTest, ARunningInstanceBlocksAndAKilledOneDoesNot)
{
    const QString key = uniqueKey();
    std::unique_ptr<QProcess> pHolder = startHolder(key);
    {
        // Scoped so the refused lock is gone before the holder is killed.
        SingleInstanceLock refused(key);
        EXPECT_FALSE(refused.lock());
    }
    pHolder->kill(); // SIGKILL: the holder never detaches
    ASSERT_TRUE(pHolder->waitForFinished(30000));

    SingleInstanceLock next(key);
    EXPECT_TRUE(next.lock());
}

// The other instance of the test above; runs only when asked for by name.
TEST(SingleInstanceHolder, DISABLED_HoldsTheLockUntilKilled)
{
    const QByteArray key = qgetenv("MORVANTA_HOLD_LOCK");
    ASSERT_FALSE(key.isEmpty());
    SingleInstanceLock lock(QString::fromUtf8(key));
    ASSERT_TRUE(lock.lock());
    std::fputs("holder locked\n", stdout);
    // Without the flush the line could wait in the pipe's buffer and the parent would time out.
    std::fflush(stdout);
    // Loops until killed, so the lock is held as long as the parent needs it.
    for (;;)
        QThread::sleep(1);
}

} // namespace
