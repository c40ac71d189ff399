#include "result_model_builder.h"

#include "engine/group_channel_map.h"
#include "engine/placed_group.h"
#include "engine/synchro_group_set.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/media_link.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testmodel;

namespace {

class ClipGroupsTest : public ::testing::Test {
protected:
    ResultModelBuilder builder;
};

TEST_F(ClipGroupsTest, BackLinksFollowEveryMembershipChange)
{
    SynchroClip* pA = builder.newClip(QStringLiteral("a.mov"), 0, 1000);
    SynchroClip* pB = builder.newClip(QStringLiteral("b.mov"), 0, 1000);
    auto* pGroup = new SynchroClipGroup();

    pGroup->addItem(pA);
    pGroup->addItem(pA);
    EXPECT_EQ(pGroup->count(), 2u);
    ASSERT_EQ(pA->groups().size(), 1u);

    // The clip is still in the group once: it keeps its back link.
    pGroup->removeItemsAt(0, 1);
    EXPECT_EQ(pA->groups().size(), 1u);
    pGroup->removeItem(pA);
    EXPECT_TRUE(pA->groups().empty());

    pGroup->addItem(pA);
    pGroup->addItem(pA);
    pGroup->addItem(pB);
    // A clip listed twice leaves both entries when it dies.
    pA->release();
    EXPECT_EQ(pGroup->count(), 1u);
    EXPECT_EQ(pGroup->first(), pB);

    // An inserted clip is linked back as well, and leaves the group when it dies.
    SynchroClip* pC = builder.newClip(QStringLiteral("c.mov"), 0, 1000);
    pGroup->insertItem(pC, 0);
    EXPECT_EQ(pC->groups().size(), 1u);
    pC->release();
    EXPECT_EQ(pGroup->items(), std::vector<SynchroClip*>{pB});

    pGroup->release();
    EXPECT_TRUE(pB->groups().empty());
    pB->release();
}

TEST_F(ClipGroupsTest, SynchroGroupSetFindsGroupsThroughTheClipsAndDropsEmptiedOnes)
{
    SynchroClip* pA = builder.newClip(QStringLiteral("a.mov"), 0, 1000);
    SynchroClip* pB = builder.newClip(QStringLiteral("b.mov"), 0, 1000);
    SynchroClip* pLoose = builder.newClip(QStringLiteral("c.mov"), 0, 1000);
    PlacedGroupSet placed(kPlacedGroupSetId);
    placed.createGroupWith(pA);
    {
        SynchroGroupSet set;
        set.createGroupWith(pB);
        set.createGroupWith(pA);
        // The placed group comes first in a's list, but belongs to another set.
        EXPECT_EQ(set.groupOf(pA), set.groupAt(1));
        EXPECT_EQ(set.groupIndexOf(pA), 1u);
        EXPECT_EQ(set.groupOf(pLoose), nullptr);
        EXPECT_EQ(set.groupIndexOf(pLoose), kNoGroup);
        EXPECT_EQ(set.removeItem(pLoose), kNoGroup);

        EXPECT_EQ(set.mergeGroupsOfItems(pA, pB), 0u);
        EXPECT_EQ(set.groupCount(), 1u);
        EXPECT_EQ(set.removeItem(pB), 0u);
        EXPECT_EQ(set.removeItem(pA), kNoGroup);
        EXPECT_EQ(set.groupCount(), 0u);
        EXPECT_EQ(pA->groups().size(), 1u);
        set.createGroupWith(pB);
    }
    // The set died with its group: no back link may dangle.
    EXPECT_TRUE(pB->groups().empty());
    EXPECT_EQ(pA->groupOfSet(kPlacedGroupSetId), placed.groupAt(0));
    for (SynchroClip* pClip : {pA, pB, pLoose})
        pClip->release();
    EXPECT_TRUE(placed.groupAt(0)->isEmpty());
}

TEST_F(ClipGroupsTest, UnionsHoldPlacedGroupsByReference)
{
    SynchroClip* pA = builder.newClip(QStringLiteral("a.mov"), 0, 1000);
    PlacedGroupSet trackGroups(kPlacedGroupSetId);
    PlacedGroupsUnionSet unions(kPlacedGroupSetId);
    PlacedGroup* pPlaced = trackGroups.groupAt(trackGroups.createGroupWith(pA));
    EXPECT_EQ(pPlaced->kind(), 1);

    const uint32_t uUnion = unions.createGroupWith(pPlaced);
    EXPECT_EQ(pPlaced->refCount(), 2);
    EXPECT_EQ(unions.groupIndexOf(pPlaced), uUnion);
    EXPECT_EQ(unions.groupAt(uUnion)->setId(), kPlacedGroupSetId);

    trackGroups.clear();
    EXPECT_EQ(pPlaced->refCount(), 1);
    EXPECT_EQ(pA->groupOfSet(kPlacedGroupSetId), pPlaced);
    unions.removeItem(pPlaced);
    EXPECT_TRUE(pA->groups().empty());
    pA->release();
}

// Two camera tracks and a recorder track; each group holds one clip per listed track.
class GroupArrangeTest : public ClipGroupsTest {
protected:
    SynchroClipGroup* group(std::initializer_list<std::pair<uint32_t, int32_t>> members)
    {
        SynchroGroupSet& set = builder.sequence()->syncGroups;
        const uint32_t uGroup = set.createGroup();
        for (const auto& member : members)
            set.groupAt(uGroup)->addItem(builder.clip(member.first, member.second));
        return set.groupAt(uGroup);
    }
};

TEST_F(GroupArrangeTest, ChannelMapOrdersChannelsByClipCountThenId)
{
    builder.build({{0, SourceType::Camera, {{0, 100}, {200, 100}}},
                   {1, SourceType::Camera, {{0, 100}}},
                   {2, SourceType::Recorder, {{0, 100}}},
                   {3, SourceType::Recorder, {}}});
    group({{0, 0}});
    const GroupChannelMap map(builder.sequence()->syncGroups, GroupOrder::ByMeanPlacedStart);
    // Counts 2, 1, 1, 0 in id order: id 0 takes key 2, id 1 key 1, id 2 finds 1 and 2
    // taken and gets 3, id 3 key 0.
    std::vector<std::pair<int, uint32_t>> entries(map.channels().begin(), map.channels().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, uint32_t>>{{0, 3}, {1, 1}, {2, 0}, {3, 2}}));

    const GroupChannelMap plain(builder.sequence()->syncGroups, GroupOrder::ByFirstStart);
    EXPECT_TRUE(plain.channels().empty());
}

TEST_F(GroupArrangeTest, ArrangingAnEmptySetChangesNothing)
{
    builder.build({{0, SourceType::Camera, {{500, 100}}}, {1, SourceType::Recorder, {}}});
    builder.sequence()->syncGroups.arrangeGroupsInTime();
    EXPECT_EQ(builder.clip(0, 0)->start, 500);
}

TEST_F(GroupArrangeTest, GroupsWithoutSharedChannelKeepTheirPlacedDistance)
{
    // Group 1 on track 0, group 2 on track 1; placed 3000 ms apart, now overlapping.
    builder.build({{0, SourceType::Camera, {{1000, 1000, 1000}}}, {1, SourceType::Recorder, {{1200, 500, 4000}}}});
    builder.clip(0, 0)->orderIndex = 0;
    builder.clip(1, 0)->orderIndex = 1;
    group({{0, 0}});
    group({{1, 0}});
    builder.sequence()->syncGroups.arrangeGroupsInTime();
    // The first group goes to 0; the second keeps its placed distance to the first's
    // start: offset 0 + (4000 - 1000) - 1000 = 2000 after the first's end.
    EXPECT_EQ(builder.clip(0, 0)->start, 0);
    EXPECT_EQ(builder.clip(1, 0)->start, 3000);
}

TEST_F(GroupArrangeTest, NegativeOffsetsBecomeZeroSoGroupsNeverOverlap)
{
    // Placed in the reverse order of their file order: the offset comes out negative.
    builder.build({{0, SourceType::Camera, {{0, 2000, 5000}}}, {1, SourceType::Recorder, {{100, 1000, 0}}}});
    builder.clip(0, 0)->orderIndex = 0;
    builder.clip(1, 0)->orderIndex = 0;
    group({{0, 0}});
    group({{1, 0}});
    builder.sequence()->syncGroups.arrangeGroupsInTime();
    const SynchroClip* pFirst = builder.sequence()->syncGroups.groupAt(0)->first();
    const SynchroClip* pSecond = builder.sequence()->syncGroups.groupAt(1)->first();
    EXPECT_EQ(pFirst->start, 0);
    EXPECT_EQ(pSecond->start, pFirst->end());
}

TEST_F(GroupArrangeTest, AudioInOverlapNeedsFormedAudibleFingerprintsInBothGroups)
{
    builder.build({{0, SourceType::Camera, {{0, 10000}}}, {1, SourceType::Recorder, {{5000, 10000}, {15000, 1000}}}});
    group({{0, 0}});
    group({{1, 0}});
    group({{1, 1}});
    SynchroGroupSet& set = builder.sequence()->syncGroups;
    // A new cache replaces the link's old one.
    const auto formAll = [](SynchroClip* pClip, std::vector<SilentRange> silent) {
        auto* pCache = new SynchroCache(pClip->mediaLink);
        const double dStep = SynchroFragmentFormer::currentFrameStepMs();
        FingerprintRecord record;
        record.from = 0;
        record.to = static_cast<qint32>(std::ceil(20000 / dStep));
        record.words.assign(static_cast<size_t>(record.to), 1u);
        pCache->records().push_back(record);
        for (const SilentRange& range : silent)
            pCache->insertSilentRange(range);
    };
    // Not formed yet: no audio anywhere.
    EXPECT_FALSE(set.hasAudioInOverlap(0, 1));
    formAll(builder.clip(0, 0), {});
    formAll(builder.clip(1, 0), {{0, 6000}});
    // Overlap [5000, 10000]: the second clip covers media [0, 5000], all silent.
    EXPECT_FALSE(set.hasAudioInOverlap(0, 1));
    formAll(builder.clip(1, 0), {{0, 2000}});
    EXPECT_TRUE(set.hasAudioInOverlap(0, 1));
    // Groups that only touch share no time.
    formAll(builder.clip(1, 1), {});
    EXPECT_FALSE(set.hasAudioInOverlap(1, 2));
}

TEST_F(GroupArrangeTest, DepartFromUnionMovesTheGroupsClipsIntoOneNewUnion)
{
    builder.build({{0, SourceType::Camera, {{0, 1000}, {1000, 1000}}}, {1, SourceType::Recorder, {{0, 2000}}}});
    SynchroSequence* pSeq = builder.sequence();
    SynchroTrack* pCam = pSeq->trackAtGlobal(0);
    SynchroTrack* pRec = pSeq->trackAtGlobal(1);
    const uint32_t uCamGroup = pCam->placedGroups.createGroupWith(builder.clip(0, 0));
    pCam->placedGroups.groupAt(uCamGroup)->addItem(builder.clip(0, 1));
    pRec->placedGroups.createGroupWith(builder.clip(1, 0));
    const uint32_t uUnion = pSeq->unions.createGroupWith(pCam->placedGroups.groupAt(uCamGroup));
    pSeq->unions.groupAt(uUnion)->addGroup(pRec->placedGroups.groupAt(0));

    SynchroClipGroup* pSync = group({{0, 1}, {1, 0}});
    pSeq->departFromUnion(pSync);

    ASSERT_EQ(pSeq->unions.groupCount(), 2u);
    PlacedGroupsUnion* pNew = pSeq->unions.groupAt(1);
    EXPECT_EQ(pNew->groupCount(), 2u);
    EXPECT_EQ(pCam->placedGroups.groupCount(), 2u);
    EXPECT_EQ(pCam->placedGroups.groupAt(0)->items(), std::vector<SynchroClip*>{builder.clip(0, 0)});
    EXPECT_EQ(builder.clip(0, 1)->groupOfSet(kPlacedGroupSetId), pCam->placedGroups.groupAt(1));
    // The recorder's old placed group is left empty, not removed.
    EXPECT_TRUE(pRec->placedGroups.groupAt(0)->isEmpty());
    EXPECT_EQ(pNew->groupIndexOf(builder.clip(1, 0)), 1u);
}

} // namespace
