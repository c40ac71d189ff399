/*
 * Tests Track insertion, moving, splitting, removal and duration changes on small hand-built
 * tracks, checking both the resulting [start, end) spans and the track's index and time-order
 * bookkeeping through trackfix::expectConsistent. A parameterised suite makes one insertion per
 * InsertMode case into the same three-clip track. TrackTest gives each remaining test a sequence
 * holding one video track, released in its destructor. Clips come from Clip::create and are
 * released by hand only when no track took them or the test added its own references.
 * RecordingTrack overrides the two virtual placement hooks to record which of them shared code
 * calls.
 */
#include "track_builder.h"

#include <gtest/gtest.h>

using trackfix::Spans;

namespace {

// One insertion scenario: the start, duration and mode asked for, the outcome and order position
// insertClip should return, the whole span list afterwards and the in-offset the new clip should
// carry; an expectedInOffset of -1 marks a refusal, where track and in-offset go unchecked.
struct InsertCase {
    const char* name;
    int32_t start;
    int32_t duration;
    InsertMode mode;
    InsertOutcome expectedOutcome;
    // Only Placed cases carry a real order position; Refused and PlacedByRule cases expect -1, the
    // same as kRefused and kPlacedByRule.
    int32_t expectedPos;
    Spans expectedSpans; // the whole track afterwards, in start order
    int32_t expectedInOffset;
};

// gtest uses this overload when it prints the parameter, so a failing case is shown by its name
// alone.
void PrintTo(const InsertCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

// Track of A [0,1000), B [2000,3000), C [5000,6000); a new clip X (in-offset
// 100) is inserted.
class InsertModeTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertModeTest, PlacesByTheModeRule)
{
    const InsertCase& c = GetParam();
    Sequence* pSequence = new Sequence();
    auto* pTrack = new VideoTrack();
    pSequence->addTrack(pTrack);
    trackfix::fill(*pTrack, {{0, 1000}, {2000, 1000}, {5000, 1000}});

    Clip* pClip = Clip::create(ClipType::Video);
    // X starts as made, at 0 with duration 1000, which is what the refusal check below relies on;
    // it is asked for the case's start and duration with in-offset 100.
    const InsertResult result = pTrack->insertClip(pClip, c.start, c.duration, 100, c.mode, -1);

    EXPECT_EQ(result.outcome, c.expectedOutcome);
    EXPECT_EQ(result.orderPos, c.expectedPos);
    EXPECT_EQ(trackfix::spansOf(*pTrack), c.expectedSpans);
    trackfix::expectConsistent(*pTrack);
    // A non-negative expected in-offset means the track took X. FitIntoGap expects 600: X asked
    // for [500,2500) is cut to the gap [1000,2000), and the 500 ms cut from its head is added to
    // the 100 passed in.
    if (c.expectedInOffset >= 0) {
        EXPECT_EQ(pClip->track, pTrack);
        EXPECT_EQ(pClip->inOffset, c.expectedInOffset);
    }
    // When the result reports a placement, its order position must lead back to X itself in the
    // time order.
    if (result.placed()) {
        EXPECT_EQ(pTrack->orderedClip(result.orderPos), pClip);
    }
    // A clip that no track took still belongs to the test, so it is checked as unchanged and
    // released here; otherwise it is left to the sequence released below.
    if (!pClip->track) {
        // A refusal leaves the clip exactly as it was made.
        EXPECT_EQ(pClip->start, 0);
        EXPECT_EQ(pClip->duration, 1000);
        EXPECT_EQ(pClip->inOffset, 0);
        EXPECT_EQ(pClip->index, -1);
        pClip->release();
    }
    pSequence->release();
}

// Spans are [start, end), so B, filled as (2000, 1000), appears as {2000, 3000}.
const Spans kUntouched = {{0, 1000}, {2000, 3000}, {5000, 6000}};

// Traced cases: [5500,5600) lies inside C, so Refuse rejects it; Append moves an X that overlaps B
// to 6000, after the last clip; PushWithoutNeed puts X after B at [3000,5000), which ends exactly
// at C, so C stays; PushAfterOverlap puts X at [3000,6000) and pushes C by 1000;
// OverwriteRemovesCoveredClip drops B entirely and trims C to [5500,6000). The lambda makes each
// case's name the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    AllModes, InsertModeTest,
    ::testing::Values(
        InsertCase{"UncheckedOverlaps",
                   2500,
                   1000,
                   InsertMode::Unchecked,
                   InsertOutcome::Placed,
                   2,
                   {{0, 1000}, {2000, 3000}, {2500, 3500}, {5000, 6000}},
                   100},
        InsertCase{"RefuseIntoFreeGap",
                   1000,
                   1000,
                   InsertMode::Refuse,
                   InsertOutcome::Placed,
                   1,
                   {{0, 1000}, {1000, 2000}, {2000, 3000}, {5000, 6000}},
                   100},
        InsertCase{"RefuseWhenOccupied", 2500, 1000, InsertMode::Refuse, InsertOutcome::Refused, -1, kUntouched, -1},
        InsertCase{"RefuseBeyondTheEnd", 5500, 100, InsertMode::Refuse, InsertOutcome::Refused, -1, kUntouched, -1},
        InsertCase{"AsIsOverlaps",
                   2500,
                   1000,
                   InsertMode::AsIs,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {2000, 3000}, {2500, 3500}, {5000, 6000}},
                   100},
        InsertCase{"AppendAfterLast",
                   2500,
                   1000,
                   InsertMode::Append,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {2000, 3000}, {5000, 6000}, {6000, 7000}},
                   100},
        // Covers the whole gap [1000, 2000): trimmed to it, in-offset advanced by the head cut.
        InsertCase{"FitIntoGap",
                   500,
                   2000,
                   InsertMode::FitGap,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {1000, 2000}, {2000, 3000}, {5000, 6000}},
                   600},
        // Starting at the gap's start: the following clips move by the missing 500 ms.
        InsertCase{"PushFromGapStart",
                   1000,
                   1500,
                   InsertMode::Push,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {1000, 2500}, {2500, 3500}, {5500, 6500}},
                   100},
        // Starting inside B: placed after B, C pushed only as far as needed.
        InsertCase{"PushAfterOverlap",
                   2500,
                   3000,
                   InsertMode::Push,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {2000, 3000}, {3000, 6000}, {6000, 7000}},
                   100},
        InsertCase{"PushWithoutNeed",
                   2000,
                   2000,
                   InsertMode::Push,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {2000, 3000}, {3000, 5000}, {5000, 6000}},
                   100},
        // A reaches into the range from before: its tail is cut too; B loses its head.
        InsertCase{"OverwriteTrimsBothSides",
                   500,
                   2000,
                   InsertMode::Overwrite,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 500}, {500, 2500}, {2500, 3000}, {5000, 6000}},
                   100},
        InsertCase{"OverwriteRemovesCoveredClip",
                   1500,
                   4000,
                   InsertMode::Overwrite,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {1500, 5500}, {5500, 6000}},
                   100},
        // Strictly inside C: C is cut in two around the new clip.
        InsertCase{"OverwriteSplitsSpanningClip",
                   5200,
                   300,
                   InsertMode::Overwrite,
                   InsertOutcome::PlacedByRule,
                   -1,
                   {{0, 1000}, {2000, 3000}, {5000, 5200}, {5200, 5500}, {5500, 6000}},
                   100}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

// Each test gets a fresh sequence that holds one video track. Releasing the sequence is the
// fixture's only cleanup, so tests release only clips they took extra references to or that stayed
// off a track.
struct TrackTest : ::testing::Test {
    Sequence* pSequence = new Sequence();
    VideoTrack* pTrack = new VideoTrack();
    TrackTest() { pSequence->addTrack(pTrack); }
    ~TrackTest() override { pSequence->release(); }
};

TEST_F(TrackTest, OverwriteCutsSplitPartAtTheRightSourceOffset)
{
    auto clips = trackfix::fill(*pTrack, {{5000, 1000}});
    clips[0]->inOffset = 40;
    Clip* pNew = Clip::create(ClipType::Video);
    // The clip covers [5000,6000) with in-offset 40. Overwriting [5200,5500) splits it: the
    // original keeps [5000,5200), and the tail from 5500 must start 500 ms further into the
    // source, 40 + (5500 − 5000) = 540.
    pTrack->insertClip(pNew, 5200, 300, 0, InsertMode::Overwrite, -1);
    ASSERT_EQ(pTrack->clipCount(), 3);
    const Clip* pTail = pTrack->orderedClip(2);
    EXPECT_EQ(pTail->start, 5500);
    EXPECT_EQ(pTail->inOffset, 540);
    EXPECT_EQ(clips[0]->duration, 200);
}

TEST_F(TrackTest, OverwriteReleasesTheClipsItRemoves)
{
    auto clips = trackfix::fill(*pTrack, {{1000, 500}, {1400, 400}});
    // The extra references keep the clips alive after removal so they can be inspected; afterwards
    // each must hold only the test's reference, which the loop then drops.
    clips[0]->addRef();
    clips[1]->addRef();
    Clip* pNew = Clip::create(ClipType::Video);
    // [900,1800) covers both [1000,1500) and [1400,1800) completely, so only the new clip remains.
    pTrack->insertClip(pNew, 900, 900, 0, InsertMode::Overwrite, -1);
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{900, 1800}}));
    trackfix::expectConsistent(*pTrack);
    for (Clip* pClip : clips) {
        EXPECT_EQ(pClip->track, nullptr);
        EXPECT_EQ(pClip->refCount(), 1);
        pClip->release();
    }
}

TEST_F(TrackTest, MovesWithinItsOwnFreeRoom)
{
    auto clips = trackfix::fill(*pTrack, {{0, 1000}, {2000, 1000}, {5000, 1000}});
    Clip* pB = clips[1];
    // A moved clip does not collide with itself: [1500,2500) overlaps B's old place but stays
    // between A's end at 1000 and C's start at 5000. [1000,5000) fills that room exactly, while
    // [900,1900) reaches into A and is refused, leaving B at 1000.
    EXPECT_EQ(pTrack->insertClip(pB, 1500, 1000, 0, InsertMode::Refuse, -1), trackfix::placedAt(1));
    EXPECT_EQ(pB->start, 1500);
    EXPECT_EQ(pTrack->insertClip(pB, 1000, 4000, 0, InsertMode::Refuse, -1), trackfix::placedAt(1));
    EXPECT_EQ(pTrack->insertClip(pB, 900, 1000, 0, InsertMode::Refuse, -1), trackfix::kRefused);
    EXPECT_EQ(pB->start, 1000);
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, MovesForwardPastANeighbourIntoAFreeGap)
{
    auto clips = trackfix::fill(*pTrack, {{0, 1000}, {2000, 1000}, {5000, 1000}, {9000, 1000}});
    Clip* pB = clips[1];
    // B jumps over C into the gap [6000,9000), so its order position becomes 2, after C.
    EXPECT_EQ(pTrack->insertClip(pB, 6500, 1000, 0, InsertMode::Refuse, -1), trackfix::placedAt(2));
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{0, 1000}, {5000, 6000}, {6500, 7500}, {9000, 10000}}));
    // ... but not onto the clip behind the gap.
    EXPECT_EQ(pTrack->insertClip(pB, 8500, 1000, 0, InsertMode::Refuse, -1), trackfix::kRefused);
    EXPECT_EQ(pB->start, 6500);
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, EndIsClampedToTheSequenceLimit)
{
    // With maxEnd 10000, a clip asked for [9500,10500) is not refused but shortened to 500 ms.
    pSequence->settings.maxEnd = 10000;
    Clip* pClip = Clip::create(ClipType::Video);
    EXPECT_EQ(pTrack->insertClip(pClip, 9500, 1000, 0, InsertMode::Refuse, -1), trackfix::placedAt(0));
    EXPECT_EQ(pClip->duration, 500);
}

TEST_F(TrackTest, HugeTimesDoNotOverflow)
{
    Clip* pClip = Clip::create(ClipType::Video);
    // The requested end lies 990 past kNoTimeLimit; the test expects it clamped to kNoTimeLimit.
    EXPECT_EQ(pTrack->insertClip(pClip, kNoTimeLimit - 10, 1000, 0, InsertMode::Refuse, -1), trackfix::placedAt(0));
    EXPECT_EQ(pClip->end(), kNoTimeLimit);
}

TEST_F(TrackTest, AppendAppliesOnlyWhenTheClipDoesNotFit)
{
    trackfix::fill(*pTrack, {{0, 1000}});
    auto* pOther = new VideoTrack();
    pSequence->addTrack(pOther);
    Clip* pClip = Clip::create(ClipType::Video);
    pClip->start = 300;
    // It fits where asked, so append only applies once it does not.
    EXPECT_EQ(pOther->insertClipShifted(pClip, 0, InsertMode::Append), trackfix::placedAt(0));
    Clip* pLate = Clip::create(ClipType::Video);
    // [500,600) overlaps the clip at [0,1000), so Append moves it to 1000, right after the last
    // clip.
    pTrack->insertClip(pLate, 500, 100, 0, InsertMode::Append, -1);
    EXPECT_EQ(pLate->start, 1000);

    // This track is never added to the sequence, so it is released by hand; on it the clip fits
    // where asked and keeps start 20.
    auto* pEmpty = new VideoTrack();
    Clip* pFree = Clip::create(ClipType::Video);
    pEmpty->insertClip(pFree, 20, 100, 0, InsertMode::Append, -1);
    EXPECT_EQ(pFree->start, 20);
    pEmpty->release();
}

TEST_F(TrackTest, NegativeStartPushesEveryTrackRight)
{
    auto* pAudio = new AudioTrack();
    pSequence->addTrack(pAudio);
    auto video = trackfix::fill(*pTrack, {{0, 1000}, {3000, 1000}});
    auto audio = trackfix::fill(*pAudio, {{200, 500}}, ClipType::Audio);
    Clip* pClip = Clip::create(ClipType::Video);
    // A start of −500 cannot be kept, so the clip goes to 0 and every clip on every track of the
    // sequence moves right by 500: 0 becomes 500 and 3000 becomes 3500 on video, and 200 becomes
    // 700 on audio.
    EXPECT_EQ(pTrack->insertClip(pClip, -500, 400, 0, InsertMode::Refuse, -1), trackfix::placedAt(0));
    EXPECT_EQ(pClip->start, 0);
    EXPECT_EQ(video[0]->start, 500);
    EXPECT_EQ(video[1]->start, 3500);
    EXPECT_EQ(audio[0]->start, 700);
    trackfix::expectConsistent(*pTrack);
    trackfix::expectConsistent(*pAudio);
}

TEST_F(TrackTest, MovingToAnotherTrackHandsTheReferenceOver)
{
    auto* pOther = new VideoTrack();
    pSequence->addTrack(pOther);
    auto clips = trackfix::fill(*pTrack, {{0, 1000}, {2000, 1000}});
    // Inserting a clip that sits on pTrack into pOther moves it. pTrack drops it and renumbers the
    // remaining clip to index 0, and the count of 1 shows that no extra reference is gained or
    // lost.
    EXPECT_EQ(pOther->insertClipShifted(clips[0], 0, InsertMode::Refuse), trackfix::placedAt(0));
    EXPECT_EQ(clips[0]->track, pOther);
    EXPECT_EQ(clips[0]->refCount(), 1);
    EXPECT_EQ(pTrack->clipCount(), 1);
    EXPECT_EQ(clips[1]->index, 0);
    trackfix::expectConsistent(*pTrack);
    trackfix::expectConsistent(*pOther);
}

TEST_F(TrackTest, LookupsByTime)
{
    // Filled out of start order as clips[0] [2000,3000), clips[1] [0,1000) and clips[2]
    // [2000,2500), so the time order is clips[1], clips[2], clips[0].
    auto clips = trackfix::fill(*pTrack, {{2000, 1000}, {0, 1000}, {2000, 500}});
    // Same start: shorter first.
    EXPECT_EQ(pTrack->orderedClip(1), clips[2]);
    // orderPositionAt(t) gives the first position in time order whose clip ends after t, not
    // necessarily a clip covering t: 1000 gives position 1, the clip starting at 2000, and 3000 is
    // at or past every end, so -1.
    EXPECT_EQ(pTrack->orderPositionAt(999), 0);
    EXPECT_EQ(pTrack->orderPositionAt(1000), 1); // a clip ending at the time is skipped
    EXPECT_EQ(pTrack->orderPositionAt(3000), -1);
    EXPECT_EQ(pTrack->orderPositionOf(clips[0]), 2);
    // gapBefore(i) ends at the start of the clip at position i and begins at the previous clip's
    // end, 1000 here. gapAfter(-1) ends at the first start, and the gap after the last clip runs
    // to kNoTimeLimit.
    EXPECT_EQ(pTrack->gapBefore(0).to, 0);
    EXPECT_EQ(pTrack->gapBefore(1).from, 1000);
    EXPECT_EQ(pTrack->gapAfter(-1).to, 0);
    EXPECT_EQ(pTrack->gapAfter(2).from, 3000);
    EXPECT_EQ(pTrack->gapAfter(2).to, kNoTimeLimit);
    EXPECT_EQ(pTrack->orderedClip(0), clips[1]);
}

TEST_F(TrackTest, SameStartAndDurationOrderedByAddress)
{
    // Three identical clips differ only by address, which breaks the tie, so each still has
    // exactly one position where it is found.
    auto clips = trackfix::fill(*pTrack, {{100, 100}, {100, 100}, {100, 100}});
    trackfix::expectConsistent(*pTrack);
    for (Clip* pClip : clips)
        EXPECT_EQ(pTrack->orderedClip(pTrack->orderPositionOf(pClip)), pClip);
}

// Records the overridable operations to show that generic code dispatches
// to an override.
struct RecordingTrack : VideoTrack {
    // Indices passed to shiftClipAt, in call order.
    std::vector<uint32_t> shifted;
    // Number of calls made through insertClipShifted.
    int32_t iShiftedInserts = 0;
    InsertResult shiftClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode, int32_t iOldPos) override
    {
        shifted.push_back(uIndex);
        // Defers to VideoTrack, so recording leaves the behaviour unchanged.
        return VideoTrack::shiftClipAt(uIndex, iDelta, eMode, iOldPos);
    }
    InsertResult insertClipShifted(Clip* pClip, int32_t iDelta, InsertMode eMode) override
    {
        ++iShiftedInserts;
        return VideoTrack::insertClipShifted(pClip, iDelta, eMode);
    }
};

TEST(TrackShift, PositiveOffsetMovesTheLastClipFirst)
{
    auto* pTrack = new RecordingTrack();
    auto clips = trackfix::fill(*pTrack, {{100, 100}, {200, 100}, {400, 100}});
    // Shifting from index 1 by +1000 calls shiftClipAt for index 2 before index 1 and leaves index
    // 0 at [100,200).
    shiftClips(pTrack, 1, 1000, InsertMode::Unchecked);
    EXPECT_EQ(pTrack->shifted, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{100, 200}, {1200, 1300}, {1400, 1500}}));
    pTrack->shifted.clear();
    // A shift by −100 from index 0 runs upward through indices 0, 1 and 2.
    shiftClips(pTrack, 0, -100, InsertMode::Unchecked);
    EXPECT_EQ(pTrack->shifted, (std::vector<uint32_t>{0, 1, 2}));
    trackfix::expectConsistent(*pTrack);

    // Splitting puts the second part on through the overridable insertion.
    const int32_t iBefore = pTrack->iShiftedInserts;
    // splitClip must place its second part through the virtual insertClipShifted, which the
    // counter shows by growing by exactly one.
    Clip* pSecond = pTrack->splitClip(clips[1], 30);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pTrack->iShiftedInserts, iBefore + 1);
    // This track belongs to no sequence, so it is released directly.
    pTrack->release();
}

TEST_F(TrackTest, SplitPlacesTheSecondPartBehindTheFirst)
{
    auto clips = trackfix::fill(*pTrack, {{1000, 1000}});
    clips[0]->inOffset = 10;
    clips[0]->master = clips[0];
    // Splitting at 0 or at the full 1000 would leave a part of length 0, and both calls return
    // null.
    EXPECT_EQ(pTrack->splitClip(clips[0], 0), nullptr);
    EXPECT_EQ(pTrack->splitClip(clips[0], 1000), nullptr);
    Clip* pSecond = pTrack->splitClip(clips[0], 400);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{1000, 1400}, {1400, 2000}}));
    // The second part begins 400 ms into the clip, so its in-offset is 10 + 400 = 410; it keeps
    // the first part's master and starts with one reference.
    EXPECT_EQ(pSecond->inOffset, 410);
    EXPECT_EQ(pSecond->master, clips[0]);
    EXPECT_EQ(pSecond->refCount(), 1);
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, SplitKeepsClipsWithTheSameStartInOrder)
{
    auto clips = trackfix::fill(*pTrack, {{1000, 1000}, {1000, 500}});
    // The first part becomes [1000,1400), now shorter than the 500 ms clip with the same start, so
    // it must move ahead of that clip in the time order instead of staying where its old 1000 ms
    // length had sorted it.
    ASSERT_NE(pTrack->splitClip(clips[0], 400), nullptr);
    // The first part is now the shorter of the two clips at 1000.
    EXPECT_EQ(pTrack->orderedClip(pTrack->orderPositionOf(clips[0])), clips[0]);
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{1000, 1400}, {1000, 1500}, {1400, 2000}}));
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, ShorterFullDurationKeepsClipsWithTheSameStartInOrder)
{
    auto clips = trackfix::fill(*pTrack, {{1000, 1000}, {1000, 500}});
    // Cutting the 1000 ms clip to 400 changes its order against the 500 ms clip at the same start,
    // just as a split does.
    clips[0]->setFullDuration(400);
    EXPECT_EQ(pTrack->orderedClip(pTrack->orderPositionOf(clips[0])), clips[0]);
    EXPECT_EQ(trackfix::spansOf(*pTrack), (Spans{{1000, 1400}, {1000, 1500}}));
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, RemoveRenumbersAndExtendStopsAtFullDuration)
{
    auto clips = trackfix::fill(*pTrack, {{0, 100}, {200, 100}, {400, 100}});
    clips[0]->addRef();
    // removeClip takes an order position, while removeClipAt below takes an index.
    pTrack->removeClip(pTrack->orderPositionOf(clips[0]));
    EXPECT_EQ(clips[0]->track, nullptr);
    EXPECT_EQ(clips[0]->index, -1);
    EXPECT_EQ(clips[0]->refCount(), 2); // the track's reference went to the caller
    // One release drops the extra reference taken above and the other the reference the track
    // handed over.
    clips[0]->release();
    clips[0]->release();
    trackfix::expectConsistent(*pTrack);

    // A full duration of 180 with in-offset 30 leaves 150 ms of media, so the 100 ms clip can grow
    // by only 50, and a second extension grows it by 0.
    clips[1]->fullDuration = 180;
    clips[1]->inOffset = 30;
    // Never past the end of the media: in-offset + duration <= full duration.
    EXPECT_EQ(pTrack->extendClipAt(clips[1]->index, 500, InsertMode::Refuse), 50);
    EXPECT_EQ(clips[1]->duration, 150);
    EXPECT_EQ(pTrack->extendClipAt(clips[1]->index, 500, InsertMode::Refuse), 0);
    pTrack->removeClipAt(clips[2]->index);
    EXPECT_EQ(pTrack->clipCount(), 1);
    trackfix::expectConsistent(*pTrack);
}

TEST_F(TrackTest, DurationsKeepOneFrameAndTheFullDuration)
{
    static const VideoFormat format{1920, 1080, 25.0, 1, 1.0f};
    // At 25 frames per second one frame lasts 40 ms.
    pSequence->settings.videoFormat = &format;
    auto clips = trackfix::fill(*pTrack, {{0, 1000}, {5000, 1000}});
    Clip* pClip = clips[0];
    pClip->fullDuration = 3000;
    EXPECT_EQ(pClip->setDuration(10.2, InsertMode::Refuse), 40); // one frame at least
    // When lengthening, the returned value is the growth: 2000.5 is rounded up to 2001, which is
    // 2001 − 40 = 1961 more, and 9000 is capped at 3000, which is 3000 − 2001 = 999 more.
    EXPECT_EQ(pClip->setDuration(2000.5, InsertMode::Refuse), 1961);
    EXPECT_EQ(pClip->duration, 2001);
    EXPECT_EQ(pClip->setDuration(9000, InsertMode::Refuse), 999); // capped at the full 3000
    EXPECT_EQ(pClip->duration, 3000);
    // Shortening keeps the order table sorted.
    Clip* pTwin = trackfix::fill(*pTrack, {{0, 500}})[0];
    EXPECT_EQ(pTrack->orderedClip(0), pTwin);
    EXPECT_EQ(pClip->setDuration(100, InsertMode::Refuse), 100);
    EXPECT_EQ(pTrack->orderedClip(0), pClip);
    trackfix::expectConsistent(*pTrack);
    pClip->duration = 3000;
    pClip->inOffset = 2000;
    // 2500.2 rounds up to 2501; the 3000 ms duration is cut to it and the in-offset of 2000 drops
    // to 0.
    EXPECT_EQ(pClip->setFullDuration(2500.2), 2501);
    EXPECT_EQ(pClip->duration, 2501);
    EXPECT_EQ(pClip->inOffset, 0);

    // Off a track and without a rate the full duration still caps.
    Clip* pLoose = Clip::create(ClipType::Audio);
    pLoose->fullDuration = 5000;
    // Asked for 8000 with FitGap, the loose clip gets 5000, its full duration.
    EXPECT_EQ(pLoose->setDuration(8000, InsertMode::FitGap), 5000);
    pLoose->release();
}

} // namespace
