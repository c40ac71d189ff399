/*
 * Tests PeakBuildObserver, which a reader calls in this order: readBegins, then samplesRead for
 * each decoded chunk, then readEnded. It turns those samples into per-tick peak pairs in the
 * PeakCache of the format's file. The fixture turns peak caching off and feeds samples in
 * random-sized chunks, as a decoder would, then checks the segments built for stream 1. Ticks last
 * 40 ms, since 1000 ms gives 25 pairs, so at the default 11025 Hz one tick is 441 samples. The
 * cases cover chunked reads against a single scan, refused reads, reads that hit end of file and
 * reads that fail or stop partway.
 */
#include "media/peak_build_observer.h"

#include "media/peak_cache.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "peak_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <random>

namespace {

// Peak caching off, so builds stay in memory.
class PeakBuildObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the cache is made, so no merge writes a .peak file; the guard puts the global
        // back afterwards.
        peakCacheOn = false;
        // The cache attaches itself to m_file, and the observer reaches it through
        // ReadFormat::pFile.
        m_cache = new PeakCache(&m_file);
    }

    ReadFormat format(int iStartMs, int iEndMs, int iRate = 11025)
    {
        ReadFormat f;
        f.pFile = &m_file;
        // Stream 1 is where the tests look for built segments, so stream 0 must stay empty.
        f.iStreamIndex = 1;
        f.iStartMs = iStartMs;
        f.iEndMs = iEndMs;
        f.iSampleRate = iRate;
        return f;
    }

    // Feeds samples in chunks of varying size, as a decoder delivers frames.
    void feed(const std::vector<qint16>& samples)
    {
        // The fixed seed gives the same chunk split on every run; sizes run from 1 to 700, and the
        // last chunk is cut to what remains.
        std::mt19937 random(7);
        size_t done = 0;
        while (done < samples.size()) {
            const size_t chunk = std::min<size_t>(samples.size() - done, 1 + random() % 700);
            m_observer.samplesRead(samples.data() + done, static_cast<int>(chunk));
            done += chunk;
        }
    }

    static std::vector<qint16> noise(size_t uCount)
    {
        // The fixed seed gives the same full-range noise on every run, so the chunked read and the
        // single scan see identical input.
        std::mt19937 random(42);
        std::uniform_int_distribution<int> value(-32768, 32767);
        std::vector<qint16> samples(uCount);
        for (qint16& sample : samples)
            sample = static_cast<qint16>(value(random));
        return samples;
    }

    const CacheGlobalsGuard m_guard; // outlives m_file, whose cache may save when it dies
    MediaFile m_file{QStringLiteral("/nowhere/clip.wav")};
    PeakCache* m_cache = nullptr; // owned by m_file
    PeakBuildObserver m_observer;
};

} // namespace

TEST_F(PeakBuildObserverTest, ChunkedSamplesGiveTheSamePeaksAsOneScan)
{
    // 48000 / 1.001 Hz: a fractional number of samples per tick.
    const int rate = 47952;
    // Two seconds of samples; at 47952 / 25 = 1918.08 samples per tick, tick edges fall between
    // samples, so the observer must carry the fraction across chunks.
    const std::vector<qint16> samples = noise(static_cast<size_t>(rate) * 2);
    QSignalSpy updated(m_cache, &BasicCache::updated);

    ASSERT_TRUE(m_observer.readBegins(format(1000, 3000, rate)));
    EXPECT_TRUE(m_cache->isBuilding());
    feed(samples);
    m_observer.readEnded(ReadEnd::Completed);
    EXPECT_FALSE(m_cache->isBuilding());
    // Only one updated signal is emitted for the whole read, not one per chunk.
    EXPECT_EQ(updated.count(), 1);

    // Reading 1000 to 3000 ms covers ticks 25 to 75; one scan of the same samples from tick 0 must
    // give 50 ticks and equal pairs.
    PeakSegment expected(25, 75);
    EXPECT_EQ(peaks::scanTicks(expected, 0, samples.data(), 0, static_cast<qint64>(samples.size()), rate / 25.0), 50);
    EXPECT_EQ(m_cache->segments(1), PeakSegmentDeque{expected});
    EXPECT_TRUE(m_cache->segments(0).empty());
    EXPECT_FALSE(m_cache->isSaved());
}

TEST_F(PeakBuildObserverTest, ReadsWithoutTicksOrCacheAreIgnored)
{
    // 30 ms is shorter than one 40 ms tick, and a zero rate gives no tick length, so neither read
    // starts.
    EXPECT_FALSE(m_observer.readBegins(format(0, 30)));
    EXPECT_FALSE(m_observer.readBegins(format(0, 1000, 0)));
    MediaFile bare(QStringLiteral("/nowhere/other.wav"));
    ReadFormat other = format(0, 1000);
    other.pFile = &bare;
    // A file that has no PeakCache attached is refused too.
    EXPECT_FALSE(m_observer.readBegins(other));
    EXPECT_FALSE(m_cache->isBuilding());
    EXPECT_TRUE(m_cache->streamIndices().isEmpty());
}

TEST_F(PeakBuildObserverTest, EndOfFileKeepsUnreachedTicksSilent)
{
    ASSERT_TRUE(m_observer.readBegins(format(0, 1000)));
    // Ten full ticks of 441 maximum samples, plus 100 samples into the eleventh tick.
    feed(std::vector<qint16>(441 * 10 + 100, 32767));
    m_observer.readEnded(ReadEnd::EndOfFile);
    const PeakSegmentDeque segments = m_cache->segments(1);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].pairs.size(), 25u);
    // Full positive scale maps to 255, with no negative swing.
    EXPECT_EQ(segments[0].pairs[9], (PeakPair{255, 0}));
    EXPECT_EQ(segments[0].pairs[10], (PeakPair{0, 0})); // incomplete tick
    EXPECT_EQ(segments[0].pairs[24], (PeakPair{0, 0}));
}

TEST_F(PeakBuildObserverTest, FailedOrStoppedReadKeepsKnownPeaks)
{
    // Ticks 0 to 24 are preset to a pair that stands out, so overwritten ticks can be told apart
    // from kept ones.
    PeakSegment known(0, 25);
    for (PeakPair& pair : known.pairs)
        pair = PeakPair{200, 100};
    m_cache->addSegment(1, known);

    for (ReadEnd::Kind end : {ReadEnd::ReadError, ReadEnd::Stopped}) {
        ASSERT_TRUE(m_observer.readBegins(format(0, 1000)));
        // Four full ticks of silence, which are ticks 0 to 3.
        feed(std::vector<qint16>(441 * 4, 0));
        m_observer.readEnded(end);
        const PeakSegmentDeque segments = m_cache->segments(1);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].iEnd, 25);
        EXPECT_EQ(segments[0].pairs[3], (PeakPair{0, 0}));     // read: the new silence wins
        EXPECT_EQ(segments[0].pairs[4], (PeakPair{200, 100})); // never read: kept
        EXPECT_FALSE(m_cache->isBuilding());
    }

    // A read that fails before its first tick changes nothing.
    ASSERT_TRUE(m_observer.readBegins(format(400, 1000)));
    m_observer.readEnded(ReadEnd::SeekFailed);
    // Tick 10 is where the failed read would have begun.
    EXPECT_EQ(m_cache->segments(1)[0].pairs[10], (PeakPair{200, 100}));
    EXPECT_FALSE(m_cache->isBuilding());
}
