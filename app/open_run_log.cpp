/*
 * Closes any open run log, makes a folder under logFolder named after the current time, and opens
 * a log file of the same name inside it.
 */
#include "app/open_run_log.h"

#include "model/logging.h"
#include "model/named_timestamp.h"

#include <QDateTime>
#include <QDir>

bool openRunLog(RunLog& log)
{
    log.closeRunLogFile();
    const QString sName = NamedTimestamp(QStringLiteral("run"), QDateTime::currentDateTime()).text;
    log.runFolder = logFolder + sName + QLatin1Char('/');
    // A failed creation shows as the failed open below.
    QDir().mkpath(log.runFolder);
    return log.openRunLogFile(log.runFolder + sName + QStringLiteral(".log"));
}
