#include "common/sync_event.h"
#include "common/test_environment.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct DriverRun {
    QVector<QJsonObject> clips;
    QJsonObject summary;
};

// Runs `morvanta-bench sync` and splits its JSON lines into clips and the summary.
DriverRun runDriver(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(MORVANTA_BENCH_BINARY), QStringList{QStringLiteral("sync")} + args);
    EXPECT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    DriverRun run;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QLatin1String("clip")))
            run.clips.append(object);
        else if (object.contains(QLatin1String("status")))
            run.summary = object;
    }
    return run;
}


// Every clip synchronized, its media origin (start - in-offset) within a frame
// of the truth relative to the first file's.
void expectPlacesOfTruth(const fixtures::SyncEvent& event, const DriverRun& run)
{
    QMap<QString, QJsonObject> byPath;
    for (const QJsonObject& clip : run.clips)
        byPath.insert(clip.value(QLatin1String("clip")).toString(), clip);
    ASSERT_EQ(byPath.size(), event.files.size());

    const fixtures::EventFile& reference = event.files.front();
    const QJsonObject referenceClip = byPath.value(reference.path);
    const auto origin = [](const QJsonObject& clip) {
        return clip.value(QLatin1String("start_ms")).toInt() - clip.value(QLatin1String("in_ms")).toInt();
    };
    for (const fixtures::EventFile& file : event.files) {
        SCOPED_TRACE(file.path.toStdString());
        const QJsonObject clip = byPath.value(file.path);
        EXPECT_TRUE(clip.value(QLatin1String("synced")).toBool());
        EXPECT_NEAR(origin(clip) - origin(referenceClip), file.trueStartMs - reference.trueStartMs, 40);
    }
}

} // namespace

// Three devices placed by their clocks alone: every clip where its creation
// time says, the caches formed in the background complete and found again
// by the next process.
TEST(SyncDriver, ThreeDeviceEventByRecordingTime)
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_EQ(event.files.size(), 4);
    const QString sCache = testenv::makeTempDir(QStringLiteral("sync-cache"));
    const QString sOut = testenv::makeTempDir(QStringLiteral("sync-out")) + QStringLiteral("/out.xml");
    const QStringList args{event.xml, sOut, QStringLiteral("--preset"), QStringLiteral("0"),
                           QStringLiteral("--cache"), sCache, QStringLiteral("--wait-forming")};

    const DriverRun first = runDriver(args);
    EXPECT_EQ(first.summary.value(QLatin1String("status")).toInt(), 2);
    EXPECT_EQ(first.summary.value(QLatin1String("export")).toString(), QStringLiteral("unavailable"));
    ASSERT_EQ(first.clips.size(), event.files.size());

    QMap<QString, QJsonObject> byPath;
    for (const QJsonObject& clip : first.clips)
        byPath.insert(clip.value(QLatin1String("clip")).toString(), clip);
    ASSERT_EQ(byPath.size(), event.files.size()); // each clip once
    const QDateTime earliest =
        std::min_element(event.files.begin(), event.files.end(), [](const auto& a, const auto& b) {
            return a.created < b.created;
        })->created;
    int iEarliestStart = INT_MAX;
    for (const QJsonObject& clip : first.clips)
        iEarliestStart = std::min(iEarliestStart, clip.value(QLatin1String("start_ms")).toInt());
    for (const fixtures::EventFile& file : event.files) {
        const QJsonObject clip = byPath.value(file.path);
        ASSERT_FALSE(clip.isEmpty()) << file.path.toStdString();
        const qint64 iExpected = earliest.msecsTo(file.created);
        EXPECT_NEAR(clip.value(QLatin1String("start_ms")).toInt() - iEarliestStart, iExpected, 40)
            << file.path.toStdString();
        EXPECT_EQ(clip.value(QLatin1String("track")).toString(), file.device);
        EXPECT_FALSE(clip.value(QLatin1String("synced")).toBool());
    }

    const QJsonObject counters = first.summary.value(QLatin1String("counters")).toObject();
    EXPECT_EQ(counters.value(QLatin1String("caches_complete")).toInt(), 4);
    EXPECT_EQ(counters.value(QLatin1String("caches_incomplete")).toInt(), 0);
    EXPECT_EQ(counters.value(QLatin1String("open_files")).toInt(), 0);
    EXPECT_EQ(QDir(sCache + QStringLiteral("/dat")).entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 4);

    const DriverRun second = runDriver(args);
    EXPECT_EQ(second.summary.value(QLatin1String("counters")).toObject().value(QLatin1String("caches_complete_at_load")).toInt(),
              4);
    EXPECT_EQ(second.clips.size(), event.files.size());
}

// The same event matched by sound: every device's clips lie where the event
// put them, to the frame, whatever their clocks said.
TEST(SyncDriver, ThreeDeviceEventBySound)
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_EQ(event.files.size(), 4);
    const QString sCache = testenv::makeTempDir(QStringLiteral("sync-cache"));
    const QString sOut = testenv::makeTempDir(QStringLiteral("sync-out")) + QStringLiteral("/out.xml");
    const QStringList args{event.xml, sOut, QStringLiteral("--preset"), QStringLiteral("4"), QStringLiteral("--cache"),
                           sCache};
    // The second run finds fingerprints and rough matches in the caches.
    for (int iRun = 0; iRun < 2; ++iRun) {
        SCOPED_TRACE(iRun);
        const DriverRun run = runDriver(args);
        EXPECT_EQ(run.summary.value(QLatin1String("status")).toInt(), 2);
        if (iRun == 1) {
            const QJsonObject counters = run.summary.value(QLatin1String("counters")).toObject();
            EXPECT_EQ(counters.value(QLatin1String("frames_formed")).toInt(), 0);
        }
        expectPlacesOfTruth(event, run);
    }
}
