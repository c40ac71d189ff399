/*
 * Builds or reuses a generated recorded event in the shared fixture cache. The folder name joins
 * the profile with the first 12 hex digits of the SHA-1 of the generator script. A lock file
 * beside the folder makes processes that need the same event wait for each other. The script runs
 * under bash only when event.xml is absent. The result gives the folder, its XMEML and one entry
 * per data row of truth.tsv.
 */
#include "sync_event.h"

#include "media_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

namespace fixtures {

namespace {

// MORVANTA_TEST_COMMON_DIR must expand to a string literal, because it is joined to the script
// name by literal concatenation.
const char* const kScript = MORVANTA_TEST_COMMON_DIR "/make_sync_event.sh";

// The script's own text names the folder: a changed generator makes a new event.
QString scriptHash()
{
    QFile script(QString::fromUtf8(kScript));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    // An empty result means the script could not be read, and syncEvent treats that as a failure.
    return QString::fromLatin1(QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1).toHex().left(12));
}

QVector<EventFile> readTruth(const QString& sFolder)
{
    QVector<EventFile> files;
    QFile truth(sFolder + QStringLiteral("/truth.tsv"));
    if (!truth.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    QTextStream in(&truth);
    // Skips the header row.
    in.readLine();
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        // Rows with fewer than six tab-separated fields are dropped without a report. Extra fields
        // are ignored.
        if (fields.size() < 6)
            continue;
        EventFile file;
        file.path = sFolder + QLatin1Char('/') + fields[0];
        file.device = fields[1];
        file.trueStartMs = fields[2].toInt();
        file.driftPpm = fields[3].toDouble();
        // Only the exact text 1 counts as matchable; any other value gives false.
        file.matchable = fields[4] == QLatin1String("1");
        // A date that does not parse gives an invalid QDateTime rather than a failure.
        file.created = QDateTime::fromString(fields[5], Qt::ISODateWithMs);
        files.append(file);
    }
    return files;
}

} // namespace

SyncEvent syncEvent(const QString& sProfile)
{
    SyncEvent event;
    const QString sHash = scriptHash();
    if (sHash.isEmpty()) {
        ADD_FAILURE() << "event generator missing: " << kScript;
        return event;
    }
    const QString sFolder = cacheDir() + QStringLiteral("/event-") + sProfile + QLatin1Char('-') + sHash;
    QLockFile lock(sFolder + QStringLiteral(".lock"));
    // A stale time of 0 turns off stale-lock detection, so a waiting process never breaks the lock
    // of a slow generator. lock() waits for as long as needed, and the lock is released when it
    // goes out of scope on return.
    lock.setStaleLockTime(0);
    lock.lock();
    // event.xml is written last: without it the folder is a broken earlier attempt.
    if (!QFileInfo::exists(sFolder + QStringLiteral("/event.xml"))) {
        // Clears what an earlier attempt left behind, so the script writes into an empty folder.
        QDir(sFolder).removeRecursively();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {QString::fromUtf8(kScript), sFolder, sProfile});
        // Waits up to 600000 ms (10 minutes). A time-out counts as a failure, just like a crash or
        // a nonzero exit code.
        const bool bFinished = process.waitForFinished(600000);
        if (!bFinished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ADD_FAILURE() << "event " << sProfile.toStdString() << " not made: " << process.readAll().toStdString();
            // The half-made folder is removed so that the next caller starts from scratch.
            QDir(sFolder).removeRecursively();
            return event;
        }
    }
    event.folder = sFolder;
    event.xml = sFolder + QStringLiteral("/event.xml");
    event.files = readTruth(sFolder);
    return event;
}

} // namespace fixtures
