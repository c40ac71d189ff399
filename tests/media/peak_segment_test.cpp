/*
 * Checks the peak helpers that turn milliseconds into ticks, join a deque of segments into a
 * sorted set with no overlaps, and scan s16 samples into one positive and one negative peak byte
 * per tick. The helpers build segments whose ticks record where they came from: the source's mark
 * goes in uPositive and the tick's offset in that source goes in uNegative. After peaks::merge or
 * peaks::normalise, the tests can then tell which input supplied each surviving tick and whether
 * it kept its position. Scanning tests feed signals in which a peak in the wrong tick changes the
 * result.
 */
#include "media/peak_segment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A segment whose tick t holds the pair (uMark, t - iStart) so tests can see where each tick came from.
PeakSegment marked(qint32 iStart, qint32 iEnd, quint8 uMark)
{
    // The tests expect pairs to hold iEnd - iStart entries. Every segment they mark is at most 250
    // ticks long, so the offset fits in a quint8.
    PeakSegment segment(iStart, iEnd);
    for (size_t i = 0; i < segment.pairs.size(); ++i)
        segment.pairs[i] = PeakPair{uMark, static_cast<quint8>(i)};
    return segment;
}

// The mark of every tick of a segment, with the tick number.
std::vector<std::pair<qint32, quint8>> marksOf(const PeakSegment& segment)
{
    std::vector<std::pair<qint32, quint8>> marks;
    // Turns each index back into an absolute tick, so tick 0 of a segment starting at 50 is
    // reported as 50.
    for (size_t i = 0; i < segment.pairs.size(); ++i)
        marks.emplace_back(segment.iStart + static_cast<qint32>(i), segment.pairs[i].uPositive);
    return marks;
}

} // namespace

TEST(PeakSegment, TickOfMsTruncates)
{
    EXPECT_EQ(peaks::tickOfMs(0), 0);
    // Ticks are 40 ms long and partial ticks round down, so 30 and 39 ms still belong to tick 0.
    EXPECT_EQ(peaks::tickOfMs(30), 0);
    EXPECT_EQ(peaks::tickOfMs(39), 0);
    EXPECT_EQ(peaks::tickOfMs(40), 1);
    EXPECT_EQ(peaks::tickOfMs(1000), 25);
    // Ten hours of milliseconds, 36,000,000 divided by 40, gives 900,000 ticks.
    EXPECT_EQ(peaks::tickOfMs(3600LL * 1000 * 10), 900000);
}

TEST(PeakSegment, MergeJoinsOverlappingSegmentsAndNewDataWins)
{
    PeakSegmentDeque segments{marked(50, 120, 1), marked(180, 300, 2)};
    // The new segment [100, 200) overlaps the end of [50, 120) and the start of [180, 300), so all
    // three become one segment.
    peaks::merge(segments, marked(100, 200, 9));
    ASSERT_EQ(segments.size(), 1u);
    const PeakSegment& joined = segments.front();
    EXPECT_EQ(joined.iStart, 50);
    EXPECT_EQ(joined.iEnd, 300);
    ASSERT_EQ(joined.pairs.size(), 250u);
    for (const auto& [tick, mark] : marksOf(joined)) {
        // Old ticks survive only outside the new range: 50..99 keep mark 1, 100..199 take mark 9
        // and 200..299 keep mark 2.
        const quint8 expected = tick < 100 ? 1 : tick < 200 ? 9 : 2;
        EXPECT_EQ(mark, expected) << "tick " << tick;
    }
    // The old pairs keep their own positions: tick 50 is the first of [50, 120), tick 200 the 21st of [180, 300).
    EXPECT_EQ(joined.pairs[0].uNegative, 0);
    // Index 150 is tick 200, which is offset 20 in [180, 300).
    EXPECT_EQ(joined.pairs[150].uNegative, 20);
    // Index 100 is tick 150, which comes from the new segment at offset 150 - 100 = 50.
    EXPECT_EQ(joined.pairs[100].uNegative, 50);
}

// Ranges that only touch, where one ends exactly where the next starts, are still joined. Separate
// ranges come back sorted by start.
TEST(PeakSegment, MergeTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<qint32, qint32>> existing;
        std::pair<qint32, qint32> added;
        std::vector<std::pair<qint32, qint32>> result;
    };
    const Case cases[] = {
        {"touching at the end", {{0, 10}}, {10, 20}, {{0, 20}}},
        {"touching at the start", {{20, 30}}, {10, 20}, {{10, 30}}},
        {"apart stay apart, sorted", {{40, 50}, {0, 5}}, {10, 20}, {{0, 5}, {10, 20}, {40, 50}}},
        {"new inside old", {{0, 100}}, {10, 20}, {{0, 100}}},
        {"old inside new", {{10, 20}, {30, 40}}, {0, 100}, {{0, 100}}},
        {"empty deque", {}, {5, 6}, {{5, 6}}},
        {"unsorted overlapping old data is normalised first", {{30, 60}, {0, 40}}, {100, 110}, {{0, 60}, {100, 110}}},
    };
    for (const Case& c : cases) {
        PeakSegmentDeque segments;
        for (const auto& range : c.existing)
            segments.push_back(marked(range.first, range.second, 1));
        peaks::merge(segments, marked(c.added.first, c.added.second, 9));
        ASSERT_EQ(segments.size(), c.result.size()) << c.name;
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].iStart, c.result[i].first) << c.name;
            EXPECT_EQ(segments[i].iEnd, c.result[i].second) << c.name;
            // Every resulting segment must have exactly one pair per tick of its span.
            EXPECT_EQ(segments[i].pairs.size(), static_cast<size_t>(c.result[i].second - c.result[i].first)) << c.name;
        }
    }
}

TEST(PeakSegment, NormaliseKeepsTheEarlierSegmentsPairs)
{
    // Sorted by start the segments are [0, 10), [2, 4), [5, 15), [20, 25). The first three overlap
    // and join to [0, 15), and [20, 25) stands alone.
    PeakSegmentDeque segments{marked(5, 15, 2), marked(0, 10, 1), marked(2, 4, 3), marked(20, 25, 4)};
    peaks::normalise(segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].iStart, 0);
    EXPECT_EQ(segments[0].iEnd, 15);
    for (const auto& [tick, mark] : marksOf(segments[0]))
        EXPECT_EQ(mark, tick < 10 ? 1 : 2) << "tick " << tick;
    EXPECT_EQ(segments[0].pairs[10].uNegative, 5); // tick 10 is the sixth pair of [5, 15)
    // A segment that overlaps nothing comes through unchanged, pairs included.
    EXPECT_EQ(segments[1], marked(20, 25, 4));
}

TEST(PeakSegment, OneSecondAt11025HzGives25TicksOf441Samples)
{
    const qint32 startTick = peaks::tickOfMs(0);
    const qint32 endTick = peaks::tickOfMs(1000);
    PeakSegment segment(startTick, endTick);
    ASSERT_EQ(segment.pairs.size(), 25u);
    // 11025 / 25 is exactly 441 samples per tick.
    const double samplesPerTick = 11025 / 25.0;

    // Tick k carries +k*1000 on its last sample and -k*1000 on its first, so a tick boundary off by one
    // sample shows up as a wrong peak.
    std::vector<qint16> samples(11025, 0);
    for (int k = 1; k < 25; ++k) {
        samples[static_cast<size_t>(k * 441)] = static_cast<qint16>(-k * 1000);
        // Tick k spans samples k*441 to k*441+440, so these land on its first and last sample.
        // Tick 0 stays silent.
        samples[static_cast<size_t>(k * 441 + 440)] = static_cast<qint16>(k * 1000);
    }
    // Only complete ticks are scanned while the buffer grows.
    EXPECT_EQ(peaks::scanTicks(segment, 0, samples.data(), 0, 440, samplesPerTick), 0);
    EXPECT_EQ(peaks::scanTicks(segment, 0, samples.data(), 0, 441, samplesPerTick), 1);
    // Tick 24 needs sample 11024, which is the 11025th sample, so 11024 samples stop the scan at
    // 24.
    EXPECT_EQ(peaks::scanTicks(segment, 1, samples.data(), 0, 11024, samplesPerTick), 24);
    EXPECT_EQ(peaks::scanTicks(segment, 24, samples.data(), 0, 11025, samplesPerTick), 25);
    for (int k = 0; k < 25; ++k) {
        // The byte is the magnitude scaled by 255/32767 and truncated. For example, k = 1 gives
        // 1000 / 32767 * 255 ≈ 7.78, so the byte is 7.
        const auto expected = static_cast<quint8>(static_cast<float>(k * 1000) / 32767.0f * 255.0f);
        EXPECT_EQ(segment.pairs[static_cast<size_t>(k)].uPositive, expected) << "tick " << k;
        EXPECT_EQ(segment.pairs[static_cast<size_t>(k)].uNegative, expected) << "tick " << k;
    }
}

TEST(PeakSegment, SampleValuesMapToPeakBytes)
{
    const struct {
        qint16 sample;
        quint8 positive, negative;
    } cases[] = {
        {32767, 255, 0}, {-32768, 0, 255}, {-32767, 0, 255}, {0, 0, 0},
        {16384, 127, 0}, {-16384, 0, 127}, {128, 0, 0},      {129, 1, 0},
    };
    for (const auto& c : cases) {
        PeakSegment segment(0, 1);
        const qint16 samples[4] = {0, c.sample, 0, 0};
        // Four samples at 4.0 per tick make exactly one tick, so only the sample at index 1
        // decides its peaks.
        EXPECT_EQ(peaks::scanTicks(segment, 0, samples, 0, 4, 4.0), 1);
        EXPECT_EQ(segment.pairs[0].uPositive, c.positive) << c.sample;
        EXPECT_EQ(segment.pairs[0].uNegative, c.negative) << c.sample;
    }
}

TEST(PeakSegment, FractionalTicksOverlapByOneSample)
{
    // 2.5 samples per tick: tick 0 reads samples 0..2, tick 1 reads 2..4, tick 2 reads 5..7.
    const qint16 samples[8] = {0, 0, 1000, 0, 0, 2000, 0, 0};
    PeakSegment segment(0, 3);
    // Tick 0 ends on sample 2, so two samples are not enough for it.
    EXPECT_EQ(peaks::scanTicks(segment, 0, samples, 0, 2, 2.5), 0);
    EXPECT_EQ(peaks::scanTicks(segment, 0, samples, 0, 8, 2.5), 3);
    EXPECT_GT(segment.pairs[0].uPositive, 0);
    // Sample 2, the only nonzero value in ticks 0 and 1, is shared by both ticks, so their peaks
    // match.
    EXPECT_EQ(segment.pairs[0].uPositive, segment.pairs[1].uPositive);
    EXPECT_GT(segment.pairs[2].uPositive, segment.pairs[1].uPositive);
}
