/*
 * Tests the interval helpers and the free-space searches over a sequence's tracks. buildLayout
 * makes one track per layout with ids counting from 0, with all clips pointing at one file, and
 * can cap the time line through settings.maxEnd. The tests compare gap lookups, two binary
 * searches, the forward findPlaceOnTracks and the backward findFreeGap. They cover
 * EmptyGap::Return against StepPast and GapTracks::All against MainOnly.
 */
#include "clip_placer_fixture.h"

#include "engine/free_gap.h"
#include "engine/interval.h"

#include <gtest/gtest.h>

#include <vector>

using placertest::baseTime;
using placertest::PlacerFixture;

namespace {

struct ClipAt {
    int32_t start;
    int32_t duration;
};
using TrackLayout = std::vector<ClipAt>;

// Expected end of a gap that stays open up to the time-line limit.
constexpr int32_t kMax = kNoTimeLimit;

// A sequence whose tracks hold the given clips; iMaxEnd limits the time line.
SynchroSequence* buildLayout(PlacerFixture& fixture, const std::vector<TrackLayout>& tracks,
                             int32_t iMaxEnd = kNoTimeLimit)
{
    SynchroSequence* pSequence = fixture.newSequence();
    // kNoTimeLimit by default, so gaps after the last clip end at kMax.
    pSequence->settings.maxEnd = iMaxEnd;
    MediaFile* pFile = fixture.addFile(QStringLiteral("gap.wav"), baseTime());
    uint32_t uId = 0;
    for (const TrackLayout& layout : tracks) {
        SynchroTrack* pTrack = fixture.addTrack(uId++);
        for (const ClipAt& clip : layout)
            fixture.addClip(pTrack, pFile, clip.start, clip.duration);
    }
    return pSequence;
}

} // namespace

// Found by argument-dependent lookup, so failures print the interval.
static std::ostream& operator<<(std::ostream& out, const Interval& interval)
{
    return out << "[" << interval.start << ", " << interval.end << "]";
}

TEST(IntervalTest, TouchingIntervalsIntersect)
{
    Interval out;
    // Intervals that only touch still intersect, giving the empty interval [100, 100].
    EXPECT_TRUE(intersectIntervals({0, 100}, {50, 200}, out));
    EXPECT_EQ(out, (Interval{50, 100}));
    EXPECT_TRUE(intersectIntervals({0, 100}, {100, 200}, out));
    EXPECT_EQ(out, (Interval{100, 100}));
    // On no overlap the result is false, but out is still written as the later start and earlier
    // end, here [101, 100].
    EXPECT_FALSE(intersectIntervals({0, 100}, {101, 200}, out));
    EXPECT_EQ(out, (Interval{101, 100}));
}

TEST(IntervalTest, GapsAroundClipsAndBinarySearches)
{
    PlacerFixture fixture;
    SynchroSequence* pSequence = buildLayout(fixture, {{{1000, 1000}, {3000, 500}, {5000, 1000}}, {}});
    const SynchroTrack* pTrack = pSequence->trackAtGlobal(0);
    const SynchroTrack* pEmpty = pSequence->trackAtGlobal(1);

    // Index -1 asks for the gap before the first clip, [0, 1000). After clip 0, which ends at
    // 2000, the gap runs to clip 1's start at 3000. After the last clip it stays open to kMax.
    EXPECT_EQ(gapAfterClip(pTrack, -1), (Interval{0, 1000}));
    EXPECT_EQ(gapAfterClip(pTrack, 0), (Interval{2000, 3000}));
    EXPECT_EQ(gapAfterClip(pTrack, 2), (Interval{6000, kMax}));
    EXPECT_EQ(gapBeforeClip(pTrack, 0), (Interval{0, 1000}));
    EXPECT_EQ(gapBeforeClip(pTrack, 2), (Interval{3500, 5000}));
    // One past the last clip gives the same open gap as after the last clip. On an empty track any
    // index gives the whole time line.
    EXPECT_EQ(gapBeforeClip(pTrack, 3), (Interval{6000, kMax}));
    EXPECT_EQ(gapAfterClip(pEmpty, 0), (Interval{0, kMax}));
    EXPECT_EQ(gapBeforeClip(pEmpty, 0), (Interval{0, kMax}));

    // endingAfter is the first clip whose end is greater than time, and startingAfter is the first
    // whose start is greater, with -1 when there is none. At 2000, clip 0 ends exactly there, so
    // the first clip ending after it is 1. At 1000, clip 0 starts exactly there, so the first
    // starting after it is 1.
    const struct {
        int32_t time;
        int32_t endingAfter;
        int32_t startingAfter;
    } searches[] = {
        {0, 0, 0},    {999, 0, 0},  {1000, 0, 1},  {1999, 0, 1},   {2000, 1, 1},
        {3200, 1, 2}, {3500, 2, 2}, {5000, 2, -1}, {6000, -1, -1},
    };
    for (const auto& s : searches) {
        EXPECT_EQ(findClipEndingAfter(pTrack, s.time), s.endingAfter) << s.time;
        EXPECT_EQ(findClipStartingAfter(pTrack, s.time), s.startingAfter) << s.time;
    }
    EXPECT_EQ(findClipEndingAfter(pEmpty, 0), -1);
    EXPECT_EQ(findClipStartingAfter(pEmpty, 0), -1);
}

TEST(FreeSpaceSearchTest, ForwardAndBackwardTables)
{
    struct Case {
        const char* label;
        std::vector<TrackLayout> tracks;
        int32_t time;
        EmptyGap empty;
        Interval forward;  // findPlaceOnTracks
        Interval backward; // findFreeGap
    };
    // For example, with [1000, 2000) on one track and [1500, 3000) on the other, the forward
    // search from 1200 finds the first track free at 2000, but the second stays busy until 3000,
    // so the result starts at 3000. The backward search falls back to [0, 1000), the time before
    // the earliest clip.
    const std::vector<Case> cases = {
        {"no tracks", {}, 0, EmptyGap::Return, {0, kMax}, {0, kMax}},
        {"one empty track", {{}}, 500, EmptyGap::Return, {0, kMax}, {0, kMax}},
        {"first clips at 5000 and 8000", {{{5000, 1000}}, {{8000, 1000}}}, 0, EmptyGap::Return, {0, 5000}, {0, 5000}},
        {"inside a clip on every track",
         {{{1000, 4000}}, {{2000, 4000}}},
         3000,
         EmptyGap::Return,
         {6000, kMax},
         {0, 1000}},
        {"a later gap of one track moves the candidate",
         {{{1000, 1000}}, {{1500, 1500}}},
         1200,
         EmptyGap::Return,
         {3000, kMax},
         {0, 1000}},
        {"between two clips", {{{0, 1000}, {3000, 1000}}}, 3500, EmptyGap::Return, {4000, kMax}, {1000, 3000}},
        {"after everything", {{{0, 1000}}}, 5000, EmptyGap::Return, {1000, kMax}, {1000, kMax}},
        {"butted clips, empty gap returned",
         {{{0, 1000}, {1000, 1000}}, {{0, 1000}}},
         0,
         EmptyGap::Return,
         {0, 0},
         {0, 0}},
        {"butted clips, empty gap stepped past",
         {{{0, 1000}, {1000, 1000}}, {{0, 1000}}},
         0,
         EmptyGap::StepPast,
         {2000, kMax},
         {0, 0}},
        {"backward search steps past a touch",
         {{{0, 1000}, {1000, 1000}, {2500, 500}}},
         1500,
         EmptyGap::StepPast,
         {2000, 2500},
         {0, 0}},
    };
    // Each case gets a fresh fixture, so no tracks or files carry over between cases.
    for (const Case& c : cases) {
        PlacerFixture fixture;
        const SynchroSequence* pSequence = buildLayout(fixture, c.tracks);
        EXPECT_EQ(findPlaceOnTracks(pSequence, c.time, c.empty, GapTracks::All), c.forward) << c.label;
        EXPECT_EQ(findFreeGap(pSequence, c.time, c.empty, GapTracks::All), c.backward) << c.label;
    }
}

TEST(FreeSpaceSearchTest, MainTracksOnlyPassesOverflowTracksOver)
{
    PlacerFixture fixture;
    SynchroSequence* pSequence = buildLayout(fixture, {{{4000, 1000}}, {{1000, 1000}}});
    pSequence->trackAtGlobal(1)->enabled = 0;
    // MainOnly gives what the first track alone would, [0, 4000). All also sees the second track's
    // clip at [1000, 2000), which cuts the forward gap to [0, 1000) and the backward one to [2000,
    // 4000).
    EXPECT_EQ(findPlaceOnTracks(pSequence, 0, EmptyGap::Return, GapTracks::MainOnly), (Interval{0, 4000}));
    EXPECT_EQ(findPlaceOnTracks(pSequence, 0, EmptyGap::Return, GapTracks::All), (Interval{0, 1000}));
    EXPECT_EQ(findFreeGap(pSequence, 3000, EmptyGap::Return, GapTracks::MainOnly), (Interval{0, 4000}));
    EXPECT_EQ(findFreeGap(pSequence, 3000, EmptyGap::Return, GapTracks::All), (Interval{2000, 4000}));
}

TEST(FreeSpaceSearchTest, SteppingPastStopsAtTheEndsOfTheTimeLine)
{
    PlacerFixture fixture;
    // A time line filled to its limit: the forward search cannot step past it.
    SynchroSequence* pSequence = buildLayout(fixture, {{{0, 5000}, {5000, 5000}}}, 10000);
    // With the track full up to the 10000 limit, stepping past ends in the empty interval at the
    // limit, whether it starts from 0 or 9999.
    EXPECT_EQ(findPlaceOnTracks(pSequence, 0, EmptyGap::StepPast, GapTracks::All), (Interval{10000, 10000}));
    EXPECT_EQ(findPlaceOnTracks(pSequence, 9999, EmptyGap::StepPast, GapTracks::All), (Interval{10000, 10000}));
    // The backward search stops at 0.
    EXPECT_EQ(findFreeGap(pSequence, 9000, EmptyGap::StepPast, GapTracks::All), (Interval{0, 0}));
    EXPECT_EQ(findFreeGap(pSequence, 0, EmptyGap::StepPast, GapTracks::All), (Interval{0, 0}));

    // Clips overlapping on one track make gaps run backwards; the searches still end.
    PlacerFixture overlapping;
    // On the first track clip 1 ends at 1500 but clip 2 starts at 1200, so the gap between them
    // runs backwards. These calls only check that both searches return.
    SynchroSequence* pOverlap = buildLayout(overlapping, {{{0, 3000}, {1000, 500}, {1200, 4000}}, {{2000, 100}}});
    findPlaceOnTracks(pOverlap, 1100, EmptyGap::StepPast, GapTracks::All);
    findFreeGap(pOverlap, 1300, EmptyGap::StepPast, GapTracks::All);
}
