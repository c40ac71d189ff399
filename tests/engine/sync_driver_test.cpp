/*
 * Runs the morvanta-bench binary's sync command as a child process on fixture events and checks
 * what it prints and writes. runDriver splits the JSON lines it prints into per-clip objects and
 * one summary. The helpers compare clip places with the event's creation times or true starts.
 * They also read the root element of the written file and build an FCPXML input from the event's
 * media, using ffprobe for durations. Some tests run the driver twice on one cache folder, and the
 * second run's counters show what the first run left there.
 */
#include "common/sync_event.h"
#include "common/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Clip lines in output order, and the last summary line seen.
struct DriverRun {
    QVector<QJsonObject> clips;
    QJsonObject summary;
};

// Runs `morvanta-bench sync` and splits its JSON lines into clips and the summary.
DriverRun runDriver(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(MORVANTA_BENCH_BINARY), QStringList{QStringLiteral("sync")} + args);
    // Waits up to 300000 ms. The exit code is checked afterwards, and stderr is attached to the
    // failure message.
    EXPECT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    DriverRun run;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // A line that is not a JSON object, such as the empty piece after the final newline, gives
        // an empty object with neither key, so it is skipped.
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
    // Keyed by the clip's path, so a path reported twice counts once and the size check below
    // fails.
    QMap<QString, QJsonObject> byPath;
    for (const QJsonObject& clip : run.clips)
        byPath.insert(clip.value(QLatin1String("clip")).toString(), clip);
    ASSERT_EQ(byPath.size(), event.files.size());

    const fixtures::EventFile& reference = event.files.front();
    const QJsonObject referenceClip = byPath.value(reference.path);
    // The media origin is start minus in-offset. For example, start_ms 5000 and in_ms 200 give
    // 4800. Comparing origins differences out how much of each file was trimmed.
    const auto origin = [](const QJsonObject& clip) {
        return clip.value(QLatin1String("start_ms")).toInt() - clip.value(QLatin1String("in_ms")).toInt();
    };
    for (const fixtures::EventFile& file : event.files) {
        SCOPED_TRACE(file.path.toStdString());
        const QJsonObject clip = byPath.value(file.path);
        EXPECT_TRUE(clip.value(QLatin1String("synced")).toBool());
        // Offsets are taken relative to the first file on both sides, so a shift of the whole
        // result does not matter. The tolerance is 40 ms.
        EXPECT_NEAR(origin(clip) - origin(referenceClip), file.trueStartMs - reference.trueStartMs, 40);
    }
}

// The element name of a document's root.
QString rootName(const QString& sPath)
{
    QFile file(sPath);
    // An unreadable file or one with no start element gives an empty name, which matches no
    // format.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    return xml.readNextStartElement() ? xml.name().toString() : QString();
}

// A medium's length in milliseconds as ffprobe reads it.
int probedDurationMs(const QString& sPath)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), sPath});
    probe.waitForFinished(30000);
    // ffprobe prints seconds, for example "12.345", which becomes 12345. Output that does not
    // parse gives 0.
    return static_cast<int>(probe.readAllStandardOutput().trimmed().toDouble() * 1000.0);
}

// The event's files as an FCPXML 1.8 sequence, one after another in the spine: the MP4
// cameras with their sound, the recorders' WAV files audio only.
QString writeFcpxmlOfEvent(const fixtures::SyncEvent& event, const QString& sFolder)
{
    QString sAssets;
    QString sSpine;
    int iOffset = 0;
    for (int i = 0; i < event.files.size(); ++i) {
        const QString sPath = event.files[i].path;
        const int iDuration = probedDurationMs(sPath);
        // The extension alone decides the kind: .mp4 files become cameras with video and stereo
        // sound, and everything else becomes a mono audio asset.
        const bool bCamera = sPath.endsWith(QLatin1String(".mp4"));
        sAssets += QStringLiteral("<asset id=\"a%1\" name=\"%2\" src=\"%3\" start=\"0s\" duration=\"%4/1000s\" %5/>")
                       .arg(i)
                       .arg(QFileInfo(sPath).completeBaseName(), QUrl::fromLocalFile(sPath).toString())
                       .arg(iDuration)
                       .arg(bCamera ? QStringLiteral("hasVideo=\"1\" format=\"r1\" hasAudio=\"1\" audioChannels=\"2\" "
                                                     "audioRate=\"48k\"")
                                    : QStringLiteral("hasAudio=\"1\" audioChannels=\"1\" audioRate=\"48k\""));
        // Times are written as rationals over 1000 s. Each clip's offset is the sum of the
        // durations before it: durations 10000 and 8000 give offsets 0 and 10000.
        sSpine += QStringLiteral("<asset-clip ref=\"a%1\" offset=\"%2/1000s\" duration=\"%3/1000s\" start=\"0s\"/>")
                      .arg(i)
                      .arg(iOffset)
                      .arg(iDuration);
        iOffset += iDuration;
    }
    const QString sPath = sFolder + QStringLiteral("/event.fcpxml");
    QFile file(sPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Format r1 has a frame duration of 100/2500 s, which is 1/25 s, matching the 1080p25 name.
    // Both the camera assets and the sequence refer to it.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.8\">"
                              "<resources><format id=\"r1\" name=\"FFVideoFormat1080p25\" frameDuration=\"100/2500s\" "
                              "width=\"1920\" height=\"1080\"/>%1</resources><library><event name=\"E\">"
                              "<project name=\"P\"><sequence format=\"r1\" tcStart=\"0s\"><spine>%2</spine></sequence>"
                              "</project></event></library></fcpxml>\n")
                   .arg(sAssets, sSpine)
                   .toUtf8());
    return sPath;
}

} // namespace

// The result goes out in the source's format, and the summary line names it.
TEST(SyncDriver, WritesTheFormatOfItsSource)
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_EQ(event.files.size(), 4);
    const QString sFolder = testenv::makeTempDir(QStringLiteral("sync-format"));
    const struct {
        QString source;
        const char* format;
    } cases[] = {{event.xml, "xmeml"}, {writeFcpxmlOfEvent(event, sFolder), "fcpxml"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString sOut = sFolder + QStringLiteral("/out-") + QLatin1String(c.format);
        const DriverRun run = runDriver(
            {c.source, sOut, QStringLiteral("--preset"), QStringLiteral("0"), QStringLiteral("--cache"), sFolder});
        // An export code of 0 is expected; -1 is the default when the key is missing.
        EXPECT_EQ(run.summary.value(QLatin1String("export")).toInt(-1), 0);
        EXPECT_EQ(run.summary.value(QLatin1String("format")).toString(), QLatin1String(c.format));
        EXPECT_EQ(rootName(sOut), QLatin1String(c.format));
        EXPECT_EQ(run.clips.size(), event.files.size());
    }
}

// Three devices placed by their clocks alone: every clip where its creation
// time says, the caches formed in the background complete and found again
// by the next process.
TEST(SyncDriver, ThreeDeviceEventByRecordingTime)
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_EQ(event.files.size(), 4);
    const QString sCache = testenv::makeTempDir(QStringLiteral("sync-cache"));
    const QString sOut = testenv::makeTempDir(QStringLiteral("sync-out")) + QStringLiteral("/out.xml");
    // With preset 0 and --wait-forming, the driver finishes forming the caches before it exits,
    // which the counters below depend on.
    const QStringList args{event.xml, sOut, QStringLiteral("--preset"), QStringLiteral("0"),
                           QStringLiteral("--cache"), sCache, QStringLiteral("--wait-forming")};

    const DriverRun first = runDriver(args);
    EXPECT_EQ(first.summary.value(QLatin1String("status")).toInt(), 2);
    // The result is written back out as an XMEML file.
    EXPECT_EQ(first.summary.value(QLatin1String("export")).toInt(-1), 0);
    EXPECT_GT(QFileInfo(sOut).size(), 0);
    ASSERT_EQ(first.clips.size(), event.files.size());

    QMap<QString, QJsonObject> byPath;
    for (const QJsonObject& clip : first.clips)
        byPath.insert(clip.value(QLatin1String("clip")).toString(), clip);
    ASSERT_EQ(byPath.size(), event.files.size()); // each clip once
    // Both sides are measured from their own earliest value: creation times from the earliest
    // file, starts from the smallest start_ms.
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
        // These clips are placed by time alone, so none may report being synchronized.
        EXPECT_FALSE(clip.value(QLatin1String("synced")).toBool());
    }

    const QJsonObject counters = first.summary.value(QLatin1String("counters")).toObject();
    EXPECT_EQ(counters.value(QLatin1String("caches_complete")).toInt(), 4);
    EXPECT_EQ(counters.value(QLatin1String("caches_incomplete")).toInt(), 0);
    EXPECT_EQ(counters.value(QLatin1String("open_files")).toInt(), 0);
    // One .dat cache file per event file is expected in the dat folder.
    EXPECT_EQ(QDir(sCache + QStringLiteral("/dat")).entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 4);

    // Same arguments and cache folder: all four caches must be found complete when the second
    // process loads them.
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
    // Preset 4 runs the sound match. Both runs must place every clip within 40 ms of the truth.
    const QStringList args{event.xml, sOut, QStringLiteral("--preset"), QStringLiteral("4"), QStringLiteral("--cache"),
                           sCache};
    // The second run finds fingerprints and rough matches in the caches.
    for (int iRun = 0; iRun < 2; ++iRun) {
        SCOPED_TRACE(iRun);
        const DriverRun run = runDriver(args);
        EXPECT_EQ(run.summary.value(QLatin1String("status")).toInt(), 2);
        if (iRun == 1) {
            const QJsonObject counters = run.summary.value(QLatin1String("counters")).toObject();
            // The second run must form no frames, since the fingerprints written by the first run
            // are already in the cache.
            EXPECT_EQ(counters.value(QLatin1String("frames_formed")).toInt(), 0);
        }
        expectPlacesOfTruth(event, run);
    }
}
