#pragma once

#include <QString>
#include <QStringList>

// Reading the log tree for the problem report: one folder per start ("run-<stamp>"), inside it one
// folder per imported XML, inside that one folder per synchronization job.

// The names of the "run*" folders of sLogFolder: the running program's own folder first (when it
// is there), then the others newest first.
QStringList reportRunFolders(const QString& sLogFolder, const QString& sCurrentRunFolder);

// The names of the sub-folders of sFolder, newest first.
QStringList subFoldersNewestFirst(const QString& sFolder);

// "2. cut.xml" for the second folder "cut.xml-2024_03_05-07_08_09".
QString numberedFolderItem(int iNumber, const QString& sFolderName);

// "05.03.2024 07:08:09" for "run-2024_03_05-07_08_09".
QString runFolderDateText(const QString& sFolderName);
