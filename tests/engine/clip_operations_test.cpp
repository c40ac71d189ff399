/*
 * Tests the editing operations of the result model: clamping durations and in offsets to the
 * media, extending, finding or creating free tracks, moving clips to overflow tracks along with
 * their placed groups, placing clips by a neighbour, rounding starts to frames, splitting, and
 * searching for the earliest start. Each test builds its sequence through ResultModelBuilder,
 * changes clips directly or through the operation under test, and then checks starts, durations,
 * tracks, group membership and emitted signals. The final test runs placeClipOnTrack on the
 * imported model's Track and Clip types instead of the synchro types.
 */
#include "result_model_builder.h"

#include "engine/place_clip_on_track.h"
#include "engine/result_model_ops.h"
#include "model/clip.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace testmodel;

namespace {

class ClipOperationsTest : public ::testing::Test {
protected:
    ResultModelBuilder builder;
};

TEST_F(ClipOperationsTest, SetDurationKeepsAtLeastOneFrameOrOneMillisecond)
{
    struct Case {
        double dRequest;
        double dLinkRate; // the rate off a track comes from the media link
        int32_t iStored;
    };
    // Each case is a request, a link rate and the stored result. At 25 fps one frame is 40 ms, so
    // 10 and 39.2 both become 40. With no rate the one-millisecond floor leaves 10 unchanged. A
    // request of 2500 is cut to fullDuration 2000 because inOffset is 0.
    for (const Case& c : std::vector<Case>{{10, 25.0, 40}, {10, 0.0, 10}, {39.2, 25.0, 40}, {2500, 25.0, 2000}}) {
        SynchroClip* pClip = builder.newClip(QStringLiteral("rate%1.mov").arg(c.dLinkRate), 0, 1000);
        VideoFormat format;
        format.frameRate = c.dLinkRate;
        // A rate of 0 stands for a link with no video format, so no frame length is known.
        pClip->mediaLink->info.videoFormat = c.dLinkRate > 0 ? internVideoFormat(format) : nullptr;
        pClip->fullDuration = 2000;
        EXPECT_EQ(pClip->setDuration(c.dRequest, InsertMode::FitGap), c.iStored) << c.dRequest;
        EXPECT_EQ(pClip->duration, c.iStored);
        pClip->release();
    }

    // On a 25 fps track: a request below one frame is raised to it; shortening
    // keeps the order table sorted.
    builder.build({{0, SourceType::Camera, {{0, 1000}, {0, 500}}}});
    SynchroTrack* pTrack = builder.sequence()->trackAtGlobal(0);
    SynchroClip* pLong = builder.clip(0, 1);
    ASSERT_EQ(pLong->duration, 1000);
    // Requesting 0 on the 25 fps track gives one frame, 40 ms.
    EXPECT_EQ(pLong->setDurationNotify(0, InsertMode::FitGap), 40);
    EXPECT_EQ(pLong->duration, 40);
    // Both clips start at 0, and after shortening, the test expects the order table to put this
    // clip ahead of the 500 ms one.
    EXPECT_EQ(pTrack->orderedClip(0), pLong);
    EXPECT_EQ(pTrack->orderPositionOf(pLong), 0);
}

TEST_F(ClipOperationsTest, SetFullDurationPullsDurationAndInOffsetBackIntoRange)
{
    SynchroClip* pClip = builder.newClip(QStringLiteral("full.mov"), 0, 3000);
    pClip->inOffset = 4000;
    // 2000.2 is rounded up to 2001. The 3000 ms duration is cut to fit, and the offset of 4000,
    // which lies past the media, falls to 0.
    EXPECT_EQ(pClip->setFullDuration(2000.2), 2001);
    EXPECT_EQ(pClip->duration, 2001);
    EXPECT_EQ(pClip->inOffset, 0);
    pClip->duration = 500;
    pClip->inOffset = -20;
    // A negative in offset is raised to 0.
    pClip->setFullDuration(1000);
    EXPECT_EQ(pClip->inOffset, 0);
    pClip->inOffset = 900;
    // With duration 500 in media of 1000, the offset can be at most 500, so 900 is pulled back to
    // 500.
    pClip->setFullDuration(1000);
    EXPECT_EQ(pClip->inOffset, 500);
    pClip->release();
}

TEST_F(ClipOperationsTest, ExtendingNeverRunsPastTheMedia)
{
    builder.build({{0, SourceType::Camera, {{0, 1000}}}});
    SynchroClip* pClip = builder.clip(0, 0);
    pClip->fullDuration = 3000;
    pClip->inOffset = 1500;
    // Media of 3000 minus offset 1500 minus duration 1000 leaves 500 ms, so a request of 5000
    // grows the clip by only 500, and the call returns that amount.
    EXPECT_EQ(pClip->track->extendClipAt(static_cast<uint32_t>(pClip->index), 5000, InsertMode::FitGap), 500);
    EXPECT_EQ(pClip->duration, 1500);
    EXPECT_LE(pClip->inOffset + pClip->duration, pClip->fullDuration);
}

TEST_F(ClipOperationsTest, FreeTrackSearchSkipsTheFirstTrackUnlessAskedAndGrowsOverflowTracks)
{
    // Two recorder tracks share id 4, and a camera track has id 7. The search stays among tracks
    // of the caller's id.
    SynchroSequence* pSeq = builder.build({{4, SourceType::Recorder, {{0, 1000}}},
                                           {4, SourceType::Recorder, {{5000, 1000}}},
                                           {7, SourceType::Camera, {{0, 1000}}}});
    // Set on the first id-4 track so the test can check below that a created track copies it.
    pSeq->trackAtGlobal(0)->ordinal = 3;
    SynchroTrack* pMain = pSeq->trackAtGlobal(0);
    SynchroTrack* pSecond = pSeq->trackAtGlobal(1);

    // [2000, 3000) is free on both; from the second, never the first.
    EXPECT_EQ(pSecond->findOrCreateFreeTrack(2000, 3000, FreeTrackSearch::FromFirst), pMain);
    EXPECT_EQ(pMain->findOrCreateFreeTrack(2000, 3000, FreeTrackSearch::FromSecond), pSecond);
    // A clip ending exactly at the start does not block.
    EXPECT_EQ(pMain->findOrCreateFreeTrack(1000, 2000, FreeTrackSearch::FromSecond), pSecond);

    QSignalSpy addedTrack(pSeq, &SynchroSequence::addTrackUi);
    // The span [500, 1500) overlaps the first track's clip at [0, 1000), so a new track is
    // expected here instead of an existing one.
    SynchroTrack* pNew = pSecond->findOrCreateFreeTrack(500, 1500, FreeTrackSearch::FromSecond);
    EXPECT_NE(pNew, pMain);
    EXPECT_NE(pNew, pSecond);
    EXPECT_EQ(pNew->id(), 4u);
    // kindIndex 2 and globalIndex 3 put the new track after the two existing id-4 tracks and after
    // all three tracks in the sequence.
    EXPECT_EQ(pNew->kindIndex, 2);
    EXPECT_EQ(pNew->globalIndex, 3);
    EXPECT_EQ(pNew->sourceType, SourceType::Recorder);
    EXPECT_EQ(pNew->ordinal, 3);
    // The new track counts toward id 4 but holds no clip, so the id still counts 2 clips. An id
    // with no tracks counts 0.
    EXPECT_EQ(pSeq->clipCountOfKind(4), 2u);
    EXPECT_EQ(pSeq->clipCountOfKind(9), 0u);
}

TEST_F(ClipOperationsTest, MoveToFreeTrackCarriesTheClipIntoANewPlacedGroupOfItsUnion)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}, {500, 1000}}}});
    SynchroTrack* pMain = pSeq->trackAtGlobal(0);
    SynchroClip* pFirst = builder.clip(0, 0);
    SynchroClip* pOverlapping = builder.clip(0, 1);
    const uint32_t uPlaced = pMain->placedGroups.createGroupWith(pFirst);
    pMain->placedGroups.groupAt(uPlaced)->addItem(pOverlapping);
    const uint32_t uUnion = pSeq->unions.createGroupWith(pMain->placedGroups.groupAt(uPlaced));

    // The clip at [500, 1500) overlaps its neighbour at [0, 1000). kCurrentStart keeps it at 500
    // on the overflow track. NewInSameUnion removes it from its old placed group and gives it a
    // new placed group on the overflow track, which joins the old group's union.
    EXPECT_GE(pOverlapping->moveToFreeTrack(SynchroClip::kCurrentStart, PlacedGroupChange::NewInSameUnion,
                                            FreeTrackSearch::FromSecond),
              0);
    SynchroTrack* pOverflow = pOverlapping->track;
    ASSERT_NE(pOverflow, pMain);
    EXPECT_EQ(pOverflow->id(), 0u);
    EXPECT_EQ(pOverlapping->start, 500);
    EXPECT_EQ(pMain->placedGroups.groupAt(uPlaced)->items(), std::vector<SynchroClip*>{pFirst});
    PlacedGroup* pNewGroup = static_cast<PlacedGroup*>(pOverlapping->groupOfSet(kPlacedGroupSetId));
    ASSERT_NE(pNewGroup, nullptr);
    EXPECT_EQ(pOverflow->placedGroups.groupIndexOf(pOverlapping), 0u);
    EXPECT_EQ(pSeq->unions.groupIndexOf(pNewGroup), uUnion);

    // Without a placed group the clip just moves.
    SynchroClip* pLone = builder.newClip(QStringLiteral("lone.mov"), 200, 100);
    // This clip at [200, 300) also overlaps the first clip. It belongs to no placed group, so only
    // its track changes. The overflow track is free there and gets reused.
    pMain->insertClipShifted(pLone, 0, InsertMode::Unchecked);
    EXPECT_GE(pLone->moveToFreeTrack(SynchroClip::kCurrentStart, PlacedGroupChange::NewInSameUnion,
                                     FreeTrackSearch::FromFirst),
              0);
    EXPECT_EQ(pLone->track, pOverflow);
    EXPECT_EQ(pLone->groupOfSet(kPlacedGroupSetId), nullptr);
}

TEST_F(ClipOperationsTest, PlaceByNeighbourKeepsThePlacedDistanceAndMarksTheAnchor)
{
    struct Case {
        NeighbourSide eSide;
        uint16_t uNeighbourState;
        uint16_t uExpectedBit;
        int32_t iExpectedStart;
    };
    // Placed: previous at 1000, the clip at 3000 (distance 2000), next at 6000.
    // Now: previous at 4000 and next at 4500.
    const std::vector<Case> cases = {
        {NeighbourSide::AfterPrevious, ClipState::Synced, ClipState::AnchoredToSynced, 6000},
        {NeighbourSide::AfterPrevious, 0, ClipState::PlacedByNeighbour, 6000},
        {NeighbourSide::AfterPrevious, ClipState::AnchoredToSynced, ClipState::AnchoredToSynced, 6000},
        {NeighbourSide::BeforeNext, 0, ClipState::PlacedByNeighbour, 1500},
    };
    // The placed distance is taken from placedStart. After the previous clip: 4000 + (3000 - 1000)
    // = 6000. Before the next clip: 4500 - (6000 - 3000) = 1500. A neighbour that is Synced or
    // AnchoredToSynced gives AnchoredToSynced; a neighbour with no state bits gives
    // PlacedByNeighbour.
    for (const Case& c : cases) {
        SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{4000, 500, 1000}, {4500, 500, 6000}}},
                                               {1, SourceType::Recorder, {{0, 100, 3000}}}});
        SynchroClip* pPrevious = builder.clip(0, 0);
        SynchroClip* pNext = builder.clip(0, 1);
        SynchroClip* pClip = builder.clip(1, 0);
        pClip->previous = pPrevious;
        pClip->next = pNext;
        (c.eSide == NeighbourSide::AfterPrevious ? pPrevious : pNext)->state = c.uNeighbourState;
        QSignalSpy state(pClip, &SynchroClip::stateUpdated);
        pClip->placeByNeighbour(c.eSide);
        EXPECT_EQ(pClip->state, c.uExpectedBit);
        EXPECT_EQ(pClip->neighbourSide, c.eSide);
        EXPECT_EQ(pClip->start, c.iExpectedStart);
        ASSERT_EQ(state.count(), 1);
        // stateUpdated fires exactly once per placement, and its argument is false.
        EXPECT_FALSE(state[0][0].toBool());
        Q_UNUSED(pSeq)
    }
}

TEST_F(ClipOperationsTest, PlaceByNeighbourStepsOffAnAudibleNeighbourAndPushesContentRight)
{
    // The placed distance puts the clip 200 ms into its previous neighbour.
    builder.build({{0, SourceType::Camera, {{1000, 1000, 1000}}}, {1, SourceType::Recorder, {{0, 300, 1800}}}});
    SynchroClip* pPrevious = builder.clip(0, 0);
    SynchroClip* pClip = builder.clip(1, 0);
    pClip->previous = pPrevious;
    pClip->placeByNeighbour(NeighbourSide::AfterPrevious);
    // The placed distance is 1800 - 1000 = 800, which would put the clip at 1800, 200 ms inside
    // the audible previous clip, so it steps to that clip's end at 2000.
    EXPECT_EQ(pClip->start, 2000);

    // Before a next neighbour at 100 the clip would start at -200: everything moves right.
    builder.build({{0, SourceType::Camera, {{100, 1000, 1000}}}, {1, SourceType::Recorder, {{5000, 300, 700}}}});
    SynchroClip* pNext = builder.clip(0, 0);
    pClip = builder.clip(1, 0);
    pClip->next = pNext;
    pClip->inMultiClipGroup = 1;
    pClip->mediaLink->info.hasAudio = 0; // not audible: the overlap may stay
    pClip->placeByNeighbour(NeighbourSide::BeforeNext);
    EXPECT_EQ(pClip->start, 0);
    // The next clip moves right by the same 200 ms, from 100 to 300, so the 300 ms clip ending at
    // 300 stays just before it.
    EXPECT_EQ(pNext->start, 300);
}

TEST_F(ClipOperationsTest, PlaceByNeighbourFallsBackToAFreeTrackOfItsId)
{
    // The target [2000, 2300) is taken on the clip's own track by another clip.
    SynchroSequence* pSeq = builder.build(
        {{0, SourceType::Camera, {{1000, 1000, 1000}}}, {1, SourceType::Recorder, {{0, 300, 2000}, {2100, 500, 0}}}});
    SynchroClip* pClip = builder.clip(1, 0);
    pClip->previous = builder.clip(0, 0);
    // The target [2000, 2300) overlaps the clip at [2100, 2600) on the recorder track.
    pClip->placeByNeighbour(NeighbourSide::AfterPrevious);
    EXPECT_EQ(pClip->start, 2000);
    ASSERT_NE(pClip->track, pSeq->trackAtGlobal(1));
    EXPECT_EQ(pClip->track->id(), 1u);
    EXPECT_EQ(pClip->track->sourceType, SourceType::Recorder);
    // The clip lands on a third track with the same id and source type.
    EXPECT_EQ(pSeq->trackCount(), 3u);
}

TEST_F(ClipOperationsTest, RoundingMovesEveryClipAndItsPartnersOnce)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{1013, 500}}},
                                           {1, SourceType::Recorder, {{3007, 500}}},
                                           {2, SourceType::Recorder, {{6000, 500}}}});
    SynchroClip* pA = builder.clip(0, 0);
    SynchroClip* pB = builder.clip(1, 0);
    SynchroClip* pC = builder.clip(2, 0);
    const uint32_t uGroup = pSeq->syncGroups.createGroupWith(pA);
    pSeq->syncGroups.groupAt(uGroup)->addItem(pB);
    // Partners that list each other, and a partner outside the group.
    pA->addSyncPartner(pB);
    pB->addSyncPartner(pA);
    pB->addSyncPartner(pC);

    roundPositionsToFrames(pSeq);
    // a: 1013 -> frame 25 -> 1000 (delta -13), carrying b to 2994 and c to 5987;
    // then b: 2994 -> frame 75 -> 3000 (delta +6); its partners are visited.
    EXPECT_EQ(pA->start, 1000);
    EXPECT_EQ(pB->start, 3000);
    EXPECT_EQ(pC->start, 5987);

    // An unknown sequence rate leaves the starts as they are.
    pSeq->settings.videoFormat = nullptr;
    // This first puts pA back at 1013, so the next rounding has an off-frame start to act on.
    pA->setPosition(1013, InsertMode::Refuse);
    roundPositionsToFrames(pSeq);
    EXPECT_EQ(pA->start, 1013);
}

TEST_F(ClipOperationsTest, SplittingCopiesThePlacingRecordAndAnnouncesTheNewPart)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{1000, 2000, 900}}}});
    SynchroTrack* pTrack = pSeq->trackAtGlobal(0);
    SynchroClip* pClip = builder.clip(0, 0);
    pClip->state = ClipState::Synced | ClipState::PlacedByTime;
    pClip->orderIndex = 4;
    pClip->neighbourSide = NeighbourSide::BeforeNext;
    QSignalSpy added(pTrack, &SynchroTrack::clipAdded);
    // Every clip announced through clipAdded is released by this handler.
    QObject::connect(pTrack, &SynchroTrack::clipAdded, pTrack, [](SynchroClip* p) { p->release(); });

    // A split 500 ms into the clip leaves [1000, 1500) in the original and gives [1500, 3000) to
    // the new part, whose in offset is 500. The state, order index, placed start and neighbour
    // side are copied.
    SynchroClip* pSecond = pTrack->splitClip(pClip, 500);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(pSecond->track, pTrack);
    EXPECT_EQ(pSecond->start, 1500);
    EXPECT_EQ(pSecond->duration, 1500);
    EXPECT_EQ(pSecond->inOffset, 500);
    EXPECT_EQ(pSecond->state, pClip->state);
    EXPECT_EQ(pSecond->orderIndex, 4u);
    EXPECT_EQ(pSecond->placedStart, 900u);
    EXPECT_EQ(pSecond->neighbourSide, NeighbourSide::BeforeNext);
    EXPECT_EQ(pClip->duration, 500);
    // While settings.duration is nonzero, the length comes from it. With 0, the length falls to
    // the last clip end, 1500 + 1500 = 3000.
    EXPECT_EQ(sequenceLength(pSeq), 10000);
    pSeq->settings.duration = 0;
    EXPECT_EQ(sequenceLength(pSeq), 3000);
}

TEST_F(ClipOperationsTest, EarliestStartAfterATime)
{
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 1000}, {3000, 1000}}}, {1, SourceType::Recorder, {{1500, 1000}}}});
    // A time inside [0, 1000) returns that clip's start 0 when containing clips count.
    // StartingAfter skips that clip and returns the next start, 1500.
    EXPECT_EQ(pSeq->earliestStartAfter(500, SynchroSequence::StartSearch::IncludingContaining), 0);
    EXPECT_EQ(pSeq->earliestStartAfter(500, SynchroSequence::StartSearch::StartingAfter), 1500);
    // A clip ending exactly at 1000 does not contain 1000. Past every start, the result is -1.
    EXPECT_EQ(pSeq->earliestStartAfter(1000, SynchroSequence::StartSearch::IncludingContaining), 1500);
    EXPECT_EQ(pSeq->earliestStartAfter(5000, SynchroSequence::StartSearch::IncludingContaining), -1);

    // moveClipOnTrack with -1 on its own track moves nothing.
    SynchroClip* pClip = builder.clip(0, 1);
    // The clip is second on its track, so it stays at order position 1.
    EXPECT_EQ(moveClipOnTrack(pClip, pClip->track, -1, InsertMode::Refuse).orderPos, 1);
    // On the recorder track, start 3000 falls after the clip at 1500, giving order position 1
    // there as well.
    EXPECT_EQ(moveClipOnTrack(pClip, pSeq->trackAtGlobal(1), -1, InsertMode::Refuse).orderPos, 1);
    EXPECT_EQ(pClip->track, pSeq->trackAtGlobal(1));
    EXPECT_EQ(pClip->start, 3000);
}

} // namespace

namespace {

TEST(PlaceClipOnTrackTest, MovesClipsOfTheImportedModelWithinAndBetweenTracks)
{
    auto* pFirst = new Track(TrackKind::Audio);
    auto* pSecond = new Track(TrackKind::Audio);
    Clip* pClip = Clip::create(ClipType::Audio);
    pClip->start = 1000;
    pFirst->insertClipShifted(pClip, 0, InsertMode::Unchecked);

    // -1 keeps the current start of 1000 and leaves the clip first on its track.
    EXPECT_EQ(placeClipOnTrack(pClip, pFirst, -1, InsertMode::Refuse).orderPos, 0);
    EXPECT_EQ(pClip->start, 1000);
    EXPECT_TRUE(placeClipOnTrack(pClip, pFirst, 1500, InsertMode::Refuse).placed());
    EXPECT_EQ(pClip->start, 1500);
    // Moving to another track with -1 keeps the start of 1500 and leaves the first track empty.
    EXPECT_TRUE(placeClipOnTrack(pClip, pSecond, -1, InsertMode::Refuse).placed());
    EXPECT_EQ(pClip->track, pSecond);
    EXPECT_EQ(pClip->start, 1500);
    EXPECT_EQ(pFirst->clipCount(), 0);
    EXPECT_TRUE(placeClipOnTrack(pClip, pFirst, 200, InsertMode::Refuse).placed());
    EXPECT_EQ(pClip->track, pFirst);
    EXPECT_EQ(pClip->start, 200);
    pFirst->release();
    pSecond->release();
}

} // namespace
