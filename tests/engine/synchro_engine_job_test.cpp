/*
 * Tests whole synchronization jobs and the clip work they run, each on a fresh EngineFixture
 * holding generated or deliberately broken media. A test builds the source sequence with
 * cameraAndRecorders, loads it with loadSequence(0), then drives the engine with runJob, startJob
 * or one direct call such as formClipFingerprints. It then checks the end status, the user log,
 * the popups and window messages, the progress flags and the sleep counters. Most tests also check
 * that no media file is left open. The same engine and result sequence are reused across steps
 * inside a test, so the order of the calls matters.
 */
#include "engine_fixture.h"
#include "result_model_builder.h"

#include "common/media_fixtures.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/clip.h"
#include "model/media_file.h"
#include "model/sequence.h"
#include "model/track.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Gives the text of the newest user log record, or an empty string when the log is empty, so an
// expected-message comparison fails rather than dereferencing null.
QString lastLog(const SynchroSequence* pSequence)
{
    const LogRecord* pRecord = pSequence->userLog.lastRecord();
    return pRecord ? pRecord->text : QString();
}

// Counts records whose text matches sText exactly, so a test can show that a message was logged
// once and not once per pass.
int logCount(const SynchroSequence* pSequence, const QString& sText)
{
    int iCount = 0;
    for (const LogRecord& record : pSequence->userLog.records())
        iCount += record.text == sText ? 1 : 0;
    return iCount;
}

// Three 10 s recordings: two cameras and a recorder.
struct ThreeClips {
    // Creates all three recordings inside the fixture's folder, so the fixture has to exist before
    // this helper is built.
    explicit ThreeClips(EngineFixture& fixture)
        : cam1(speechMp4(fixture.folder, QStringLiteral("cam1.mp4"), 11)),
          cam2(speechMp4(fixture.folder, QStringLiteral("cam2.mp4"), 12)),
          rec(speechMp4(fixture.folder, QStringLiteral("rec.m4v"), 13))
    {
    }
    // Full file paths under fixture.folder, handed to cameraAndRecorders as two cameras and one
    // recorder.
    QString cam1, cam2, rec;
};

} // namespace

// At level 0 the job never reads media: every clip is placed by time and its file info stays
// invalid. Only three timing stages are recorded, with no analysis stage among them.
TEST(SynchroEngineJob, LevelZeroPlacesByTimeWithoutReadingMedia)
{
    EngineFixture fixture;
    ThreeClips media(fixture);
    fixture.cameraAndRecorders({media.cam1, media.cam2}, {media.rec});
    // Level 0 applies no preset, as SpeedQualityPresets shows, so nothing switches matching on.
    fixture.engine->setSpeedQuality(0, 0);
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    ASSERT_TRUE(fixture.runJob());

    SynchroSequence* pResult = fixture.engine->currentSequence();
    EXPECT_EQ(pResult->status, SyncStatus::Finished);
    EXPECT_EQ(lastLog(pResult), QStringLiteral("Synchronization finished without audiosync Elapsed time: 0s"));
    EXPECT_EQ(fixture.popups.last(), lastLog(pResult));
    pResult->forEachClip([](const SynchroTrack*, const SynchroClip* pClip) {
        EXPECT_TRUE(pClip->hasState(ClipState::PlacedByTime));
        EXPECT_FALSE(pClip->mediaLink->file()->info()->valid);
    });
    // One acquire and one release mean the job blocked sleep for a single span and let it go when
    // it finished.
    EXPECT_EQ(fixture.sleep->acquired, 1);
    EXPECT_EQ(fixture.sleep->released, 1);
    const SynchroProgress* pProgress = fixture.engine->progress();
    // Once runJob returns, none of the three progress flags may still be set.
    EXPECT_FALSE(pProgress->running || pProgress->analysing || pProgress->synchronizing);
    QStringList stages;
    for (const SyncTimings::Stage& stage : fixture.engine->timings().stages)
        stages << stage.name;
    EXPECT_EQ(stages, QStringList({"background", "paths", "placing"}));
}

// Two cases: one missing path among three, and all three missing.
TEST(SynchroEngineJob, MissingPaths)
{
    {
        EngineFixture fixture;
        ThreeClips media(fixture);
        const QString sGone = fixture.folder + QStringLiteral("/gone.mp4");
        // sGone is never created, so only the recorder clip has an invalid path.
        fixture.cameraAndRecorders({media.cam1, media.cam2}, {sGone});
        ASSERT_TRUE(fixture.engine->loadSequence(0));
        ASSERT_TRUE(fixture.runJob());
        SynchroSequence* pResult = fixture.engine->currentSequence();
        // The message names the absolute path of the missing file, and the count of 1 shows it is
        // logged once.
        EXPECT_EQ(logCount(pResult, QStringLiteral("The path %1 is not exists. The clip removed from sequence")
                                        .arg(QFileInfo(sGone).absoluteFilePath())),
                  1);
        EXPECT_TRUE(fixture.popups.contains(QStringLiteral("The paths of 1 clip(s) are invalid. See the log for details.")));
        // Two tracks and two clips remain, and the job still finishes without any window message.
        EXPECT_EQ(pResult->trackCount(), 2u);
        EXPECT_EQ(pResult->clipCount, 2u);
        EXPECT_EQ(pResult->status, SyncStatus::Finished);
        EXPECT_TRUE(fixture.windowMessages.isEmpty());
    }
    {
        EngineFixture fixture;
        const QString f = fixture.folder;
        // None of these files exists, so no clip can be synchronized.
        fixture.cameraAndRecorders({f + "/a.mp4", f + "/b.mp4"}, {f + "/c.wav"});
        ASSERT_TRUE(fixture.engine->loadSequence(0));
        ASSERT_TRUE(fixture.runJob());
        SynchroSequence* pResult = fixture.engine->currentSequence();
        const QString sEnd = QStringLiteral("There are errors loading files. No clips to synchronize. See the log for details.");
        // The final message goes to the log and also, alone, to the window messages. Finished
        // fires once, the sleep counts balance and the running flag is cleared.
        EXPECT_EQ(pResult->status, SyncStatus::Impossible);
        EXPECT_EQ(lastLog(pResult), sEnd);
        EXPECT_EQ(fixture.windowMessages, QStringList{sEnd});
        EXPECT_EQ(pResult->trackCount(), 3u); // the empty tracks stay
        EXPECT_EQ(fixture.finishedCount, 1);
        EXPECT_EQ(fixture.sleep->released, fixture.sleep->acquired);
        EXPECT_FALSE(fixture.engine->progress()->running);
    }
}

// A file that cannot be opened is logged once and blocked, and the job carries on with the clips
// that can be read.
TEST(SynchroEngineJob, UnopenableMediaIsBlockedOnceAndTheJobGoesOn)
{
    EngineFixture fixture;
    ThreeClips media(fixture);
    const QString sBroken = brokenFile(fixture.folder, QStringLiteral("x.mov"));
    fixture.cameraAndRecorders({media.cam1, sBroken}, {media.rec});
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    ASSERT_TRUE(fixture.runJob());

    SynchroSequence* pResult = fixture.engine->currentSequence();
    EXPECT_EQ(logCount(pResult, QStringLiteral("The clip x.mov cannot be opened and analysed")), 1);
    EXPECT_TRUE(fixture.popups.contains(QStringLiteral("The 1 clips cannot be opened and analysed")));
    // The audio loop ends with every clip out of matching.
    EXPECT_EQ(pResult->clipsForMatching, 0u);
    // The broken file sits in the second camera slot, so its clip lands on global track 1.
    const SynchroClip* pBlocked = pResult->trackAtGlobal(1)->clips().front();
    // The same mask is checked on the muted clip in FormClipFingerprints, so both failure paths
    // leave a clip in the same blocked state.
    EXPECT_EQ(pBlocked->state & 0x130, 0x130);
    // The readable camera on track 0 was opened and read, unlike in the level 0 job.
    EXPECT_TRUE(pResult->trackAtGlobal(0)->clips().front()->mediaLink->file()->info()->valid);
    // Analysis reads what it needs and closes every file again.
    EXPECT_EQ(openFileCount(fixture.manager), 0);
    EXPECT_EQ(pResult->status, SyncStatus::Finished);
    // The elapsed time varies, so only the prefix is compared.
    EXPECT_TRUE(lastLog(pResult).startsWith(QStringLiteral("Synchronization ended. No audio match found Elapsed time: ")));
}

TEST(SynchroEngineJob, NoMediaOpensAndTheJobStillEnds)
{
    EngineFixture fixture;
    const QString f = fixture.folder;
    fixture.cameraAndRecorders({brokenFile(f, "a.mov"), brokenFile(f, "b.mov")}, {brokenFile(f, "c.wav")});
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    ASSERT_TRUE(fixture.runJob());
    SynchroSequence* pResult = fixture.engine->currentSequence();
    // Compared with MissingPaths, this message lacks the "See the log" suffix and the status is
    // Finished rather than Impossible: missing files and unopenable files end in different ways.
    EXPECT_EQ(fixture.windowMessages, QStringList{QStringLiteral("There are errors loading files. No clips to synchronize.")});
    EXPECT_EQ(pResult->clipsForMatching, 0u);
    EXPECT_EQ(pResult->status, SyncStatus::Finished);
    EXPECT_EQ(openFileCount(fixture.manager), 0);
}

TEST(SynchroEngineJob, StopRefusalAndDeferredLevel)
{
    EngineFixture fixture;
    ThreeClips media(fixture);
    fixture.cameraAndRecorders({media.cam1, media.cam2}, {media.rec});
    ASSERT_TRUE(fixture.engine->loadSequence(0));

    // A second startJob while the first runs comes back canceled, so only one job runs at a time.
    ASSERT_FALSE(fixture.engine->startJob().isCanceled());
    EXPECT_TRUE(fixture.engine->startJob().isCanceled());
    fixture.engine->requestStop();
    // Settings changed during a job are deferred: the level still reads 4 here, and only reads 2
    // once the job has ended.
    fixture.engine->setSpeedQuality(2, 1);
    EXPECT_EQ(fixture.settings.qualityLevel, 4);
    // A sequence cannot be loaded while a job runs.
    EXPECT_FALSE(fixture.engine->loadSequence(0));
    ASSERT_TRUE(fixture.waitForFinished(1));

    SynchroSequence* pResult = fixture.engine->currentSequence();
    EXPECT_EQ(pResult->status, SyncStatus::Stopped);
    EXPECT_EQ(lastLog(pResult), QStringLiteral("Synchronization stopped by user"));
    EXPECT_EQ(fixture.popups.last(), QStringLiteral("Synchronization stopped by user"));
    EXPECT_EQ(fixture.settings.qualityLevel, 2);
    // Order argument 1 becomes AsImported, and the level 2 preset brings a group span of 1200,
    // matching the SpeedQualityPresets table.
    EXPECT_EQ(fixture.settings.placingSettings.order, PlacingOrder::AsImported);
    EXPECT_EQ(fixture.settings.compareParams.rough.groupSpanSec, 1200);

    // A new job clears the old stop request.
    ASSERT_TRUE(fixture.runJob());
    EXPECT_EQ(pResult->status, SyncStatus::Finished);
}

// Forms the fingerprint cache of one clip and checks that the range is trimmed to the media, that
// a covered range costs nothing, and that a clip with no usable audio fails.
TEST(SynchroEngineJob, FormClipFingerprints)
{
    EngineFixture fixture;
    const QString sSpeech = speechMp4(fixture.folder, QStringLiteral("speech.mp4"), 21);
    QString sSilent = fixture.folder + QStringLiteral("/muted.mp4");
    // Ten seconds of silence in an mp4 with AAC: the file opens, but its audio gives nothing to
    // fingerprint.
    QFile::copy(fixtures::mp4WithAac(fixtures::silenceWav(10.0)), sSilent);
    Sequence* pSource = fixture.cameraAndRecorders({sSpeech, sSilent}, {});
    // The XML claims 12 s; the medium holds 10.
    pSource->trackAt(0, TrackKind::Video)->clips().front()->mediaLink->info.duration = 12000;
    // Both audio clips claim 12000 ms, longer than the 10 s media, so the clamping can be
    // observed.
    for (uint32_t u = 0; u < 2; ++u) {
        Clip* pAudio = pSource->trackAt(u, TrackKind::Audio)->clips().front();
        pAudio->fullDuration = 12000;
        pAudio->duration = 12000;
    }
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    SynchroSequence* pResult = fixture.engine->currentSequence();
    SynchroClip* pClip = pResult->trackAtGlobal(0)->clips().front();
    SynchroClip* pMuted = pResult->trackAtGlobal(1)->clips().front();
    EXPECT_EQ(pClip->duration, 12000);
    // The analysis learns the media's real length.
    EXPECT_EQ(fixture.engine->openAndAnalyseClips(), 0);

    int iProgress = 0;
    // Counts progressUpdated emissions so the second call can be shown to emit none.
    QObject::connect(fixture.engine.get(), &Engine::progressUpdated, [&iProgress] { ++iProgress; });
    MediaRangeMs range{0, 12000};
    // The range is passed by pointer and trimmed in place: the requested end of 12000 becomes the
    // real media length of about 10000.
    ASSERT_TRUE(fixture.engine->formClipFingerprints(pClip, &range));
    const int32_t iMediaMs = pClip->mediaLink->durationMs();
    EXPECT_NEAR(iMediaMs, 10000, 100);
    EXPECT_EQ(range.end, iMediaMs);
    EXPECT_NEAR(pClip->duration, iMediaMs, 40); // whole frames
    // No frames remain to form, and the file's use count has dropped back to 0 after forming.
    EXPECT_EQ(pClip->synchroCache()->remainingFrames(), 0);
    EXPECT_EQ(pClip->mediaLink->file()->ioUseCount(), 0u);
    EXPECT_GT(fixture.engine->timings().framesFormed, 400);

    // Covered already: nothing is opened, formed or reported.
    const int iBefore = iProgress;
    // This range lies inside the 0 to 10000 ms already formed above.
    MediaRangeMs covered{1000, 5000};
    EXPECT_TRUE(fixture.engine->formClipFingerprints(pClip, &covered));
    EXPECT_EQ(iProgress, iBefore);

    const uint32_t uForMatching = pResult->clipsForMatching;
    MediaRangeMs mutedRange{0, 12000};
    // The muted clip returns false, gets blocked, and leaves matching, so clipsForMatching drops
    // by exactly one.
    EXPECT_FALSE(fixture.engine->formClipFingerprints(pMuted, &mutedRange));
    EXPECT_EQ(pMuted->state & 0x130, 0x130);
    EXPECT_EQ(pResult->clipsForMatching, uForMatching - 1);
    EXPECT_EQ(openFileCount(fixture.manager), 0);
}

TEST(SynchroEngineJob, CorrectFullDurations)
{
    // Runs once at 25 fps and once with no frame rate (0).
    for (const double dFps : {25.0, 0.0}) {
        EngineFixture fixture;
        Sequence* pSource = fixture.addSequence(QStringLiteral("rates"), dFps);
        // The media link reports 10010 ms while the clip claims 12000.
        MediaLink* pLink = fixture.link(fixture.folder + QStringLiteral("/a.wav"), false, 10010);
        Clip* pClip = fixture.addClip(fixture.addTrack(pSource, TrackKind::Audio), pLink, ClipType::Audio, 0, 12000);
        pClip->fullDuration = 12000;
        ASSERT_TRUE(fixture.engine->loadSequence(0));
        SynchroSequence* pResult = fixture.engine->currentSequence();
        fixture.engine->correctFullDurations(pResult);
        const SynchroClip* pResultClip = pResult->trackAtGlobal(0)->clips().front();
        SCOPED_TRACE(dFps);
        EXPECT_EQ(pResultClip->fullDuration, 10010);
        // At 25 fps a frame lasts 40 ms, and 10010 / 40 = 250.25, which rounds down to 250 frames
        // = 10000 ms. With no rate there is no rounding, so 10010 stays.
        EXPECT_EQ(pResultClip->duration, dFps > 0 ? 10000 : 10010);
        // With a single clip, the sequence total equals that clip's duration.
        EXPECT_EQ(pResult->totalDuration, static_cast<uint32_t>(pResultClip->duration));
    }
}

// Background cache forming: an immediate interrupt, a stop after the current clip, a run to the
// end, and a refusal while a job runs.
TEST(SynchroEngineJob, BackgroundFormingCompletesAndStops)
{
    EngineFixture fixture(true);
    ThreeClips media(fixture);
    fixture.cameraAndRecorders({media.cam1, media.cam2}, {media.rec});
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    SynchroSequence* pResult = fixture.engine->currentSequence();

    // Interrupted at once: the task ends, nothing stays open, no second task was queued.
    fixture.engine->startBackgroundCacheForming();
    // A second start while a task is already queued must not queue another.
    fixture.engine->startBackgroundCacheForming();
    // The stop returns only once the task has ended. The check after 100 ms shows that no second
    // task started later.
    fixture.engine->stopBackgroundCacheForming(SynchroEngine::FormingStop::InterruptCurrent);
    EXPECT_FALSE(fixture.engine->backgroundTaskRunning());
    QThread::msleep(100);
    EXPECT_FALSE(fixture.engine->backgroundTaskRunning());
    EXPECT_FALSE(fixture.engine->former()->isBusy());
    EXPECT_EQ(openFileCount(fixture.manager), 0);

    // Plain stop: the clip under way is finished.
    fixture.engine->startBackgroundCacheForming();
    // This stop also waits: when it returns, no task runs and no file is open.
    fixture.engine->stopBackgroundCacheForming(SynchroEngine::FormingStop::AfterCurrentClip);
    EXPECT_FALSE(fixture.engine->backgroundTaskRunning());
    EXPECT_EQ(openFileCount(fixture.manager), 0);

    // To the end, then a stop that finds nothing to stop.
    fixture.engine->startBackgroundCacheForming();
    // This run is allowed to form every clip before the stop is called.
    ASSERT_TRUE(fixture.waitForBackgroundEnd());
    fixture.engine->stopBackgroundCacheForming(SynchroEngine::FormingStop::InterruptCurrent);
    pResult->forEachClip([](const SynchroTrack*, const SynchroClip* pClip) {
        EXPECT_EQ(pClip->synchroCache()->remainingFrames(), 0) << pClip->name.toStdString();
    });
    EXPECT_EQ(openFileCount(fixture.manager), 0);
    // One .dat file per clip in the cache's dat subfolder: three clips give three files.
    EXPECT_EQ(QDir(fixture.cacheSettings.folderPath + QStringLiteral("dat")).entryList({"*.dat"}, QDir::Files).size(), 3);
    // The analysed amount reaches the total duration, within 100 ms.
    EXPECT_GE(pResult->analysedAmount.load(), static_cast<qint32>(pResult->totalDuration) - 100);

    // Not while a job runs.
    ASSERT_FALSE(fixture.engine->startJob().isCanceled());
    // Background forming is refused while a job runs.
    fixture.engine->startBackgroundCacheForming();
    EXPECT_FALSE(fixture.engine->backgroundTaskRunning());
    ASSERT_TRUE(fixture.waitForFinished(1));
}
