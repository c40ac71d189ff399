/*
 * Tests compareBySortKeys and the track sort built on it. compareBySortKeys returns an int that
 * the tests read by sign, and they sort with stableSortBy, treating "< 0" as "goes first". As a
 * result, clips that compare as 1 in both directions keep their input order. The fixture registers
 * each clip's file and record time with linkFor before newClip creates the clip. It keeps every
 * clip it makes in owned and releases them when the fixture is destroyed.
 */
#include "result_model_builder.h"

#include "engine/sort_keys.h"

#include <gtest/gtest.h>

using namespace testmodel;

namespace {

// Collects the name field in list order. The sort tests compare this against the expected order.
std::vector<QString> names(const std::vector<SynchroClip*>& clips)
{
    std::vector<QString> result;
    for (const SynchroClip* pClip : clips)
        result.push_back(pClip->name);
    return result;
}

// Each test gets a fresh builder, so file links and clips never carry over between tests.
class SortKeysTest : public ::testing::Test {
protected:
    ResultModelBuilder builder;
    std::vector<SynchroClip*> owned;

    ~SortKeysTest() override
    {
        for (SynchroClip* pClip : owned)
            pClip->release();
    }

    // The record time defaults to a null QDateTime, meaning the file has none.
    SynchroClip* clip(const QString& sFile, int32_t iStart, int32_t iDuration = 1000,
                      const QDateTime& recordTime = QDateTime())
    {
        builder.linkFor(sFile, recordTime);
        owned.push_back(builder.newClip(sFile, iStart, iDuration));
        return owned.back();
    }
};

TEST_F(SortKeysTest, EmptyListAndUnknownCodesCompareAsAfter)
{
    SynchroClip* pA = clip(QStringLiteral("a.mov"), 0);
    // Comparing a clip with itself still gives 1 with an empty key list or an unknown code. Such a
    // list therefore never calls two clips equal.
    EXPECT_EQ(compareBySortKeys(pA, pA, {}), 1);
    EXPECT_EQ(compareBySortKeys(pA, pA, {42}), 1);
    EXPECT_EQ(compareBySortKeys(pA, pA, {SortKey::Start, SortKey::Duration}), 0);

    std::vector<SynchroClip*> clips = {clip(QStringLiteral("c.mov"), 30), clip(QStringLiteral("b.mov"), 20), pA};
    // The comparator returns 1 for every pair, so "< 0" is never true and the stable sort leaves
    // c, b, a as given.
    stableSortBy(clips, [](const SynchroClip* p, const SynchroClip* q) { return compareBySortKeys(p, q, {}) < 0; });
    EXPECT_EQ(names(clips), (std::vector<QString>{"c.mov", "b.mov", "a.mov"}));
}

TEST_F(SortKeysTest, ClipOrderKeysSortByStartAndNeverReorderDifferentFilesAtOneStart)
{
    const QDateTime early(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime late(QDate(2024, 1, 1), QTime(9, 0));
    std::vector<SynchroClip*> clips = {
        clip(QStringLiteral("late.mov"), 500, 1000, late),
        clip(QStringLiteral("early.mov"), 500, 1000, early),
        clip(QStringLiteral("first.mov"), 100),
        clip(QStringLiteral("late.mov"), 500, 2000),
    };
    clips.back()->name = QStringLiteral("late2.mov");
    // With keys {1, 6, 3}, the two clips of different files at start 500 each compare as 1 against
    // the other, so neither is placed first.
    EXPECT_EQ(compareBySortKeys(clips[0], clips[1], {1, 6, 3}), 1);
    EXPECT_EQ(compareBySortKeys(clips[1], clips[0], {1, 6, 3}), 1);
    // Same file, same recording time: equal.
    EXPECT_EQ(compareBySortKeys(clips[0], clips[3], {1, 6, 3}), 0);

    stableSortBy(clips, [](const SynchroClip* p, const SynchroClip* q) {
        return compareBySortKeys(p, q, {SortKey::Start, SortKey::SameFile, SortKey::RecordTime}) < 0;
    });
    // first.mov starts at 100 and leads. The three clips at 500 stay in input order; late2.mov was
    // only renamed and still uses the late.mov link.
    EXPECT_EQ(names(clips), (std::vector<QString>{"first.mov", "late.mov", "early.mov", "late2.mov"}));
}

TEST_F(SortKeysTest, FileNameKeysPutShorterNamesFirst)
{
    std::vector<SynchroClip*> clips = {clip(QStringLiteral("b.mov"), 0), clip(QStringLiteral("a.mov"), 0),
                                       clip(QStringLiteral("aa.mov"), 0)};
    stableSortBy(clips, [](const SynchroClip* p, const SynchroClip* q) {
        return compareBySortKeys(p, q, {SortKey::FileNameLength, SortKey::FileName, SortKey::RecordTime}) < 0;
    });
    // Length decides first: a.mov and b.mov have 5 characters and aa.mov has 6. The name then puts
    // a.mov before b.mov.
    EXPECT_EQ(names(clips), (std::vector<QString>{"a.mov", "b.mov", "aa.mov"}));
}

TEST_F(SortKeysTest, SortClipsRenumbersTheTrackAndKeepsItsStartOrder)
{
    builder.build(
        {{0, SourceType::Camera, {{3000, 500}, {1000, 500}, {2000, 500}, {0, 500}}}, {1, SourceType::Recorder, {}}});
    SynchroTrack* pTrack = builder.sequence()->trackAtGlobal(0);
    sortTrackClips(builder.sequence(), {SortKey::Start});
    // After the sort, each clip's index, its stored order and its order position must all equal
    // its place in clips(). Its start must be place × 1000.
    for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
        EXPECT_EQ(pTrack->clips()[i]->index, i);
        EXPECT_EQ(pTrack->clips()[i]->start, i * 1000);
        EXPECT_EQ(pTrack->orderIndex(i), static_cast<uint32_t>(i));
        EXPECT_EQ(pTrack->orderPositionOf(pTrack->clips()[i]), i);
    }
}

} // namespace
