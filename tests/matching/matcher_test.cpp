/*
 * Tests the Matcher's bookkeeping: the order-insensitive set of compared pairs, the rough and
 * exact record tables, the stop flag that ends a round, and the grade formulas of both modes. One
 * fixture Matcher reads the fixture's CompareParams and SynchroParams through pointers. Two
 * SynchroCache objects made without a link serve only as table keys. Rough records are written
 * straight into the table at the compare level, so checkStopMatch finds a cached result instead of
 * starting a comparison.
 */
#include "matching/matcher.h"

#include "comparator_words.h"
#include "model/settings/compare_params.h"
#include "model/settings/synchro_params.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace comparewords;

namespace {

class MatcherTest : public ::testing::Test {
protected:
    // A rough record of (a, b) at the matcher's level with one match of the given grade.
    void storeRough(const ComparatorClip& a, const ComparatorClip& b, float fGrade)
    {
        MatchElement element;
        element.shift = 500;
        element.grade = fGrade;
        const QVector<MatchElement> matches{element};
        // The record is stored as unused; the tests below see checkStopMatch mark it used and
        // resetForResync set used back to 0.
        m_matcher.roughTable().setRecord(a.pCache, b.pCache, &matches, qint16(m_compare.level), MatchRecord::kTopMatch, RecordUse::Unused);
    }

    // Builds a clip carrying only a cache pointer and a duration, which is enough for the pair
    // lookups and stop thresholds tested here.
    ComparatorClip clip(const SynchroCache* pCache, qint32 iDurationMs)
    {
        ComparatorClip result;
        result.pCache = pCache;
        result.durationMs = iDurationMs;
        return result;
    }

    CompareParams m_compare;
    SynchroParams m_synchro;
    // Declared after m_compare and m_synchro: members are built in declaration order, so both
    // exist before the Matcher is given their addresses.
    Matcher m_matcher{&m_compare, &m_synchro};
    // Made with a null link; only their addresses matter, as keys that identify a pair.
    SynchroCache m_cacheA{nullptr};
    SynchroCache m_cacheB{nullptr};
};

TEST_F(MatcherTest, WaitReturnsAtOnceWithoutTasks)
{
    m_matcher.waitForComparators();
    // With nothing started, the wait must return and the pending count stays zero.
    EXPECT_EQ(m_matcher.pendingCount(), 0);
}

TEST_F(MatcherTest, ComparedPairsAreFoundInEitherOrder)
{
    const ComparatorClip a = clip(&m_cacheA, 1000), b = clip(&m_cacheB, 2000);
    // Stored at level 2: lookups may swap the caches but must match the level, so level 0 stays
    // absent until it is added.
    m_matcher.addComparedPair(a, b, 2);
    EXPECT_TRUE(m_matcher.hasComparedPair(&m_cacheB, &m_cacheA, 2));
    EXPECT_TRUE(m_matcher.hasComparedPair(&m_cacheA, &m_cacheB, 2));
    EXPECT_FALSE(m_matcher.hasComparedPair(&m_cacheA, &m_cacheB, 0));
    m_matcher.addComparedPair(b, a, 0);
    EXPECT_TRUE(m_matcher.hasComparedPair(&m_cacheA, &m_cacheB, 0));
    // lastPair keeps the argument order of the latest add, so b comes first after
    // addComparedPair(b, a, 0).
    EXPECT_EQ(m_matcher.lastPair().first.pCache, &m_cacheB);
}

// A clip must last longer than 30000 ms, and the record grade at least 0.6, to end a round.
TEST_F(MatcherTest, StopMatchThresholds)
{
    struct Case {
        qint32 iDurationMs;
        float fGrade;
        bool bStops;
    };
    // The first two cases sit on each side of the duration bound at the grade bound; the third
    // drops the grade just below it.
    for (const Case& c : {Case{30000, 0.6f, false}, Case{30001, 0.6f, true}, Case{30001, 0.59f, false}}) {
        m_matcher.clearAll();
        const ComparatorClip a = clip(&m_cacheA, c.iDurationMs), b = clip(&m_cacheB, 60000);
        storeRough(a, b, c.fGrade);
        EXPECT_TRUE(m_matcher.checkStopMatch(a, b)); // a cached record needs no comparison
        EXPECT_EQ(m_matcher.stopRequested(), c.bStops) << c.iDurationMs << " " << c.fGrade;
        // The lookup limited to used records finds the pair, so checkStopMatch marks the cached
        // record used whether or not it stops.
        EXPECT_EQ(m_matcher.roughTable().record(&m_cacheA, &m_cacheB, MatchLookup::OnlyUsed) != nullptr, true);
        if (c.bStops) {
            // Stopping also files the pair as compared at level 0 and makes it the last pair, in
            // the order a, b.
            EXPECT_TRUE(m_matcher.hasComparedPair(&m_cacheA, &m_cacheB, 0));
            EXPECT_EQ(m_matcher.lastPair().first.pCache, &m_cacheA);
        }
    }
    // A record below the level is no cached result.
    m_matcher.clearAll();
    const ComparatorClip a = clip(&m_cacheA, 40000), b = clip(&m_cacheB, 40000);
    const QVector<MatchElement> none;
    m_matcher.roughTable().setRecord(a.pCache, b.pCache, &none, qint16(m_compare.level - 1), MatchRecord::kTopMatch, RecordUse::Unused);
    EXPECT_FALSE(m_matcher.checkStopMatch(a, b));
}

// While stopped, whole-clip comparisons are not started; range comparisons are, and their
// rough pass stores nothing but still ends its count.
TEST_F(MatcherTest, StopFlagHoldsBackRoughComparisons)
{
    const auto pC = cacheWith(randomWords(framesOf(20), 1));
    // Built from pC's own first record, so both caches hold the same words and the rough pass at
    // the end has a match to store.
    const auto pD = cacheWith(pC->records().front().words);
    const ComparatorClip a = clip(&m_cacheA, 40000), b = clip(&m_cacheB, 40000);
    storeRough(a, b, 0.9f);
    m_matcher.checkStopMatch(a, b);
    ASSERT_TRUE(m_matcher.stopRequested());

    const ComparatorClip c = clipOver(pC.get()), d = clipOver(pD.get());
    m_matcher.startComparator(c, d);
    // startComparator queues nothing while the stop flag is set.
    EXPECT_EQ(m_matcher.pendingCount(), 0);
    m_matcher.startComparatorForRanges(c, d, c.usedRange(), d.usedRange(), 0);
    m_matcher.waitForComparators();
    EXPECT_EQ(m_matcher.pendingCount(), 0);
    // The range comparison ran to the end yet left no rough record for the pair.
    EXPECT_EQ(m_matcher.roughTable().record(pC.get(), pD.get()), nullptr);

    m_matcher.setMode(CompareMode::Rough); // clears the stop flag
    m_matcher.startComparator(c, d);
    m_matcher.waitForComparators();
    EXPECT_NE(m_matcher.roughTable().record(pC.get(), pD.get()), nullptr);
}

TEST_F(MatcherTest, GradeFormulas)
{
    m_matcher.setMode(CompareMode::Exact);
    // With grade and the last two factors at 1 and votes equal to minVotes, only the vote factor
    // is left, and the expected value puts it at 0.5.
    EXPECT_FLOAT_EQ(m_matcher.gradeFormula(1.0f, m_compare.exact.minVotes, 1.0f, 1.0f), powf(powf(0.5f, 0.1f), 1.15f));
    m_matcher.setMode(CompareMode::Rough);
    // n = 8 votes with minVotes 4: v = 0.75.
    const float g = powf(0.75f, 0.65f) * powf(0.8f, 0.85f) * powf(0.5f, 0.66f) * powf(0.9f, float(0.1f / 1.2));
    EXPECT_FLOAT_EQ(m_matcher.gradeFormula(0.8f, 8, 0.5f, 0.9f), powf(g, 0.49f));
    // powf of a negative base with a non-integer exponent gives NaN, and NaN compares false
    // against any threshold.
    EXPECT_TRUE(std::isnan(m_matcher.gradeFormula(0.8f, 8, 0.5f, -0.5f))); // negative clarity never passes
}

TEST_F(MatcherTest, ResetKeepsOrDropsTheRoughTable)
{
    const ComparatorClip a = clip(&m_cacheA, 40000), b = clip(&m_cacheB, 40000);
    storeRough(a, b, 0.9f);
    m_matcher.roughTable().record(&m_cacheA, &m_cacheB)->used = 1;
    m_matcher.exactTable().setRecord(&m_cacheA, &m_cacheB, nullptr, 4, MatchRecord::kTopMatch, RecordUse::Used);
    m_matcher.addComparedPair(a, b, 0);

    // resetForResync drops compared pairs and exact records but keeps rough records, with their
    // matches, marked unused.
    m_matcher.resetForResync();
    EXPECT_FALSE(m_matcher.hasComparedPair(&m_cacheA, &m_cacheB, 0));
    EXPECT_TRUE(m_matcher.exactTable().isEmpty());
    const MatchRecord* pRecord = m_matcher.roughTable().record(&m_cacheA, &m_cacheB);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->used, 0);
    EXPECT_EQ(pRecord->matches.size(), 1);

    // clearAll, unlike resetForResync, also empties the rough table.
    m_matcher.clearAll();
    EXPECT_TRUE(m_matcher.roughTable().isEmpty());
}

} // namespace
