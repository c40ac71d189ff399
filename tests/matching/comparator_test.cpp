#include "matching/comparator.h"

#include "comparator_words.h"
#include "matching/matcher.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>

using namespace comparewords;

namespace {

// Stands in for the engine's clip: notes the pending count when its comparison reports its end.
class ClipProbe : public QObject {
    Q_OBJECT
public:
    explicit ClipProbe(Matcher* pMatcher) : m_pMatcher(pMatcher) {}
    Q_INVOKABLE void stateUpdated(bool bBusy)
    {
        if (!bBusy)
            m_iPendingAtEnd.store(m_pMatcher->pendingCount());
    }
    int pendingAtEnd() const { return m_iPendingAtEnd.load(); }

private:
    Matcher* m_pMatcher;
    std::atomic<int> m_iPendingAtEnd{-1};
};

class ComparatorTest : public ::testing::Test {
protected:
    // The record the rough pass stores for (a, b).
    const MatchRecord* rough(const ComparatorClip& a, const ComparatorClip& b)
    {
        m_matcher.setMode(CompareMode::Rough);
        m_matcher.startComparator(a, b);
        m_matcher.waitForComparators();
        return m_matcher.roughTable().record(a.pCache, b.pCache);
    }

    // The record the exact pass stores for (a, b) searched 2 s either side of their placement.
    const MatchRecord* exact(const ComparatorClip& a, const ComparatorClip& b)
    {
        m_matcher.setMode(CompareMode::Exact);
        m_matcher.startComparatorForRanges(a, b, a.usedRange(), b.usedRange(), 2000);
        m_matcher.waitForComparators();
        return m_matcher.exactTable().record(a.pCache, b.pCache);
    }

    // The best shift of a record, in ms from a to b.
    static qint32 bestShift(const MatchRecord* pRecord)
    {
        EXPECT_TRUE(pRecord && pRecord->hasValidBest());
        return pRecord && pRecord->hasValidBest() ? pRecord->best().shift * pRecord->orientation : INT32_MIN;
    }

    CompareParams m_compare;
    SynchroParams m_synchro;
    Matcher m_matcher{&m_compare, &m_synchro};
};

TEST_F(ComparatorTest, IdenticalWordsMatchAtShiftZero)
{
    const auto pA = cacheWith(randomWords(framesOf(180), 11));
    const auto pB = cacheWith(pA->records().front().words);
    const ComparatorClip a = clipOver(pA.get()), b = clipOver(pB.get());
    EXPECT_EQ(bestShift(rough(a, b)), 0);
    const MatchRecord* pExact = exact(a, b);
    ASSERT_EQ(bestShift(pExact), 0);
    EXPECT_FLOAT_EQ(pExact->best().matchRate, 1.0f);
    EXPECT_FLOAT_EQ(pExact->best().maxRate, 1.0f);
}

// B holds A's words delayed by 100 frames: +100 frames is trunc(100 x 19.95...) = 1995 ms.
TEST_F(ComparatorTest, DelayedCopyGivesShiftInBothDirections)
{
    std::vector<quint32> words = randomWords(framesOf(180), 21);
    std::vector<quint32> delayed = randomWords(100, 22);
    delayed.insert(delayed.end(), words.begin(), words.end());
    const auto pPlain = cacheWith(words);
    const auto pDelayed = cacheWith(delayed);

    struct Case {
        const SynchroCache* pA;
        const SynchroCache* pB;
        qint32 iShiftMs;
    };
    for (const Case& c : {Case{pPlain.get(), pDelayed.get(), 1995}, Case{pDelayed.get(), pPlain.get(), -1995}}) {
        SCOPED_TRACE(c.iShiftMs);
        m_matcher.clearAll();
        const ComparatorClip b = clipOver(c.pB);
        EXPECT_EQ(bestShift(rough(clipOver(c.pA), b)), c.iShiftMs);
        // Placed where the shift puts A, the exact pass confirms it.
        EXPECT_EQ(bestShift(exact(clipOver(c.pA, c.iShiftMs), b)), c.iShiftMs);
    }
}

// A 2-minute excerpt of a 10-minute recording, 15 % of its bits flipped: the rough pass finds
// it within its shift step, the exact pass around it to the frame.
TEST_F(ComparatorTest, DegradedExcerptIsFoundAtTheExactShift)
{
    const std::vector<quint32> recording = randomWords(framesOf(600), 31);
    const qint32 iOffset = 12345;
    std::vector<quint32> excerpt(recording.begin() + iOffset, recording.begin() + iOffset + framesOf(120));
    flipBits(excerpt, 0.15, 32);
    const auto pExcerpt = cacheWith(excerpt);
    const auto pRecording = cacheWith(recording);
    const qint32 iExpectedMs = qint32(iOffset * kFrameStepMs);

    const ComparatorClip b = clipOver(pRecording.get());
    const qint32 iRoughMs = bestShift(rough(clipOver(pExcerpt.get()), b));
    EXPECT_NEAR(iRoughMs, iExpectedMs, 2 * kFrameStepMs);
    EXPECT_EQ(bestShift(exact(clipOver(pExcerpt.get(), iRoughMs), b)), iExpectedMs);
}

TEST_F(ComparatorTest, SilentFragmentsCastNoVote)
{
    const auto pSilent = cacheWith(std::vector<quint32>(std::size_t(framesOf(60)), 0u));
    const auto pSound = cacheWith(randomWords(framesOf(60), 41));
    m_matcher.setMode(CompareMode::Exact);
    Comparator comparator(&m_matcher);
    comparator.setClipRanges(clipOver(pSilent.get()), clipOver(pSound.get()), {0, 60000}, {0, 60000}, 2000);
    comparator.run();
    EXPECT_GT(comparator.fragmentCount(), 0);
    EXPECT_EQ(comparator.wordOperations(), 0u);
    EXPECT_TRUE(comparator.matches().isEmpty());
    EXPECT_EQ(m_matcher.pendingCount(), 0);
}

TEST_F(ComparatorTest, RoughPassSteps)
{
    // Stretches between silent ranges, from media time 0 to the out point.
    SynchroCache silentCache(nullptr);
    silentCache.insertSilentRange({10000, 12000});
    ComparatorClip clip;
    clip.pCache = &silentCache;
    clip.durationMs = 60000;
    const QVector<MediaRangeMs> stretches = Comparator::audibleStretches(clip);
    ASSERT_EQ(stretches.size(), 2);
    EXPECT_EQ(stretches[0].start, 0);
    EXPECT_EQ(stretches[0].end, 10000);
    EXPECT_EQ(stretches[1].start, 12000);
    EXPECT_EQ(stretches[1].end, 60000);

    // One fragment group per 10 minutes of stretch, at least 3.
    EXPECT_EQ(Comparator::groupCount(framesOf(40 * 60) + 1, kFrameStepMs, 600), 4);
    EXPECT_EQ(Comparator::groupCount(framesOf(5 * 60), kFrameStepMs, 600), 3);

    // Hits up to 25 frames from a run's best are one vote.
    for (const auto& [iDistance, uVotes] : {std::pair<qint32, std::size_t>{25, 1}, {26, 2}}) {
        Comparator::HitMap hitMap;
        Comparator::castRunVotes({{100, 0.8f}, {100 + iDistance, 0.7f}}, 25, 0, hitMap);
        EXPECT_EQ(hitMap.size(), uVotes) << iDistance;
        EXPECT_FLOAT_EQ(hitMap.at(100).best, 0.8f);
    }

    // 107 is within 5 frames of the cluster's best 103, so all three fold into 103.
    std::vector<MatchCandidate> candidates(4);
    const qint32 shifts[] = {100, 103, 107, 200};
    const float sums[] = {2.0f, 3.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        candidates[i].shift = shifts[i];
        candidates[i].sum = sums[i];
        candidates[i].votes = 2;
        candidates[i].best = sums[i] / 4;
    }
    Comparator::foldClusters(candidates, 5);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].shift, 103);
    EXPECT_FLOAT_EQ(candidates[0].sum, 6.0f);
    EXPECT_EQ(candidates[0].votes, 6);
    EXPECT_FLOAT_EQ(candidates[0].best, 0.75f);
    EXPECT_EQ(candidates[1].shift, 200);
}

// Stretches of exactly the least length are not compared; one millisecond more is.
TEST_F(ComparatorTest, ShortestComparedStretch)
{
    const auto pA = cacheWith(randomWords(400, 51));
    const auto pB = cacheWith(pA->records().front().words);
    m_matcher.setMode(CompareMode::Rough);
    for (const auto& [iDurationMs, bCompared] : {std::pair<qint32, bool>{3000, false}, {3001, true}}) {
        ComparatorClip a = clipOver(pA.get()), b = clipOver(pB.get());
        a.durationMs = b.durationMs = iDurationMs;
        Comparator comparator(&m_matcher);
        comparator.setClips(a, b);
        comparator.run();
        EXPECT_EQ(comparator.fragmentCount() > 0, bCompared) << iDurationMs;
    }
    EXPECT_EQ(m_matcher.pendingCount(), 0);
}

// Once the engine's wait returns it may move or delete the clips, so both must have heard the
// end of their comparison while it still counted as running.
TEST_F(ComparatorTest, ClipsHearTheEndBeforeTheWaitReturns)
{
    const auto pCache = cacheWith(randomWords(framesOf(20), 71));
    for (const CompareMode eMode : {CompareMode::Rough, CompareMode::Exact}) {
        ClipProbe probeA(&m_matcher), probeB(&m_matcher);
        ComparatorClip a = clipOver(pCache.get()), b = clipOver(pCache.get());
        a.pClip = &probeA;
        b.pClip = &probeB;
        m_matcher.setMode(eMode);
        m_matcher.startComparatorForRanges(a, b, a.usedRange(), b.usedRange(), 2000);
        m_matcher.waitForComparators();
        EXPECT_EQ(probeA.pendingAtEnd(), 1) << static_cast<int>(eMode);
        EXPECT_EQ(probeB.pendingAtEnd(), 1) << static_cast<int>(eMode);
    }
}

// Fixed input, fixed result: guards the scoring against unnoticed changes.
TEST_F(ComparatorTest, GoldenResultOnFixedSeed)
{
    const std::vector<quint32> recording = randomWords(framesOf(300), 61);
    std::vector<quint32> excerpt(recording.begin() + 4000, recording.begin() + 4000 + framesOf(90));
    flipBits(excerpt, 0.2, 62);
    const auto pExcerpt = cacheWith(excerpt);
    const auto pRecording = cacheWith(recording);
    const ComparatorClip b = clipOver(pRecording.get());

    const MatchRecord* pRough = rough(clipOver(pExcerpt.get()), b);
    ASSERT_TRUE(pRough && pRough->hasValidBest());
    const MatchElement roughBest = pRough->best();
    const MatchRecord* pExact = exact(clipOver(pExcerpt.get(), roughBest.shift), b);
    ASSERT_TRUE(pExact && pExact->hasValidBest());
    const MatchElement exactBest = pExact->best();

    // 4000 frames = 79818 ms; with a shift step of 2 only fragments of one parity meet it.
    EXPECT_EQ(roughBest.shift, 79818);
    EXPECT_EQ(roughBest.count, 8);
    EXPECT_NEAR(roughBest.grade, 0.7299986f, 1e-6f);
    EXPECT_EQ(exactBest.shift, 79818);
    EXPECT_EQ(exactBest.count, 44);
    EXPECT_NEAR(exactBest.grade, 0.8801952f, 1e-6f);
}

} // namespace

#include "comparator_test.moc"
