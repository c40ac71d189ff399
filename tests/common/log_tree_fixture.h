#pragma once

#include <QString>
#include <QStringList>

// A log tree made by the test: folders with chosen ages and small files, under one log folder.
namespace logtree {

// A new empty log folder, ending in "/".
QString makeLogFolder();

// Creates sRelative (with its parents) under sLogFolder, holding one small file named after its
// last part + ".log", and sets its modification time iAgeSeconds back from now. Returns its path.
QString addFolder(const QString& sLogFolder, const QString& sRelative, int iAgeSeconds);

// The stamp text of a run folder made iAgeSeconds ago: "run-yyyy_MM_dd-HH_mm_ss".
QString runName(int iAgeSeconds);

// A log folder with two runs: the newer (100 s old) holds one XML folder, the older (5000 s) none.
struct TwoRunTree {
    QString logFolder;
    QString currentRun; // folder names
    QString oldRun;

    // The files a zip of the whole log folder, and of the current run's folder, holds.
    QStringList wholeFolderEntries() const;
    QStringList currentRunEntries() const;
};
TwoRunTree makeTwoRunTree();

// The names of the files (not folders) inside a zip archive, sorted.
QStringList zipEntries(const QString& sZipPath);

} // namespace logtree
