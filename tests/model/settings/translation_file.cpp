/*
 * Creates a compiled translation file for tests. It writes a .ts source with a single message,
 * runs Qt's lrelease from Qt's binaries folder to turn it into a .qm file beside it, and then
 * deletes the source.
 */
#include "translation_file.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>

bool makeTranslation(const QString& sFolder, const QString& sName, const QString& sContext)
{
    QDir().mkpath(sFolder);
    const QString sTs = sFolder + QLatin1Char('/') + sName + QStringLiteral(".ts");
    QFile ts(sTs);
    // If the source cannot be written, lrelease is never run and no .qm is produced.
    if (!ts.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    ts.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                            "<context><name>%1</name><message><source>Hello</source>"
                            "<translation>Hello-%2</translation></message></context>\n</TS>\n")
                 .arg(sContext, sName)
                 .toUtf8());
    ts.close();
    QProcess lrelease;
    // Qt's own lrelease, not whatever a tool chooser finds first on the PATH.
    lrelease.start(QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease"),
                   {QStringLiteral("-silent"), sTs, QStringLiteral("-qm"),
                    sFolder + QLatin1Char('/') + sName + QStringLiteral(".qm")});
    // A timeout after 60 seconds or a nonzero exit from lrelease gives false.
    const bool bDone = lrelease.waitForFinished(60000) && lrelease.exitCode() == 0;
    // The source is deleted whether compiling succeeded or not, so only the .qm is left in the
    // folder.
    QFile::remove(sTs);
    return bDone;
}
