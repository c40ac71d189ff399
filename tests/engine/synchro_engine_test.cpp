/*
 * Tests the engine's setup work without running a job: speed/quality presets, elapsed time text,
 * sync log names and folders, building result sequences from source sequences, rebuilding, and
 * calls made when nothing is loaded. Each test makes its own EngineFixture. loadSequence builds a
 * result sequence and its export target once per source index, and later loads of the same index
 * reuse it. Presets write straight into fixture.settings, which the tests read back.
 */
#include "engine_fixture.h"
#include "result_model_builder.h"

#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/clip.h"
#include "model/logging.h"
#include "model/sequence.h"
#include "model/sync_log_name.h"
#include "model/track.h"

#include "common/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Gives the newest log record's text, or an empty string when the log has none.
QString lastLog(const SynchroSequence* pSequence)
{
    const LogRecord* pRecord = pSequence->userLog.lastRecord();
    return pRecord ? pRecord->text : QString();
}

// One row of the preset table: the settings expected after setSpeedQuality with this level.
struct PresetCase {
    int level;
    uint16_t compareLevel;
    uint16_t groupSpanSec;
    int32_t roughShift;
    float stopGrade;
    int32_t maxIterations;
    int32_t syncMode;
};

} // namespace

TEST(SynchroEngine, ConstructionAppliesThePresetOfTheSettings)
{
    // A fresh engine has no loaded sequence: the index is -1, the current sequence is null, and
    // both "any synced" and "all done" are false.
    EngineFixture fixture;
    // Defaults: level 4, order 0; the record held level 4's compare level 3 only after the preset ran.
    EXPECT_EQ(fixture.settings.qualityLevel, 4);
    EXPECT_EQ(fixture.settings.compareParams.level, 3);
    EXPECT_EQ(fixture.settings.compareParams.rough.shiftStep, 8);
    EXPECT_EQ(fixture.settings.maxIterations, 999);
    EXPECT_EQ(fixture.settings.syncMode, 3);
    EXPECT_EQ(fixture.engine->currentIndex(), -1);
    EXPECT_EQ(fixture.engine->currentSequence(), nullptr);
    // The progress object points back to the engine that owns it.
    EXPECT_EQ(fixture.engine->progress()->engine, fixture.engine.get());
    EXPECT_FALSE(fixture.engine->anySequenceSynced());
    EXPECT_FALSE(fixture.engine->allSequencesDone());
}

TEST(SynchroEngine, SpeedQualityPresets)
{
    // Levels 7 and -1 expect the same values as level 4, so an out-of-range level gets the level 4
    // preset while qualityLevel keeps the value given.
    const PresetCase cases[] = {
        {1, 1, 3600, 15, 0.7f, 1, 0},   {2, 2, 1200, 12, 0.7f, 2, 1},   {3, 2, 600, 12, 0.67f, 999, 1},
        {4, 3, 600, 8, 0.67f, 999, 3},  {5, 4, 450, 3, 0.67f, 999, 3},  {6, 5, 300, 2, 0.67f, 999, 3},
        {7, 3, 600, 8, 0.67f, 999, 3},  {-1, 3, 600, 8, 0.67f, 999, 3},
    };
    for (const PresetCase& c : cases) {
        EngineFixture fixture;
        // Seeded with 5 to show that every preset overwrites it with 1000.
        fixture.settings.toleranceBaseMs = 5;
        // Order argument 2 becomes ByDateTime for every level.
        fixture.engine->setSpeedQuality(c.level, 2);
        SCOPED_TRACE(c.level);
        EXPECT_EQ(fixture.settings.qualityLevel, c.level);
        EXPECT_EQ(fixture.settings.placingSettings.order, PlacingOrder::ByDateTime);
        EXPECT_EQ(fixture.settings.compareParams.level, c.compareLevel);
        EXPECT_EQ(fixture.settings.compareParams.rough.groupSpanSec, c.groupSpanSec);
        EXPECT_EQ(fixture.settings.compareParams.rough.shiftStep, c.roughShift);
        EXPECT_EQ(fixture.settings.compareParams.exact.shiftStep, 1);
        EXPECT_FLOAT_EQ(fixture.settings.compareParams.stopMatchMinGrade, c.stopGrade);
        EXPECT_EQ(fixture.settings.maxIterations, c.maxIterations);
        EXPECT_EQ(fixture.settings.syncMode, c.syncMode);
        EXPECT_EQ(fixture.settings.toleranceBaseMs, 1000);
    }
    // Level 0 writes the level and the order, nothing of a preset.
    EngineFixture fixture;
    // Level 1 runs first so its group span of 3600 is in place; level 0 then leaves that span and
    // the seeded tolerance of 5 untouched.
    fixture.engine->setSpeedQuality(1, 0);
    fixture.settings.toleranceBaseMs = 5;
    fixture.engine->setSpeedQuality(0, 3);
    EXPECT_EQ(fixture.settings.qualityLevel, 0);
    // Order argument 3 becomes AnyFileRelation.
    EXPECT_EQ(fixture.settings.placingSettings.order, PlacingOrder::AnyFileRelation);
    EXPECT_EQ(fixture.settings.compareParams.rough.groupSpanSec, 3600);
    EXPECT_EQ(fixture.settings.toleranceBaseMs, 5);
}

TEST(SynchroEngine, ElapsedTimeText)
{
    // 3725 s = 3600 + 120 + 5, giving 1h 2m 5s. Once hours show, minutes and seconds show even
    // when zero, and under 60 s only seconds appear.
    const std::pair<int, const char*> cases[] = {
        {3725, "1h 2m 5s"}, {3600, "1h 0m 0s"}, {65, "1m 5s"}, {59, "59s"}, {0, "0s"}};
    for (const auto& [iSeconds, pText] : cases)
        EXPECT_EQ(SynchroEngine::formatElapsedTime(iSeconds), QString::fromLatin1(pText)) << iSeconds;
}

TEST(SynchroEngine, SyncLogNamesAreOnePathComponent)
{
    // Worked cases: "../../x" loses its leading ".." and its slashes become "_", giving "_.._x". A
    // name that is empty or made only of dots falls back to "sequence". Reserved characters and
    // the tab become "_". 300 characters are cut to 100.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("_.._x")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c")},
        {QString(), QStringLiteral("sequence")},
        {QStringLiteral("..h"), QStringLiteral("h")},
        {QStringLiteral("..."), QStringLiteral("sequence")},
        {QStringLiteral("a*b?c\"d<e>f|g\\h\ti"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {QString(300, QLatin1Char('n')), QString(100, QLatin1Char('n'))},
    };
    for (const auto& [sName, sExpected] : cases)
        EXPECT_EQ(syncLogName(sName), sExpected) << sName.toStdString();
}

TEST(SynchroEngine, SyncLogFolderStaysInsideTheXmlFolder)
{
    RunLog log;
    // With no XML log folder set, nothing is created and the sync folder stays empty.
    EXPECT_EQ(SynchroEngine::createSyncLogFolder(log, QStringLiteral("x")), QString());
    EXPECT_TRUE(log.syncLogFolder.isEmpty());

    const QString sXmlFolder = testenv::makeTempDir(QStringLiteral("xmllog")) + QLatin1Char('/');
    log.xmlLogFolder = sXmlFolder;
    // The name is cleaned as syncLogName does and followed by a "-" and a stamp, so the slashes
    // cannot leave the XML folder.
    const QString sStamped = SynchroEngine::createSyncLogFolder(log, QStringLiteral("../../evil/name"));
    ASSERT_FALSE(sStamped.isEmpty());
    EXPECT_TRUE(sStamped.startsWith(QStringLiteral("_.._evil_name-")));
    EXPECT_EQ(log.syncLogFolder, sXmlFolder + sStamped + QLatin1Char('/'));
    EXPECT_TRUE(log.synchLogFile.isOpen());
    // A log file named after the folder is opened inside it.
    EXPECT_TRUE(QFileInfo::exists(log.syncLogFolder + sStamped + QStringLiteral(".log")));
    // Exactly one directory appears under the XML folder.
    EXPECT_EQ(QDir(sXmlFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{sStamped});
    // The log file is closed before the RunLog goes out of scope.
    log.closeSynchLogFile();
}

TEST(SynchroEngine, LoadSequenceBuildsOnceAndRefusesWhatIsNoImportedSequence)
{
    EngineFixture fixture;
    const QString sMedia = fixture.folder;
    Sequence* pA = fixture.cameraAndRecorders({sMedia + "/cam.mp4"}, {sMedia + "/rec.wav"});
    Sequence* pB = fixture.addSequence(QStringLiteral("B"));
    fixture.addClip(fixture.addTrack(pB, TrackKind::Audio), fixture.link(sMedia + "/b.wav", false), ClipType::Audio);
    SynchroEngine& engine = *fixture.engine;

    // Index 2 does not exist yet, and a refused load leaves the current index at -1.
    EXPECT_FALSE(engine.loadSequence(2));
    EXPECT_EQ(engine.currentIndex(), -1);

    ASSERT_TRUE(engine.loadSequence(0));
    SynchroSequence* pResult = engine.currentSequence();
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->sourceSequence, pA);
    // The export target joined the project; its index is no sequence to load.
    ASSERT_EQ(fixture.project.sequenceCount(), 3u);
    // The export target is appended at index 2, and its sourceKey points back to A.
    EXPECT_EQ(pResult->exportSequence, fixture.project.sequenceAt(2));
    EXPECT_EQ(pResult->exportSequence->sourceKey(), pA);
    EXPECT_FALSE(engine.loadSequence(2));
    EXPECT_EQ(engine.currentIndex(), 0);
    // The export name follows the loaded source sequence: "Event" for A, and "B" for B below.
    EXPECT_EQ(fixture.settings.exportOptions.sequenceName, QStringLiteral("Event"));

    // Each result clip holds one reference on its source; caches are keyed back to the clips.
    EXPECT_EQ(pResult->trackCount(), 2u);
    pResult->forEachClip([&](const SynchroTrack*, const SynchroClip* pClip) {
        // A count of 2 is the source track's reference plus the result clip's.
        EXPECT_EQ(pClip->sourceClip->refCount(), 2);
        EXPECT_EQ(pResult->cacheToClip.value(pClip->synchroCache()), pClip);
    });
    // Exactly one cache entry per result clip.
    EXPECT_EQ(pResult->cacheToClip.size(), 2);

    const int iLogCount = pResult->userLog.count();
    // B has a single track, so it loads but is marked Impossible with its own message.
    ASSERT_TRUE(engine.loadSequence(1));
    EXPECT_EQ(fixture.settings.exportOptions.sequenceName, QStringLiteral("B"));
    EXPECT_EQ(lastLog(engine.currentSequence()), QStringLiteral("Loaded only 1 track. Synchronization is impossible"));
    EXPECT_EQ(engine.currentSequence()->status, SyncStatus::Impossible);
    ASSERT_TRUE(engine.loadSequence(0));
    EXPECT_EQ(engine.currentSequence(), pResult); // not rebuilt
    EXPECT_EQ(pResult->userLog.count(), iLogCount);
    EXPECT_EQ(fixture.settings.exportOptions.sequenceName, QStringLiteral("Event"));
    // Loading B appended its own export target, so the project now holds four sequences.
    EXPECT_EQ(fixture.project.sequenceCount(), 4u);
    // Going back to A points the former's progress at A's analysed amount again.
    EXPECT_EQ(fixture.engine->former()->progressTarget(), &pResult->analysedAmount);

    Clip* pSource = pResult->trackAtGlobal(0)->clips().front()->sourceClip;
    // An extra reference lets the count be read after the reset.
    pSource->addRef();
    engine.resetEngine();
    EXPECT_EQ(engine.currentIndex(), -1);
    // The result clips drop their references only once pending events have run, so the count is
    // checked after draining them.
    testmodel::drainEvents();
    EXPECT_EQ(pSource->refCount(), 2); // its track's and ours
    pSource->release();
}

// buildFromSequence cases: linked audio, empty tracks, duplicate clips, and a sequence with no
// clips.
TEST(SynchroEngine, BuildFromSequenceCases)
{
    EngineFixture fixture;
    const QString f = fixture.folder;

    // A camera clip linked to two audio clips: one clip, made from the first audio clip, on a camera track.
    Sequence* pCamera = fixture.addSequence(QStringLiteral("camera"));
    {
        MediaLink* pLink = fixture.link(f + "/c.mov", true);
        Clip* pVideo = fixture.addClip(fixture.addTrack(pCamera, TrackKind::Video), pLink, ClipType::Video);
        Clip* pLeft = fixture.addClip(fixture.addTrack(pCamera, TrackKind::Audio), pLink, ClipType::Audio);
        Clip* pRight = fixture.addClip(fixture.addTrack(pCamera, TrackKind::Audio), pLink, ClipType::Audio);
        pVideo->linkWith(pLeft);
        // The video clip is linked to both audio clips, and the result keeps only the first,
        // pLeft.
        pVideo->linkWith(pRight);
        fixture.addClip(fixture.addTrack(pCamera, TrackKind::Audio), fixture.link(f + "/r.wav", false),
                        ClipType::Audio);
        ASSERT_TRUE(fixture.engine->loadSequence(0));
        SynchroSequence* pResult = fixture.engine->currentSequence();
        ASSERT_EQ(pResult->trackCount(), 2u);
        EXPECT_EQ(pResult->trackAtGlobal(0)->clips().front()->sourceClip, pLeft);
        EXPECT_EQ(pResult->trackAtGlobal(0)->sourceType, SourceType::Camera);
        EXPECT_EQ(pResult->trackAtGlobal(1)->sourceType, SourceType::Recorder);
        EXPECT_EQ(pResult->trackAtGlobal(1)->id(), 1u); // the skipped audio tracks use no id
        EXPECT_EQ(pResult->status, SyncStatus::NotRun);
    }

    // Video tracks [empty, A], audio tracks [B (audio of a camera file, unlinked)], then duplicates.
    Sequence* pMixed = fixture.addSequence(QStringLiteral("mixed"));
    {
        // This empty video track produces no result track and takes no id, so the track holding A
        // gets id 0.
        fixture.addTrack(pMixed, TrackKind::Video);
        MediaLink* pA = fixture.link(f + "/a.mov", true);
        Clip* pFirst = fixture.addClip(fixture.addTrack(pMixed, TrackKind::Video), pA, ClipType::Video);
        Track* pSecondVideo = fixture.addTrack(pMixed, TrackKind::Video);
        // A twin of A at 20000 ms, linked to the first clip; the three unlinked twins follow at
        // 40000, 60000 and 80000 ms.
        Clip* pLinkedTwin = fixture.addClip(pSecondVideo, pA, ClipType::Video, 20000);
        pLinkedTwin->linkWith(pFirst);
        for (int i = 0; i < 3; ++i)
            fixture.addClip(pSecondVideo, pA, ClipType::Video, 40000 + i * 20000);
        fixture.addClip(fixture.addTrack(pMixed, TrackKind::Audio), fixture.link(f + "/b.mov", true),
                        ClipType::Audio);
        const int iIndex = fixture.project.indexOfSequence(pMixed);
        ASSERT_TRUE(fixture.engine->loadSequence(iIndex));
        SynchroSequence* pResult = fixture.engine->currentSequence();
        ASSERT_EQ(pResult->trackCount(), 2u);
        EXPECT_EQ(pResult->trackAtGlobal(0)->id(), 0u);
        EXPECT_EQ(pResult->trackAtGlobal(0)->ordinal, 0);
        EXPECT_EQ(pResult->trackAtGlobal(1)->id(), 1u);
        // B comes from a camera file, so its track counts as a camera even though it is an audio
        // track.
        EXPECT_EQ(pResult->trackAtGlobal(1)->sourceType, SourceType::Camera);
        EXPECT_EQ(pResult->trackAtGlobal(1)->ordinal, 1);
        // Three unlinked twins are dropped with a message each; the linked one silently.
        const QList<LogRecord> records = pResult->userLog.records();
        // Three duplicate messages and the summary line.
        ASSERT_EQ(records.size(), 4);
        EXPECT_TRUE(records[0].text.startsWith(QStringLiteral("The clip with path ")));
        EXPECT_TRUE(records[0].text.endsWith(QStringLiteral("a.mov is already in the sequence. Duplicate deleted.")));
        EXPECT_EQ(records[3].text, QStringLiteral("3 clip(s) not loaded as duplicates"));
        EXPECT_EQ(fixture.popups.last(), QStringLiteral("3 clip(s) not loaded as duplicates"));
    }

    Sequence* pEmpty = fixture.addSequence(QStringLiteral("empty"));
    // The only track is empty, so no result track is built and the sequence is Impossible.
    fixture.addTrack(pEmpty, TrackKind::Video);
    ASSERT_TRUE(fixture.engine->loadSequence(fixture.project.indexOfSequence(pEmpty)));
    EXPECT_EQ(lastLog(fixture.engine->currentSequence()), QStringLiteral("No clips loaded. Synchronization is impossible"));
    EXPECT_EQ(fixture.engine->currentSequence()->status, SyncStatus::Impossible);
    EXPECT_EQ(fixture.engine->currentSequence()->trackCount(), 0u);
}

TEST(SynchroEngine, RebuildReplacesTheResultAndClearsTheExportedFlag)
{
    EngineFixture fixture;
    fixture.cameraAndRecorders({fixture.folder + "/cam.mp4"}, {fixture.folder + "/rec.wav"});
    ASSERT_TRUE(fixture.engine->loadSequence(0));
    SynchroSequence* pResult = fixture.engine->currentSequence();
    // A finished, exported state is faked so the rebuild can be seen resetting it.
    pResult->exported = 1;
    pResult->status = SyncStatus::Finished;
    pResult->syncedClips = 1;
    EXPECT_TRUE(fixture.engine->anySequenceSynced());
    EXPECT_TRUE(fixture.engine->allSequencesDone());
    SynchroClip* pBefore = pResult->trackAtGlobal(0)->clips().front();
    // Holding the old clip keeps its address from being reused, so the inequality check below
    // means something.
    pBefore->addRef();
    fixture.engine->reloadCurrentSequence();
    EXPECT_EQ(pResult->trackCount(), 2u);
    // The same result sequence object now holds new clip objects.
    EXPECT_NE(pResult->trackAtGlobal(0)->clips().front(), pBefore);
    EXPECT_EQ(pResult->exported, 0);
    EXPECT_EQ(pResult->status, SyncStatus::NotRun);
    EXPECT_FALSE(fixture.engine->anySequenceSynced());
    EXPECT_FALSE(fixture.engine->allSequencesDone());
    // The map is refilled for the new clips rather than added to: still 2 entries.
    EXPECT_EQ(pResult->cacheToClip.size(), 2);
    pBefore->release();
}

TEST(SynchroEngine, GuardsWithoutACurrentSequence)
{
    EngineFixture fixture;
    // With no sequence loaded, the message still reaches the popups.
    fixture.engine->logAndPopup(QStringLiteral("only a popup"), true);
    EXPECT_EQ(fixture.popups, QStringList{QStringLiteral("only a popup")});
    // With nothing loaded these calls do nothing: startJob comes back canceled and no finished
    // notification is sent.
    fixture.engine->reloadCurrentSequence();
    fixture.engine->updateSequenceProgress();
    EXPECT_TRUE(fixture.engine->startJob().isCanceled());
    EXPECT_EQ(fixture.finishedCount, 0);
}
