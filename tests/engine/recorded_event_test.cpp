#include "engine_fixture.h"
#include "event_places.h"

#include "common/sync_event.h"
#include "common/test_environment.h"
#include "engine/synchro_sequence.h"
#include "model/clip.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"
#include "xml/xml_interchange.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// The "mixed" event: CAM1 in three files (A003 holds sound nothing else
// heard), CAM2 drifting with its clock 7 s off, REC1 one M4A.
struct ExpectedClip {
    const char* file;
    const char* track; // the main track of that name
    bool synced;
    // Its media origin lies where the truth says relative to this file's:
    // a clip matched by sound against the recorder, A003 by its recording
    // time against the clip before it on its camera.
    const char* relativeTo;
};
const ExpectedClip kExpected[] = {
    {"A001.mp4", "CAM1", true, "REC1.m4a"},   {"A002.mp4", "CAM1", true, "REC1.m4a"},
    {"A003.mp4", "CAM1", false, "A002.mp4"},  {"C0001.mp4", "CAM2", true, "REC1.m4a"},
    {"REC1.m4a", "REC1", true, "REC1.m4a"},
};

int32_t trueStartOf(const fixtures::SyncEvent& event, const QString& sFile)
{
    for (const fixtures::EventFile& file : event.files) {
        if (QFileInfo(file.path).fileName() == sFile)
            return file.trueStartMs;
    }
    ADD_FAILURE() << "not in the truth: " << sFile.toStdString();
    return 0;
}

// Where a clip without a match lies: by its recording time, or (a stopped
// job places none) wherever the loop left it.
enum class UnmatchedPlace { ByRecordingTime, Anywhere };

void expectPlacesOfTruth(const fixtures::SyncEvent& event, const QMap<QString, ClipPlace>& places,
                         UnmatchedPlace eUnmatched = UnmatchedPlace::ByRecordingTime)
{
    ASSERT_EQ(places.size(), static_cast<int>(std::size(kExpected)));
    for (const ExpectedClip& expected : kExpected) {
        SCOPED_TRACE(expected.file);
        const QString sFile = QLatin1String(expected.file);
        const QString sReference = QLatin1String(expected.relativeTo);
        ASSERT_TRUE(places.contains(sFile));
        const ClipPlace& place = places[sFile];
        EXPECT_EQ(place.synced, expected.synced);
        if (!expected.synced && eUnmatched == UnmatchedPlace::Anywhere)
            continue;
        EXPECT_EQ(place.track, QLatin1String(expected.track));
        EXPECT_NEAR(place.origin - places[sReference].origin,
                    trueStartOf(event, sFile) - trueStartOf(event, sReference), 40);
    }
}

// No clip overlaps another on its track, the earliest starts at 0, and no
// stretch up to the end lies without content on every track.
void expectCompactLayout(const SynchroSequence* pSequence)
{
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const SynchroTrack* pTrack : pSequence->allTracks) {
        for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
            const SynchroClip* pClip = pTrack->orderedClip(iPos);
            spans.emplace_back(pClip->start, pClip->end());
            if (iPos > 0) {
                EXPECT_LE(pTrack->orderedClip(iPos - 1)->end(), pClip->start) << fileNameOf(pClip).toStdString();
            }
        }
    }
    ASSERT_FALSE(spans.empty());
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans.front().first, 0);
    int32_t iCovered = spans.front().second;
    for (const auto& span : spans) {
        EXPECT_LE(span.first, iCovered) << "nothing plays before " << span.first;
        iCovered = std::max(iCovered, span.second);
    }
}

// The program's log handler with a run log open: the job then writes its own
// log in a folder of the imported XML's log folder.
class JobLog {
public:
    explicit JobLog(const QString& sFolder)
    {
        RunLog& log = RunLog::instance();
        log.xmlLogFolder = sFolder + QStringLiteral("/xml-log/");
        QDir().mkpath(log.xmlLogFolder);
        EXPECT_TRUE(log.openRunLogFile(sFolder + QStringLiteral("/run.log")));
        m_previous = qInstallMessageHandler(logMessageHandler);
    }
    ~JobLog()
    {
        qInstallMessageHandler(m_previous);
        RunLog& log = RunLog::instance();
        log.closeRunLogFile();
        log.xmlLogFolder.clear();
        log.syncLogFolder.clear();
    }
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    // The texts of the last job's log, without their time stamps.
    QStringList lastJobLines() const
    {
        const QString sFolder = RunLog::instance().syncLogFolder;
        const QStringList logs = QDir(sFolder).entryList({QStringLiteral("*.log")}, QDir::Files);
        EXPECT_EQ(logs.size(), 1) << sFolder.toStdString();
        QStringList lines;
        QFile file(sFolder + logs.value(0));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return lines;
        QTextStream in(&file);
        while (!in.atEnd())
            lines << in.readLine().section(QLatin1Char('\t'), 1);
        return lines;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

int numberAfter(const QString& sLine, const QString& sKey)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    return number.match(sLine, sLine.indexOf(sKey) + sKey.size()).captured().toInt();
}

// An iteration writes "DETECTED HANG-UP =" exactly when it left the count of
// clips in matching as the one before left it (the loop's start count for the
// first), with the length of that run. No clip of the event is blocked, so
// the count is the one below "REMAIN =".
void expectHangUpLines(const QStringList& lines, int iIterations)
{
    int iLast = -1;
    int iRun = 0;
    int iIteration = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& sLine = lines[i];
        if (sLine.contains(QLatin1String("AUDIO SYNC. CLIPS =")))
            iLast = numberAfter(sLine, QStringLiteral("CLIPS ="));
        if (!sLine.contains(QLatin1String("REMAIN =")))
            continue;
        ++iIteration;
        SCOPED_TRACE(iIteration);
        const int iRemain = numberAfter(sLine, QStringLiteral("REMAIN ="));
        iRun = iRemain == iLast ? iRun + 1 : 0;
        iLast = iRemain;
        const bool bHangUpLine = i + 1 < lines.size() && lines[i + 1].contains(QLatin1String("DETECTED HANG-UP ="));
        EXPECT_EQ(bHangUpLine, iRun > 0);
        if (bHangUpLine) {
            EXPECT_EQ(numberAfter(lines[i + 1], QStringLiteral("HANG-UP =")), iRun);
        }
    }
    EXPECT_EQ(iIteration, iIterations);
}

// Copies of one recording in the exported sequence.
QMap<QString, QVector<Clip*>> exportedCopies(const Sequence* pTarget)
{
    QMap<QString, QVector<Clip*>> copies;
    for (const Track* pTrack : pTarget->allTracks) {
        for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
            Clip* pClip = pTrack->orderedClip(iPos);
            copies[fileNameOf(pClip)].append(pClip);
        }
    }
    return copies;
}

void expectExport(const SynchroSequence* pSequence)
{
    const Sequence* pTarget = pSequence->exportSequence;
    ASSERT_NE(pTarget, nullptr);
    EXPECT_NE(pSequence->exported, 0);
    QStringList audio;
    QStringList video;
    for (const Track* pTrack : pTarget->allTracks)
        (pTrack->kind == TrackKind::Video ? video : audio) << pTrack->name;
    EXPECT_EQ(audio, (QStringList{QStringLiteral("CAM1"), QStringLiteral("CAM2"), QStringLiteral("REC1")}));
    EXPECT_EQ(video, (QStringList{QStringLiteral("CAM1"), QStringLiteral("CAM2")}));

    const QMap<QString, QVector<Clip*>> copies = exportedCopies(pTarget);
    ASSERT_EQ(copies.size(), static_cast<int>(std::size(kExpected)));
    for (const ExpectedClip& expected : kExpected) {
        SCOPED_TRACE(expected.file);
        const QVector<Clip*> ofFile = copies.value(QLatin1String(expected.file));
        // A camera recording as its video and its audio, the recorder's as audio.
        EXPECT_EQ(ofFile.size(), QLatin1String(expected.track) == QLatin1String("REC1") ? 1 : 2);
        for (const Clip* pCopy : ofFile) {
            EXPECT_EQ(pCopy->label == QLatin1String("Rose"), !expected.synced) << pCopy->label.toStdString();
            for (Clip* pOther : ofFile) {
                const auto& links = pCopy->linkedClips;
                if (pOther != pCopy) {
                    EXPECT_NE(std::find(links.begin(), links.end(), pOther), links.end());
                }
            }
        }
    }
}

// An engine with caches in its private folder over the event imported
// through the XMEML reader.
class RecordedEvent {
public:
    RecordedEvent() : fx(true), event(fixtures::syncEvent(QStringLiteral("mixed"))) {}

    bool load()
    {
        XmlInterchange interchange(&fx.manager, nullptr);
        interchange.setProject(&fx.project);
        return event.files.size() == static_cast<int>(std::size(kExpected)) &&
               interchange.importFile(event.xml) > 0 && fx.engine->loadSequence(0);
    }
    SynchroSequence* sequence() const { return fx.engine->currentSequence(); }
    QString lastUserLog() const
    {
        const QList<LogRecord> records = sequence()->userLog.records();
        return records.isEmpty() ? QString() : records.back().text;
    }

    EngineFixture fx;
    fixtures::SyncEvent event;
};

// Stops the job as soon as the exact stage has begun: the flag is read after
// the union's comparisons, which run and are applied all the same.
class StopInExactMatchingEngine : public SynchroEngine {
public:
    using SynchroEngine::SynchroEngine;
    int exactStages = 0;

protected:
    void exactMatching() override
    {
        ++exactStages;
        m_bStop = true;
        SynchroEngine::exactMatching();
    }
};

} // namespace

// The whole job on three devices: every clip where the event put it, to the
// frame, the unmatched one by its recording time; a compact layout; the job
// log; the export as the editor gets it; and a second job on the caches.
TEST(RecordedEvent, SynchronizedLaidOutExportedAndRunAgain)
{
    const QString sLogFolder = testenv::makeTempDir(QStringLiteral("logs"));
    JobLog log(sLogFolder);
    RecordedEvent run;
    ASSERT_TRUE(run.load());
    SynchroSequence* pSequence = run.sequence();

    ASSERT_TRUE(run.fx.runJob());
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);
    EXPECT_TRUE(run.lastUserLog().startsWith(QLatin1String("Synchronization ended Elapsed time: ")))
        << run.lastUserLog().toStdString();
    const QMap<QString, ClipPlace> first = placesOf(pSequence);
    expectPlacesOfTruth(run.event, first);
    expectCompactLayout(pSequence);
    expectHangUpLines(log.lastJobLines(), run.fx.engine->timings().iterations);
    EXPECT_EQ(openFileCount(run.fx.manager), 0);

    run.fx.settings.exportOptions.sequenceName = pSequence->settings.name;
    pSequence->exportToSequence(run.fx.settings.exportOptions);
    expectExport(pSequence);

    // Fingerprints and rough matches come from the caches; the stop match
    // may still pick a pair it did not pick before.
    run.fx.engine->reloadCurrentSequence();
    EXPECT_EQ(run.fx.engine->currentSequence(), pSequence);
    ASSERT_TRUE(run.fx.runJob());
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);
    EXPECT_EQ(run.fx.engine->timings().framesFormed, 0);
    EXPECT_LE(run.fx.engine->timings().roughComparisons, 2);
    const QMap<QString, ClipPlace> second = placesOf(pSequence);
    expectPlacesOfTruth(run.event, second);
    for (const ExpectedClip& expected : kExpected) {
        const QString sFile = QLatin1String(expected.file);
        EXPECT_NEAR(second.value(sFile).origin, first.value(sFile).origin, 40) << expected.file;
    }
}

// A stop while a union's clips are compared exactly: what was compared is
// applied, the loop ends there with clips still in matching, the finishing
// stages still run, and the job ends as stopped with every file released.
TEST(RecordedEvent, StopDuringExactMatchingEndsAsStopped)
{
    RecordedEvent run;
    StopInExactMatchingEngine* pEngine = run.fx.useEngine<StopInExactMatchingEngine>();
    ASSERT_TRUE(run.load());
    SynchroSequence* pSequence = run.sequence();

    ASSERT_TRUE(run.fx.runJob());
    EXPECT_EQ(pEngine->exactStages, 1);
    EXPECT_EQ(pSequence->status, SyncStatus::Stopped);
    EXPECT_EQ(run.lastUserLog(), QLatin1String("Synchronization stopped by user"));
    EXPECT_EQ(run.fx.popups.value(run.fx.popups.size() - 1), QLatin1String("Synchronization stopped by user"));
    // The one union's comparisons were applied: every matchable clip is
    // synchronized where it belongs.
    expectPlacesOfTruth(run.event, placesOf(pSequence), UnmatchedPlace::Anywhere);
    EXPECT_EQ(pSequence->syncedClips, 4u);
    // No clip is blocked, and the loop's final marking did not run.
    EXPECT_EQ(pSequence->clipsForMatching, 5u);
    int iOutOfMatching = 0;
    pSequence->forEachClip([&](const SynchroTrack*, const SynchroClip* pClip) {
        iOutOfMatching += pClip->hasState(ClipState::OutOfMatching) ? 1 : 0;
    });
    EXPECT_EQ(iOutOfMatching, 0);
    EXPECT_FALSE(pEngine->progress()->running.load());
    EXPECT_EQ(openFileCount(run.fx.manager), 0);
    EXPECT_EQ(run.fx.sleep->acquired.load(), run.fx.sleep->released.load());
    EXPECT_EQ(run.fx.finishedCount, 1);
}

// A stop that comes as the last clip leaves matching stops nothing: the
// finishing stages lay the clips out as in a job never stopped, and the job
// ends as finished.
TEST(RecordedEvent, StopAsMatchingEmptiesEndsAsFinished)
{
    RecordedEvent run;
    ASSERT_TRUE(run.load());
    SynchroSequence* pSequence = run.sequence();
    SynchroEngine* pEngine = run.fx.engine.get();
    bool bStopSent = false; // job thread only
    // progressUpdated is emitted on the GUI thread too (the former's progress
    // is passed on there); the job's state is read on the job's thread only.
    const QThread* pGuiThread = QThread::currentThread();
    QObject::connect(
        pEngine, &Engine::progressUpdated, pEngine,
        [&, pGuiThread] {
            if (QThread::currentThread() == pGuiThread)
                return;
            if (!bStopSent && pEngine->iteration() > 0 && pSequence->clipsForMatching == 0) {
                bStopSent = true;
                pEngine->requestStop();
            }
        },
        Qt::DirectConnection);

    ASSERT_TRUE(run.fx.runJob());
    ASSERT_TRUE(bStopSent);
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);
    EXPECT_TRUE(run.lastUserLog().startsWith(QLatin1String("Synchronization ended Elapsed time: ")))
        << run.lastUserLog().toStdString();
    expectPlacesOfTruth(run.event, placesOf(pSequence));
    expectCompactLayout(pSequence);
}
