/*
 * Builds one temporary root per run and points HOME and the XDG variables at folders inside it.
 * The root is held by a QTemporaryDir in a function-local static, and finishRun resets it, which
 * deletes the whole tree. makeTempDir and writeTempFile put their folders under tmp in that root.
 * The folders are numbered by one atomic counter for the process, so names stay unique across
 * threads.
 */
#include "test_environment.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace testenv {
namespace {
std::unique_ptr<QTemporaryDir>& runDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
QAtomicInt counter;
} // namespace

void prepareRun()
{
    // QTemporaryDir replaces XXXXXX with random characters, so parallel runs get separate roots.
    runDir() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/morvanta-test-XXXXXX"));
    const QString root = runDir()->path();
    const struct {
        const char* variable;
        const char* folder;
    } homes[] = {{"HOME", "home"},
                 {"XDG_CONFIG_HOME", "home/.config"},
                 {"XDG_DATA_HOME", "home/.local/share"},
                 {"XDG_CACHE_HOME", "home/.cache"},
                 {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& home : homes) {
        const QString path = root + QLatin1Char('/') + QLatin1String(home.folder);
        QDir().mkpath(path);
        qputenv(home.variable, path.toLocal8Bit());
    }
    // XDG_RUNTIME_DIR is expected to be owner-only (0700), so the group and other permission bits
    // are cleared.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void finishRun() { runDir().reset(); }

// Before prepareRun or after finishRun, folders fall back to the system temporary folder and are
// not removed with the run.
QString runRoot() { return runDir() ? runDir()->path() : QDir::tempPath(); }

QString makeTempDir(const QString& sHint)
{
    // Example: if the first call in a process uses the hint tls-trusted, it gives
    // <root>/tmp/tls-trusted-0, and the next call gives the suffix -1 whatever its hint.
    const QString path = runRoot() + QStringLiteral("/tmp/") + sHint + QLatin1Char('-') +
                         QString::number(counter.fetchAndAddOrdered(1));
    QDir().mkpath(path);
    return path;
}

QString writeTempFile(const QString& sName, const QByteArray& sData)
{
    const QString sPath = makeTempDir(QStringLiteral("file")) + QLatin1Char('/') + sName;
    QFile file(sPath);
    // A short write counts as a failure too. qFatal aborts the whole test process, not only the
    // current test.
    if (!file.open(QIODevice::WriteOnly) || file.write(sData) != sData.size())
        qFatal("cannot write the test file %s", qPrintable(sPath));
    return sPath;
}

QString dataDir()
{
    const QByteArray fromEnv = qgetenv("MORVANTA_TEST_DATA");
    // The MORVANTA_TEST_DATA variable, when it is set and non-empty, overrides the path built into
    // the binary.
    return fromEnv.isEmpty() ? QStringLiteral(MORVANTA_TEST_DATA_DIR) : QString::fromLocal8Bit(fromEnv);
}

} // namespace testenv
