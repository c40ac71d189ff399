/*
 * Prepares inputs and conditions for the XML tests. Fixtures are read from the test data folder
 * and their media placeholder is replaced. They are then written into fresh temporary folders,
 * whose paths the tests load. resultUnderFileSizeLimit runs a function in a forked child and
 * returns its result through a pipe, so a failing write stays out of the test process. LogCapture
 * swaps Qt's global message handler for one that appends to a mutex-guarded list at file scope;
 * overlapping captures share that list, and the later one clears it.
 */
#include "xml_test_support.h"

#include "common/test_environment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xmltest {

namespace {

// Guarded because Qt may call the message handler from any thread.
QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& sText)
{
    QMutexLocker locker(&logMutex);
    capturedLines.append(sText);
}

} // namespace

QString writeFile(const QByteArray& content, const QString& sFileName)
{
    const QString sPath = testenv::makeTempDir(QStringLiteral("xml")) + QLatin1Char('/') + sFileName;
    QFile file(sPath);
    // On a failed open the write does nothing and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << sPath.toStdString();
    file.write(content);
    return sPath;
}

QString instantiate(const QString& sFixture, const QString& sMediaFolder, const QString& sFileName)
{
    QFile source(testenv::dataDir() + QStringLiteral("/xml/") + sFixture);
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << sFixture.toStdString();
    QByteArray content = source.readAll();
    if (QDir::isRelativePath(sMediaFolder)) {
        content.replace("file://localhost@MEDIA@", sMediaFolder.toUtf8());
        content.replace("file://@MEDIA@", sMediaFolder.toUtf8());
    }
    content.replace("@MEDIA@", sMediaFolder.toUtf8());
    return writeFile(content, sFileName);
}

CacheSettings unsavedCaches()
{
    CacheSettings settings;
    settings.save = false;
    return settings;
}

// cacheSettings is declared before manager and so is initialised before manager is built from it.
ImportTarget::ImportTarget() : manager(cacheSettings) {}

Clip* clipStartingAt(const Track* pTrack, int32_t iStart)
{
    for (Clip* pClip : pTrack->clips()) {
        if (pClip->start == iStart)
            return pClip;
    }
    return nullptr;
}

int resultUnderFileSizeLimit(long iBytes, const std::function<int()>& fn)
{
    int fds[2];
    // Without a pipe no child is started and 1 is returned.
    if (pipe(fds) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(iBytes), static_cast<rlim_t>(iBytes)};
        // Soft and hard limit are equal, so fn cannot raise the limit again.
        setrlimit(RLIMIT_FSIZE, &limit);
        const int iResult = fn();
        const bool bSent = write(fds[1], &iResult, sizeof iResult) == sizeof iResult;
        // _exit skips exit handlers and stdio flushing that the forked copy of the test process
        // would otherwise run a second time.
        _exit(bSent ? 0 : 1);
    }
    // With its write end closed, the parent's read sees end-of-file if the child dies without
    // writing.
    close(fds[1]);
    int iResult = 1;
    if (pid < 0 || read(fds[0], &iResult, sizeof iResult) != sizeof iResult)
        ADD_FAILURE() << "the child process gave no result";
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return iResult;
}

LogCapture::LogCapture()
{
    QMutexLocker locker(&logMutex);
    capturedLines.clear();
    // The list is cleared so lines() holds only messages from this capture; the destructor
    // restores the saved handler.
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&logMutex);
    return capturedLines;
}

} // namespace xmltest
