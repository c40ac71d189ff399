/*
 * Checks the logging message handler and RunLog. The fixture installs logMessageHandler and opens
 * a fresh run log. Each test sends messages through the Qt macros or logInCategory, then reads the
 * file back. lineTexts checks each line's time prefix. Messages in the "synch" category go to the
 * synchronization log while it is open, and to the run log otherwise. TearDown restores the
 * previous handler and closes both logs.
 */
#include "model/logging.h"

#include "common/test_environment.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// An unopenable file gives an empty list. The empty piece after a final newline is dropped, so the
// count equals the number of written lines.
QStringList fileLines(const QString& sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The text of a log line, after checking its "hh:mm:ss.zzz<TAB>" prefix.
QStringList lineTexts(const QString& sPath)
{
    static const QRegularExpression linePattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\t(.*)$"));
    QStringList texts;
    for (const QString& line : fileLines(sPath)) {
        const QRegularExpressionMatch match = linePattern.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        // A line that fails to match still adds an empty capture. The expectation above flags it,
        // and the line count stays comparable.
        texts << match.captured(1);
    }
    return texts;
}

// Calls the handler directly, so categories and message types can be used that the Qt macros
// cannot produce, such as type 42 or a null category.
void logInCategory(QtMsgType type, const char* pCategory, const QString& sText)
{
    const QMessageLogContext context(__FILE__, __LINE__, "test", pCategory);
    logMessageHandler(type, context, sText);
}

class LogHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dir = testenv::makeTempDir(QStringLiteral("log"));
        runPath = dir + QStringLiteral("/run.log");
        synchPath = dir + QStringLiteral("/synch.log");
        // The handler is installed before the file opens, and TearDown restores the saved one, so
        // later tests are unaffected.
        previousHandler = qInstallMessageHandler(logMessageHandler);
        ASSERT_TRUE(RunLog::instance().openRunLogFile(runPath));
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        RunLog::instance().closeSynchLogFile();
        RunLog::instance().closeRunLogFile();
    }

    QString runPath;
    QString synchPath;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(LogHandler, WritesOneTimedLinePerMessageAndDropsDev)
{
    qDebug("plain debug");
    qInfo("info line");
    qWarning("warning line");
    qCritical("critical line");
    qCWarning(lcDev, "dev warning");
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        logInCategory(type, "dev", QStringLiteral("dev message"));
    logInCategory(QtDebugMsg, "developer", QStringLiteral("other category"));
    logInCategory(QtDebugMsg, "syn", QStringLiteral("partial name"));
    logInCategory(QtDebugMsg, nullptr, QStringLiteral("no category"));
    logInCategory(static_cast<QtMsgType>(42), "default", QStringLiteral("unknown type"));

    // The "dev" category is dropped at every level, but only on an exact name match: "developer"
    // is kept. The unknown type 42 writes nothing.
    EXPECT_EQ(lineTexts(runPath), (QStringList{"plain debug", "info line", "warning line", "critical line",
                                               "other category", "partial name", "no category"}));
}

TEST_F(LogHandler, RoutesSynchToTheOpenSynchronizationLog)
{
    qCDebug(lcSynch, "synch before job");
    ASSERT_TRUE(RunLog::instance().openSynchLogFile(synchPath));
    qCDebug(lcSynch, "synch during job");
    qCInfo(lcSynch, "synch info during job");
    // Only the exact category name is routed; "synchro" stays in the run log even while the
    // synchronization log is open.
    logInCategory(QtDebugMsg, "synchro", QStringLiteral("similar name during job"));
    qDebug("default during job");
    RunLog::instance().closeSynchLogFile();
    qCDebug(lcSynch, "synch after job");

    EXPECT_EQ(lineTexts(runPath),
              (QStringList{"synch before job", "similar name during job", "default during job", "synch after job"}));
    EXPECT_EQ(lineTexts(synchPath), (QStringList{"synch during job", "synch info during job"}));
}

TEST_F(LogHandler, AppendsToAnExistingLog)
{
    qDebug("first start");
    RunLog::instance().closeRunLogFile();
    ASSERT_TRUE(RunLog::instance().openRunLogFile(runPath));
    qDebug("second start");
    EXPECT_EQ(lineTexts(runPath), (QStringList{"first start", "second start"}));
}

TEST_F(LogHandler, UnopenableFileReportsFailure)
{
    // The path lies under a directory that does not exist, so opening fails and the log stays
    // closed.
    EXPECT_FALSE(RunLog::instance().openSynchLogFile(runPath + QStringLiteral(".missing/dir/synch.log")));
    EXPECT_FALSE(RunLog::instance().synchLogFile.isOpen());
    qCDebug(lcSynch, "still reaches the run log");
    EXPECT_EQ(lineTexts(runPath), QStringList{"still reaches the run log"});
}

TEST_F(LogHandler, LinesFromManyThreadsNeverInterleave)
{
    const int threadCount = 8;
    const int linesPerThread = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The long padded lines make interleaved writes visible as malformed or mixed lines.
        threads.emplace_back([t] {
            const QString padding(80, QLatin1Char('x'));
            for (int i = 0; i < linesPerThread; ++i)
                qCDebug(lcSynch).noquote() << QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(padding);
        });
    }
    for (auto& thread : threads)
        thread.join();

    const QStringList texts = lineTexts(runPath);
    ASSERT_EQ(texts.size(), threadCount * linesPerThread);
    // As many distinct texts as lines means no line was lost, repeated or split.
    const QSet<QString> unique(texts.begin(), texts.end());
    EXPECT_EQ(unique.size(), texts.size());
    const QString padding(80, QLatin1Char('x'));
    for (const QString& text : texts)
        ASSERT_TRUE(text.startsWith(QLatin1String("thread ")) && text.endsWith(padding)) << text.toStdString();
}

TEST_F(LogHandler, FatalMessageIsWrittenThenEndsTheProcess)
{
    // EXPECT_DEATH runs the fatal call in a child process. The line in the file shows it was
    // written before the process ended.
    EXPECT_DEATH(qFatal("fatal line"), "");
    EXPECT_EQ(lineTexts(runPath), QStringList{"fatal line"});
}

// The line is never flushed by the test, so it must reach the file when the RunLog is destroyed.
TEST(RunLog, DestroyedWithOpenFilesKeepsEveryLine)
{
    const QString path = testenv::makeTempDir(QStringLiteral("runlog")) + QStringLiteral("/run.log");
    {
        RunLog log;
        ASSERT_TRUE(log.openRunLogFile(path));
        log.runLog << "unflushed";
    }
    EXPECT_EQ(fileLines(path), QStringList{"unflushed"});
}
