/*
 * Exercises the result model through small sequences made by ResultModelBuilder: the sequence
 * counters, moves and inserts on tracks and clips with the signals they emit, the references
 * shared with the test timeline view, and the links set up when placement is recorded. Other tests
 * cover fingerprint caches, track naming, clips made from imported clips, and changes made on
 * another thread. SetUp registers the test sequence view before each test, so a build with
 * bWithView gets that view. The fixture's builder releases the sequence and its media when each
 * test ends.
 */
#include "result_model_builder.h"
#include "test_sequence_view.h"

#include "common/test_environment.h"
#include "engine/comparator_input.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/clip.h"
#include "model/constants.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace testmodel;

namespace {

class ResultModelTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestSequenceView(); }

    ResultModelBuilder builder;
};

TEST_F(ResultModelTest, EmptySequenceCountsNothingAndOneTrackIsUnsynchronizable)
{
    SynchroSequence* pSeq = builder.build({});
    EXPECT_EQ(pSeq->countTracksOfType(SourceType::Camera), 0);
    EXPECT_EQ(pSeq->clipsTotal(), 0);
    EXPECT_EQ(pSeq->settings.name, QStringLiteral("SynchroSequence"));
    EXPECT_EQ(pSeq->settings.duration, 10000);
    // With no tracks at all, resetting the counters leaves the job Impossible.
    pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
    EXPECT_EQ(pSeq->status, SyncStatus::Impossible);

    // One camera track alone is also Impossible after a reset, even from Finished; its two clips
    // give 1000 + 500 = 1500 ms in all.
    pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}, {1000, 500}}}});
    pSeq->status = SyncStatus::Finished;
    pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
    EXPECT_EQ(pSeq->status, SyncStatus::Impossible);
    EXPECT_EQ(pSeq->clipCount, 2u);
    EXPECT_EQ(pSeq->clipsForMatching, 2u);
    EXPECT_EQ(pSeq->totalDuration, 1500u);
}

TEST_F(ResultModelTest, ResetCountersCapsTheAnalysedAmountAndClearsTheLogOnRequest)
{
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 1000}}}, {1, SourceType::Recorder, {{0, 500}}}});
    // Fingerprints formed over more than the clips cover.
    auto* pCache = new SynchroCache(builder.clip(0, 0)->mediaLink);
    // The record reaches 500 while the camera clip lasts 1000 ms; the analysed amount still ends
    // at the clips' total of 1000 + 500 = 1500.
    FingerprintRecord record;
    record.to = 500;
    record.words.assign(500, 1u);
    pCache->records().push_back(record);
    pSeq->userLog.add(QStringLiteral("old"), lcSynch());
    // Counting cleared shows Keep emits nothing and Clear emits exactly once.
    QSignalSpy cleared(&pSeq->userLog, &UserLog::cleared);

    pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
    EXPECT_EQ(pSeq->status, SyncStatus::NotRun);
    EXPECT_EQ(pSeq->totalDuration, 1500u);
    EXPECT_EQ(pSeq->analysedAmount.load(), 1500);
    EXPECT_EQ(cleared.count(), 0);
    pSeq->resetCounters(SynchroSequence::UserLogReset::Clear);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(pSeq->userLog.count(), 0);
}

TEST_F(ResultModelTest, RemovingClipsKeepsCountersCurrentAndNeverBelowZero)
{
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 1000}, {2000, 1000}}}, {1, SourceType::Recorder, {{0, 700}}}});
    pSeq->resetCounters(SynchroSequence::UserLogReset::Keep);
    SynchroTrack* pCam = pSeq->trackAtGlobal(0);
    // With this clip Synced and syncedClips at 1, removing it must take the synced counter back to
    // 0.
    SynchroClip* pSynced = pCam->clips()[0];
    pSynced->state = ClipState::Synced;
    pSeq->syncedClips = 1;
    pCam->clips()[1]->state = ClipState::OutOfMatching | ClipState::Blocked;
    QSignalSpy removed(pSynced, &SynchroClip::removed);

    pCam->removeClipAt(0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(pCam->clipCount(), 1);
    // The total was 1000 + 1000 + 700 = 2700 ms and three clips; removing the first 1000 ms clip
    // leaves 1700 ms and two clips.
    EXPECT_EQ(pSeq->clipCount, 2u);
    EXPECT_EQ(pSeq->syncedClips, 0u);
    EXPECT_EQ(pSeq->clipsForMatching, 2u);
    EXPECT_EQ(pSeq->totalDuration, 1700u);

    // Counters out of step with the tracks stop at 0 instead of wrapping.
    pSeq->totalDuration = 100;
    pSeq->clipCount = 0;
    pSeq->clipsForMatching = 0;
    // Removing the last 1000 ms and 700 ms clips from a total of 100 would go below zero; every
    // counter stops at 0.
    pCam->removeClipAt(0);
    pSeq->trackAtGlobal(1)->removeClipAt(0);
    EXPECT_EQ(pSeq->totalDuration, 0u);
    EXPECT_EQ(pSeq->clipCount, 0u);
    EXPECT_EQ(pSeq->clipsForMatching, 0u);
}

TEST_F(ResultModelTest, TrackMovesReportEveryChangeAndOnlyModeSixRefuses)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}, {2000, 1000}}}});
    SynchroTrack* pTrack = pSeq->trackAtGlobal(0);
    QSignalSpy added(pTrack, &SynchroTrack::clipAdded);
    // A receiver: the track takes a reference for it, which the test then owns.
    QObject::connect(pTrack, &SynchroTrack::clipAdded, pTrack, [](SynchroClip* pClip) { pClip->release(); });

    SynchroClip* pFirst = builder.clip(0, 0);
    QSignalSpy changed(pFirst, &SynchroClip::changed);
    // A start of 1500 would run to 2500, over the second clip at 2000..3000, so Refuse rejects the
    // move and nothing is emitted; a start of 500 ends at 1500, clear of it.
    EXPECT_TRUE(pTrack->shiftClipAt(static_cast<uint32_t>(pFirst->index), 1500, InsertMode::Refuse, -1).refused());
    EXPECT_EQ(pFirst->start, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(pTrack->shiftClipAt(static_cast<uint32_t>(pFirst->index), 500, InsertMode::Refuse, -1).placed());
    EXPECT_EQ(pFirst->start, 500);
    EXPECT_EQ(changed.count(), 1);

    // Mode 2 answers -1 when it appends; the clip is still placed and announced.
    SynchroClip* pNew = builder.newClip(QStringLiteral("new.mov"), 600, 400);
    EXPECT_EQ(pTrack->insertClipShifted(pNew, 0, InsertMode::Append).outcome, InsertOutcome::PlacedByRule);
    EXPECT_EQ(pNew->track, pTrack);
    // 600..1000 overlaps the first clip, now at 500..1500, so Append puts the clip after the last
    // clip, which ends at 3000.
    EXPECT_EQ(pNew->start, 3000);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<SynchroClip*>(), pNew);
    EXPECT_EQ(pNew->refCount(), 1);

    SynchroClip* pRefused = builder.newClip(QStringLiteral("refused.mov"), 600, 400);
    // The same overlap under Refuse leaves the clip off every track and unannounced, so the test
    // still owns it and must release it.
    EXPECT_TRUE(pTrack->insertClipShifted(pRefused, 0, InsertMode::Refuse).refused());
    EXPECT_EQ(pRefused->track, nullptr);
    EXPECT_EQ(added.count(), 1);
    pRefused->release();
}

TEST_F(ResultModelTest, ClipMovesFollowThePendingRepaintRule)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}}}, {1, SourceType::Recorder, {}}}, true);
    SynchroClip* pClip = builder.clip(0, 0);
    ASSERT_TRUE(pClip->viewAttached.load());
    QSignalSpy changed(pClip, &SynchroClip::changed);

    // The widget has taken the last change: the track and the clip both report.
    ASSERT_TRUE(pClip->changeTaken.load());
    pClip->moveBy(100, InsertMode::Refuse);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(pClip->changeTaken.load());
    // The widget has not taken it yet: only the track reports.
    pClip->setPosition(300, InsertMode::Refuse);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(pClip->start, 300);
    // Delivering the queued change lets the widget take it, which sets changeTaken again.
    drainEvents();
    EXPECT_TRUE(pClip->changeTaken.load());

    // Off a track: the start never goes below 0 and only the rule emits.
    SynchroClip* pLoose = builder.newClip(QStringLiteral("loose.mov"), 200, 100);
    EXPECT_TRUE(pLoose->moveBy(-500, InsertMode::Refuse).placed());
    EXPECT_EQ(pLoose->start, 0);
    pLoose->release();
    // Two tracks were built, one of them empty, and the view has a row for each.
    EXPECT_EQ(testViewOf(pSeq)->trackRowCount(), 2);
}

TEST_F(ResultModelTest, TheViewOwnsTheReferencesHandedOverAndReleasesThemWhenItDies)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}}}, {1, SourceType::Recorder, {}}}, true);
    SynchroTrack* pTrack = pSeq->trackAtGlobal(0);
    SynchroClip* pClip = builder.clip(0, 0);
    // With a view every count is 2: one reference for the model and one handed over to the view.
    EXPECT_EQ(pTrack->refCount(), 2);
    EXPECT_EQ(pClip->refCount(), 2);
    TestTrackRow* pRow = testViewOf(pSeq)->rowOf(pTrack);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->clipWidgetCount(), 1);

    // A removed clip loses its widget, and with it the last reference.
    QPointer<TestClipWidget> pWidget = pRow->widgetOf(pClip);
    ASSERT_FALSE(pWidget.isNull());
    pTrack->removeClipAt(0);
    EXPECT_EQ(pClip->refCount(), 1);
    drainEvents();
    // The widget goes through a deferred deletion, so it is only gone after the posted events have
    // run.
    EXPECT_TRUE(pWidget.isNull());

    // removeEmptyTracks announces both empty tracks (last first) before removing them.
    QList<SynchroTrack*> closed;
    // The check inside the slot shows that both tracks are still in the sequence while each one is
    // announced.
    QObject::connect(pSeq, &SynchroSequence::closeTrackUi, pSeq, [&closed, pSeq](SynchroTrack* p) {
        closed.append(p);
        EXPECT_EQ(pSeq->trackCount(), 2u);
    });
    SynchroTrack* pRecorder = pSeq->trackAtGlobal(1);
    pSeq->removeEmptyTracks();
    EXPECT_EQ(closed, (QList<SynchroTrack*>{pRecorder, pTrack}));
    EXPECT_EQ(pSeq->trackCount(), 0u);
    drainEvents();
    EXPECT_EQ(testViewOf(pSeq)->trackRowCount(), 0);
}

TEST_F(ResultModelTest, SyncPartnersAddTheirOverlapOnce)
{
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 1000}}}, {5, SourceType::Recorder, {{500, 2000}, {1800, 100}}}});
    Q_UNUSED(pSeq)
    SynchroClip* pCam = builder.clip(0, 0);
    // The camera clip at 0..1000 and the recorder clip at 500..2500 overlap for 500 ms, half the
    // camera clip, hence 0.5; adding the same partner again leaves the share unchanged.
    float* pShare = pCam->addSyncPartner(builder.clip(1, 0));
    ASSERT_NE(pShare, nullptr);
    EXPECT_FLOAT_EQ(*pShare, 0.5f);
    EXPECT_FLOAT_EQ(*pCam->addSyncPartner(builder.clip(1, 0)), 0.5f);
    // A partner that does not overlap adds nothing.
    EXPECT_FLOAT_EQ(*pCam->addSyncPartner(builder.clip(1, 1)), 0.5f);
    EXPECT_EQ(pCam->syncPartners.size(), 2);
    pCam->clearSyncPartners();
    EXPECT_TRUE(pCam->syncPartners.isEmpty());
    EXPECT_TRUE(pCam->overlapShares.isEmpty());
}

TEST_F(ResultModelTest, OrderRelationTable)
{
    builder.build({{0, SourceType::Camera, {{0, 100}, {100, 100}, {200, 100}, {300, 100}}}});
    PlacedGroupSet& placed = builder.sequence()->trackAtGlobal(0)->placedGroups;
    // The first three clips form one placed group and the fourth forms its own; recordPlacement
    // then fills in previous, next and the placed group and track of each clip.
    const uint32_t uFirst = placed.createGroupWith(builder.clip(0, 0));
    for (int i = 1; i < 3; ++i)
        placed.groupAt(uFirst)->addItem(builder.clip(0, i));
    placed.createGroupWith(builder.clip(0, 3));
    builder.sequence()->recordPlacement();

    SynchroClip* c[4] = {builder.clip(0, 0), builder.clip(0, 1), builder.clip(0, 2), builder.clip(0, 3)};
    EXPECT_EQ(c[1]->previous, c[0]);
    EXPECT_EQ(c[1]->next, c[2]);
    EXPECT_EQ(c[3]->next, nullptr);
    EXPECT_EQ(c[2]->placedGroup, placed.groupAt(uFirst));
    EXPECT_EQ(c[3]->placedTrack, builder.sequence()->trackAtGlobal(0));
    struct Case {
        int iA, iB;
        FileRelation relation;
    };
    // Neighbours within a group are Directly before or after, farther members of the same group
    // are InSeries, and clips of different groups are Unrelated.
    for (const Case& k : std::vector<Case>{{0, 0, FileRelation::Same},
                                           {0, 1, FileRelation::DirectlyBefore},
                                           {1, 0, FileRelation::DirectlyAfter},
                                           {0, 2, FileRelation::BeforeInSeries},
                                           {2, 0, FileRelation::AfterInSeries},
                                           {2, 3, FileRelation::BeforeUnrelated},
                                           {3, 1, FileRelation::AfterUnrelated}})
        EXPECT_EQ(c[k.iA]->orderRelation(c[k.iB]), k.relation) << k.iA << " vs " << k.iB;
}

TEST_F(ResultModelTest, FingerprintCachesAreMadeOncePerLinkAndLoadedFromTheirFiles)
{
    const QString sRoot = testenv::makeTempDir(QStringLiteral("dat-root")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(sRoot + QStringLiteral("dat")));
    const QString sSavedRoot = synchroCacheRoot.path();
    // Caches are read and written under a temporary root holding a dat folder; the saved root is
    // put back at the end.
    synchroCacheRoot = sRoot;

    // Two clips of one link and one of another; the media must exist on disk.
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000, 0, "a.wav"}, {2000, 1000, 0, "a.wav"}}},
                                           {1, SourceType::Recorder, {{0, 1000, 0, "b.wav"}}}});
    for (SynchroTrack* pTrack : pSeq->allTracks) {
        for (SynchroClip* pClip : pTrack->clips()) {
            QFile media(pClip->mediaLink->file()->fileInfo().absoluteFilePath());
            ASSERT_TRUE(media.open(QIODevice::WriteOnly));
            // One byte is written, so each clip's media file exists on disk.
            media.write("x");
        }
    }
    pSeq->createSynchroCaches();
    SynchroCache* pShared = builder.clip(0, 0)->synchroCache();
    ASSERT_NE(pShared, nullptr);
    EXPECT_EQ(builder.clip(0, 1)->synchroCache(), pShared);
    // The files a.wav and b.wav give two links and therefore two caches; the second call makes no
    // new cache.
    EXPECT_EQ(pSeq->cacheToClip.size(), 2);
    pSeq->createSynchroCaches();
    EXPECT_EQ(builder.clip(0, 0)->synchroCache(), pShared);

    FingerprintRecord record;
    record.to = 50;
    record.words.assign(50, 7u);
    pShared->records().push_back(record);
    pShared->insertSilentRange({100, 200});
    ASSERT_TRUE(pShared->save());
    // Clearing empties the records in memory only; loading reads back the record saved for a.wav,
    // and b.wav had nothing saved.
    pSeq->clearSynchroCaches();
    EXPECT_TRUE(pShared->records().empty());

    pSeq->loadSynchroCaches();
    ASSERT_EQ(pShared->records().size(), 1u);
    EXPECT_EQ(pShared->records().front().words, std::vector<quint32>(50, 7u));
    EXPECT_TRUE(builder.clip(1, 0)->synchroCache()->records().empty());
    // Both clips of a.wav count the shared cache, so the total is twice its formed duration.
    EXPECT_EQ(pSeq->formedDurationTotal(), 2 * pShared->formedDuration());
    const ComparatorClip input = comparatorInput(builder.clip(0, 1));
    EXPECT_EQ(input.pCache, pShared);
    // The second a.wav clip starts at 2000, its used range ends at its duration of 1000, and the
    // frame rate comes from the builder's 25 fps.
    EXPECT_EQ(input.startMs, 2000);
    EXPECT_EQ(input.usedRange().end, 1000);
    EXPECT_DOUBLE_EQ(input.frameRate, 25.0);
    // Audible: 100 ms of silence in a link of an hour.
    EXPECT_TRUE(builder.clip(0, 0)->hasAudibleAudio());
    builder.clip(0, 0)->mediaLink->info.hasAudio = 0;
    // With hasAudio cleared, the same clip counts as not audible whatever its silent ranges are.
    EXPECT_FALSE(builder.clip(0, 0)->hasAudibleAudio());
    synchroCacheRoot = sSavedRoot;
}

TEST_F(ResultModelTest, TrackNames)
{
    // Common tracks are named "#" with the ordinal plus one, cameras and recorders "CAM" or "REC"
    // with the ordinal plus one; the unknown type 7 gives an empty name.
    EXPECT_EQ(trackNameByKind(SourceType::Common, 0), QStringLiteral("#1"));
    EXPECT_EQ(trackNameByKind(SourceType::Camera, 2), QStringLiteral("CAM3"));
    EXPECT_EQ(trackNameByKind(SourceType::Recorder, 9), QStringLiteral("REC10"));
    EXPECT_EQ(trackNameByKind(7, 0), QString());
}

TEST_F(ResultModelTest, ClipFromAnImportedClipTakesItsTimingButNotItsInOffset)
{
    Clip* pSource = Clip::create(ClipType::Audio);
    pSource->mediaLink = builder.linkFor(QStringLiteral("Take.01.wav"));
    pSource->start = -300;
    pSource->inOffset = 700;
    pSource->fullDuration = 5000;
    pSource->duration = 8000;
    // The source starts at -300 with an in offset of 700 and a duration of 8000 over a full
    // duration of 5000. The new clip starts at 0, drops the in offset, caps its duration at 5000
    // and names itself without the last extension.
    auto* pClip = new SynchroClip(pSource);
    EXPECT_EQ(pClip->start, 0);
    EXPECT_EQ(pClip->inOffset, 0);
    EXPECT_EQ(pClip->fullDuration, 5000);
    EXPECT_EQ(pClip->duration, 5000);
    EXPECT_EQ(pClip->name, QStringLiteral("Take.01"));
    EXPECT_EQ(pClip->sourceClip, pSource);
    pClip->release(); // releases the source as well: the sanitizer reports a leak otherwise
}

TEST_F(ResultModelTest, ChangesMadeOnAPoolThreadReachTheViewQueuedAndInOrder)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {}}, {1, SourceType::Recorder, {}}}, true);
    QList<QString> events;
    for (SynchroTrack* pTrack : pSeq->allTracks) {
        QObject::connect(pTrack, &SynchroTrack::clipAdded, pSeq, [&events](SynchroClip* p) {
            events.append(QStringLiteral("added %1/%2").arg(p->track->globalIndex).arg(p->start));
        });
    }
    SynchroClip* pMoved = nullptr;
    // The worker inserts three clips into each track, moves the first recorder clip by 100 and
    // writes a log line, all before any event reaches this thread.
    QThread* pWorker = QThread::create([&] {
        for (SynchroTrack* pTrack : pSeq->allTracks) {
            for (int i = 0; i < 3; ++i) {
                auto* pClip = new SynchroClip();
                pClip->start = i * 1000;
                pClip->duration = 500;
                pTrack->insertClipShifted(pClip, 0, InsertMode::Refuse);
            }
        }
        pMoved = pSeq->trackAtGlobal(1)->clips()[0];
        QObject::connect(pMoved, &SynchroClip::changed, pSeq, [&events] { events.append(QStringLiteral("changed")); });
        pMoved->moveBy(100, InsertMode::Refuse);
        pSeq->userLog.add(QStringLiteral("built"), lcSynch());
    });
    pWorker->start();
    pWorker->wait();
    delete pWorker;

    // Objects made on the pool thread live on the GUI thread; nothing was delivered yet.
    EXPECT_EQ(pMoved->thread(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(events.isEmpty());
    drainEvents();
    // Queued signals arrive in the order they were posted; the first recorder clip shows 100
    // because its start is read at delivery, after the move.
    EXPECT_EQ(events, (QList<QString>{"added 0/0", "added 0/1000", "added 0/2000", "added 1/100", "added 1/1000",
                                      "added 1/2000", "changed"}));
    for (SynchroTrack* pTrack : pSeq->allTracks) {
        EXPECT_EQ(testViewOf(pSeq)->rowOf(pTrack)->clipWidgetCount(), 3);
        // Each clip holds one reference for the model and one for its widget.
        EXPECT_EQ(pTrack->clips()[2]->refCount(), 2);
    }
    // The clip widget has taken the change.
    EXPECT_TRUE(pMoved->changeTaken.load());
}

} // namespace
