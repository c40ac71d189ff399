/*
 * Tests the generic group containers with plain Items held by pointer into a fixed array. fill
 * creates groups and puts consecutive items into them, and values reads a group back as numbers.
 * The tests cover lookups, merges, splits, moves and removal, plus reference-counted sharing of
 * one group between two sets. A plain set keeps a group once it is empty, while the uni-set drops
 * it.
 */
#include "engine/groups_set.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Item {
    int iValue;
};

using Group = ItemGroupT<Item>;
using Set = GroupsSetT<Group, Item>;
using UniSet = GroupsUniSetT<Group, Item>;

class GroupTemplatesTest : public ::testing::Test {
protected:
    // The array outlives every set in a test, so the group pointers into it stay valid.
    std::array<Item, 10> items{{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}};

    // Groups of the given sizes, filled with consecutive items.
    void fill(Set& set, std::initializer_list<int> sizes)
    {
        // The counter runs on across groups, so sizes {1, 2} give groups {0} and {1, 2}.
        size_t uNext = 0;
        for (int iSize : sizes) {
            const uint32_t uGroup = set.createGroup();
            for (int i = 0; i < iSize; ++i)
                set.groupAt(uGroup)->addItem(&items[uNext++]);
        }
    }

    static std::vector<int> values(const Group* pGroup)
    {
        std::vector<int> result;
        for (const Item* pItem : pGroup->items())
            result.push_back(pItem->iValue);
        return result;
    }
};

TEST_F(GroupTemplatesTest, LookupsOnAnEmptySetFindNothing)
{
    // The constructor argument is the set id that setId() reports; lookups in an empty set find
    // nothing.
    Set set(7);
    int iPosition = 5;
    EXPECT_EQ(set.groupOf(&items[0]), nullptr);
    // On a miss findItem also resets the position to -1.
    EXPECT_EQ(set.findItem(&items[0], iPosition), kNoGroup);
    EXPECT_EQ(iPosition, -1);
    EXPECT_EQ(set.groupIndexOf(&items[0]), kNoGroup);
    EXPECT_EQ(static_cast<int32_t>(kNoGroup), -1);
}

TEST_F(GroupTemplatesTest, ItemInTwoGroupsIsFoundInTheFirst)
{
    Set set(2);
    fill(set, {2, 2});
    // Item 1 is now both at position 1 of group 0 and in group 1; lookups stop at the lower group.
    set.groupAt(1)->addItem(&items[1]);
    int iPosition = -1;
    EXPECT_EQ(set.findItem(&items[1], iPosition), 0u);
    EXPECT_EQ(iPosition, 1);
    EXPECT_EQ(set.groupOf(&items[1]), set.groupAt(0));
    EXPECT_EQ(set.groupAt(0)->setId(), 2u);
}

TEST_F(GroupTemplatesTest, MergeGroupsKeepsTheAskedGroup)
{
    struct Case {
        uint32_t uA, uB;
        KeptGroup eKept;
        uint32_t uResult;
        uint32_t uKeptIndexAfter;
        std::vector<int> keptItems;
    };
    // Groups: 0 = {0}, 1 = {1, 2}, 2 = {3}, 3 = {4, 5}.
    const std::vector<Case> cases = {
        {3, 1, KeptGroup::LowerIndex, 1, 1, {1, 2, 4, 5}},
        {1, 3, KeptGroup::First, 1, 1, {1, 2, 4, 5}},
        {3, 1, KeptGroup::First, 3, 2, {4, 5, 1, 2}},
        {2, 2, KeptGroup::LowerIndex, 2, 2, {3}},
    };
    for (const Case& c : cases) {
        Set set;
        fill(set, {1, 2, 1, 2});
        const uint32_t uBefore = set.groupCount();
        EXPECT_EQ(set.mergeGroups(c.uA, c.uB, c.eKept), c.uResult);
        EXPECT_EQ(set.groupCount(), c.uA == c.uB ? uBefore : uBefore - 1);
        EXPECT_EQ(values(set.groupAt(c.uKeptIndexAfter)), c.keptItems) << c.uA << "," << c.uB;
    }
}

TEST_F(GroupTemplatesTest, MergeGroupsOfItems)
{
    Set set;
    fill(set, {2, 2});
    // Items already in one group return that group and leave the count unchanged. An item in no
    // group gives kNoGroup.
    EXPECT_EQ(set.mergeGroupsOfItems(&items[0], &items[1]), 0u);
    EXPECT_EQ(set.groupCount(), 2u);
    EXPECT_EQ(set.mergeGroupsOfItems(&items[0], &items[9]), kNoGroup);
    // Items in groups 1 and 0 merge into group 0, with group 0's items first.
    EXPECT_EQ(set.mergeGroupsOfItems(&items[3], &items[0]), 0u);
    ASSERT_EQ(set.groupCount(), 1u);
    EXPECT_EQ(values(set.groupAt(0)), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(GroupTemplatesTest, SplitAndMoveItems)
{
    Set set;
    fill(set, {5});
    // Moves two items from position 2 of group 0 into a new group 1. A count of 0 still creates an
    // empty group 2.
    EXPECT_EQ(set.splitGroup(0, 2, 2), 1u);
    EXPECT_EQ(values(set.groupAt(0)), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(values(set.groupAt(1)), (std::vector<int>{2, 3}));
    EXPECT_EQ(set.splitGroup(0, 0, 0), 2u);
    EXPECT_TRUE(set.groupAt(2)->isEmpty());

    // Moves two items from position 1 of group 0 into group 2.
    set.moveItems(2, 0, 1, 2);
    EXPECT_EQ(values(set.groupAt(0)), (std::vector<int>{0}));
    EXPECT_EQ(values(set.groupAt(2)), (std::vector<int>{1, 4}));
}

TEST_F(GroupTemplatesTest, RemoveItemLeavesAnEmptyGroupButTheUniSetDropsIt)
{
    Set set;
    fill(set, {1, 2});
    // removeItem returns the index of the group the item left.
    EXPECT_EQ(set.removeItem(&items[0]), 0u);
    EXPECT_EQ(set.groupCount(), 2u);
    EXPECT_TRUE(set.groupAt(0)->isEmpty());
    EXPECT_EQ(set.removeItem(&items[9]), kNoGroup);

    UniSet uni;
    uni.createGroupWith(&items[0]);
    uni.createGroupWith(&items[1]);
    uni.groupAt(1)->addItem(&items[2]);
    // Removing the only item drops its group, so the result is kNoGroup and the former group 1
    // becomes 0.
    EXPECT_EQ(uni.removeItem(&items[0]), kNoGroup);
    EXPECT_EQ(uni.groupCount(), 1u);
    EXPECT_EQ(uni.removeItem(&items[1]), 0u);
    EXPECT_EQ(uni.removeItem(&items[7]), kNoGroup);
    EXPECT_EQ(uni.groupCount(), 1u);
}

TEST_F(GroupTemplatesTest, SharedGroupSurvivesTheFirstSetAndDiesWithTheLast)
{
    auto* pFirst = new Set(1);
    Set second(2);
    fill(*pFirst, {2});
    Group* pGroup = pFirst->groupAt(0);
    // Adding the group to a second set raises its reference count and gives it that set's id.
    EXPECT_EQ(second.addGroup(pGroup), 0u);
    EXPECT_EQ(pGroup->refCount(), 2);
    EXPECT_EQ(pGroup->setId(), 2u);

    // Clearing the first set drops only its reference, so the second set still sees the items.
    pFirst->clear();
    EXPECT_EQ(pFirst->groupCount(), 0u);
    EXPECT_EQ(pGroup->refCount(), 1);
    EXPECT_EQ(values(second.groupAt(0)), (std::vector<int>{0, 1}));
    pFirst->release();

    second.removeGroup(pGroup); // the last reference: the sanitizer sees any leak or double free
    EXPECT_EQ(second.groupCount(), 0u);
}

} // namespace
