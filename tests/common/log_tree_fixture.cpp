/*
 * Builds log folder trees on disk for tests: each folder gets one small file named after it and a
 * modification time set back by a chosen number of seconds, and run folders are named from the
 * local time minus their age. makeTwoRunTree pairs such a tree with the zip entry lists expected
 * for it, and zipEntries lists an archive's files for comparing against them.
 */
#include "log_tree_fixture.h"

#include "test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <quazip.h>
#include <sys/time.h>

namespace logtree {

QString makeLogFolder()
{
    return testenv::makeTempDir(QStringLiteral("log")) + QLatin1Char('/');
}

QString addFolder(const QString& sLogFolder, const QString& sRelative, int iAgeSeconds)
{
    const QString sPath = sLogFolder + sRelative;
    QDir().mkpath(sPath);
    // Named after the folder's last path part, e.g. "a/b" holds "b.log".
    QFile file(sPath + QLatin1Char('/') + QDir(sPath).dirName() + QStringLiteral(".log"));
    if (file.open(QIODevice::WriteOnly))
        file.write("log line\n");
    file.close();
    const timeval stamp{QDateTime::currentSecsSinceEpoch() - iAgeSeconds, 0};
    // Access and modification time both get the same stamp.
    const timeval times[2] = {stamp, stamp};
    ::utimes(QFile::encodeName(sPath).constData(), times);
    return sPath;
}

QString runName(int iAgeSeconds)
{
    return QStringLiteral("run-") +
           QDateTime::currentDateTime().addSecs(-iAgeSeconds).toString(QStringLiteral("yyyy_MM_dd-HH_mm_ss"));
}

namespace {
const QString kXmlFolder = QStringLiteral("cut.xml-2024_01_01-10_00_00");
}

TwoRunTree makeTwoRunTree()
{
    TwoRunTree tree;
    tree.logFolder = makeLogFolder();
    tree.currentRun = runName(100);
    addFolder(tree.logFolder, tree.currentRun + QLatin1Char('/') + kXmlFolder, 100);
    // The run folder is aged after its XML child is made, since adding the child updates the
    // parent's modification time.
    addFolder(tree.logFolder, tree.currentRun, 100);
    tree.oldRun = runName(5000);
    addFolder(tree.logFolder, tree.oldRun, 5000);
    return tree;
}

QStringList TwoRunTree::currentRunEntries() const
{
    // Relative to the current run folder, for a zip of that folder alone.
    return {kXmlFolder + QLatin1Char('/') + kXmlFolder + QStringLiteral(".log"), currentRun + QStringLiteral(".log")};
}

QStringList TwoRunTree::wholeFolderEntries() const
{
    return {oldRun + QLatin1Char('/') + oldRun + QStringLiteral(".log"),
            currentRun + QLatin1Char('/') + kXmlFolder + QLatin1Char('/') + kXmlFolder + QStringLiteral(".log"),
            currentRun + QLatin1Char('/') + currentRun + QStringLiteral(".log")};
}

QStringList zipEntries(const QString& sZipPath)
{
    QuaZip zip(sZipPath);
    if (!zip.open(QuaZip::mdUnzip))
        return {QStringLiteral("<cannot open>")};
    QStringList names;
    for (const QString& sName : zip.getFileNameList()) {
        // Folder entries end in "/" and are skipped.
        if (!sName.endsWith(QLatin1Char('/')))
            names << sName;
    }
    names.sort();
    return names;
}

} // namespace logtree
