#include "app/single_instance_lock.h"
#include "common/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A home of its own for the program: its data, settings and caches.
struct ProgramHome {
    QString root = testenv::makeTempDir(QStringLiteral("program-home"));
    QString data = root + QStringLiteral("/data");
    QString config = root + QStringLiteral("/config");
    QString cache = root + QStringLiteral("/cache");

    QString logFolder() const { return data + QStringLiteral("/Brendlowe/Morvanta 2/log/"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        return env;
    }

    // The run logs, oldest first.
    QStringList runLogs() const
    {
        QStringList logs;
        const QStringList folders = QDir(logFolder()).entryList({QStringLiteral("run-*")}, QDir::Dirs, QDir::Name);
        for (const QString& sFolder : folders)
            logs << logFolder() + sFolder + QLatin1Char('/') + sFolder + QStringLiteral(".log");
        return logs;
    }
};

QString readText(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void startProgram(QProcess& process, const ProgramHome& home)
{
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(MORVANTA_BINARY), QStringList());
    ASSERT_TRUE(process.waitForStarted());
}

// Waits until the newest run log says the window is up.
bool waitForWindow(const ProgramHome& home, int iRunLogs)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList logs = home.runLogs();
            return logs.size() == iRunLogs && readText(logs.last()).contains(QLatin1String("Main window is shown"));
        },
        60000);
}

int listEntries(const QString& sFolder)
{
    int iCount = 0;
    for (QDirIterator it(sFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++iCount;
    return iCount;
}

} // namespace

// One instance per user: a second start leaves its own run log and ends at
// once; after the first was killed a third gets the lock.
TEST(Program, OneInstancePerUserWithARunLogPerStart)
{
    ProgramHome home;
    QProcess first;
    startProgram(first, home);
    ASSERT_TRUE(waitForWindow(home, 1));
    const QString sFirstLog = readText(home.runLogs().front());
    for (const char* line : {"Morvanta is started", "Morvanta version: \"2.1.2\"", "OS: ", "---Settings begin---",
                             "---Settings end---", "Main window is shown"})
        EXPECT_TRUE(sFirstLog.contains(QLatin1String(line))) << line;

    QThread::msleep(1100); // a run folder of its own: the stamp counts seconds
    QProcess second;
    startProgram(second, home);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(home.runLogs().size(), 2);
    const QString sSecondLog = readText(home.runLogs().last());
    EXPECT_TRUE(sSecondLog.contains(QLatin1String("Morvanta is started")));
    EXPECT_FALSE(sSecondLog.contains(QLatin1String("Main window is shown")));

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QThread::msleep(1100);
    QProcess third;
    startProgram(third, home);
    EXPECT_TRUE(waitForWindow(home, 3));
    third.kill();
    third.waitForFinished(10000);

    // The killed instances left their segment; taking it once more removes it.
    SingleInstanceLock cleanup(SingleInstanceLock::keyFor(home.data + QStringLiteral("/Brendlowe/Morvanta 2")));
    EXPECT_TRUE(cleanup.lock());
}

// A data folder that cannot be made: status 42 (-982), nothing written anywhere.
TEST(Program, UnwritableDataFolderEndsWithoutATrace)
{
    ProgramHome home;
    const QString sBlocker = home.root + QStringLiteral("/file");
    {
        QFile file(sBlocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    home.data = sBlocker + QStringLiteral("/data");
    QProcess program;
    startProgram(program, home);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 42);
    EXPECT_EQ(listEntries(home.root), 1); // the blocking file alone
    EXPECT_EQ(readText(sBlocker), QStringLiteral("x"));
}
