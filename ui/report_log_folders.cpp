/*
 * Lists the folders of the log tree for the report dialog and turns folder names into combo texts
 * by parsing them with NamedTimestamp.
 */
#include "ui/report_log_folders.h"

#include "model/named_timestamp.h"

#include <QDir>

namespace {

// QDir::Time orders by modification time, newest first. Symbolic links and the "." and ".."
// entries are left out, and an empty filter list matches every folder.
QStringList foldersNewestFirst(const QString& sFolder, const QStringList& nameFilters)
{
    return QDir(sFolder).entryList(nameFilters, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Time);
}

} // namespace

QStringList reportRunFolders(const QString& sLogFolder, const QString& sCurrentRunFolder)
{
    QStringList folders = foldersNewestFirst(sLogFolder, {QStringLiteral("run*")});
    // A refused second start leaves a newer folder behind; "Current run" is still this program's.
    const QString sCurrent = sCurrentRunFolder.isEmpty() ? QString() : QDir(sCurrentRunFolder).dirName();
    const int iCurrent = sCurrent.isEmpty() ? -1 : folders.indexOf(sCurrent);
    // Example: for ["run-c", "run-b", "run-a"] with the current folder ".../run-b", the result is
    // ["run-b", "run-c", "run-a"]. When the current folder is missing or already first, the order
    // stays as listed.
    if (iCurrent > 0)
        folders.move(iCurrent, 0);
    return folders;
}

QStringList subFoldersNewestFirst(const QString& sFolder)
{
    return foldersNewestFirst(sFolder, {});
}

QString numberedFolderItem(int iNumber, const QString& sFolderName)
{
    NamedTimestamp stamp;
    stamp.parse(sFolderName);
    return QString::number(iNumber) + QStringLiteral(". ") + stamp.name;
}

QString runFolderDateText(const QString& sFolderName)
{
    NamedTimestamp stamp;
    stamp.parse(sFolderName);
    return stamp.dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
