/*
 * Checks how ChannelSystem builds its channelMap, which maps a channel's bit to its position, and
 * its channelList routing through init. It also checks the lookups from a channel count to a
 * default layout. Each init case starts either from a default system or from a preset routing made
 * by withList. This shows what the Keep and Renumber modes do to an existing list.
 */
#include "model/channel_system.h"

#include <gtest/gtest.h>

namespace {

// Presets only the routing, so init's Keep mode has an existing list to preserve or trim.
ChannelSystem withList(QVector<int> list)
{
    ChannelSystem system;
    system.channelList = std::move(list);
    return system;
}

} // namespace

TEST(ChannelSystem, DefaultsToNoLayoutAndNoChannels)
{
    const ChannelSystem system;
    EXPECT_EQ(system.layoutId, -1);
    EXPECT_TRUE(system.channelMap.isEmpty());
    EXPECT_EQ(system.channelCount(), 0);
}

TEST(ChannelSystem, InitsLayoutsByChannelBitOrder)
{
    ChannelSystem mono;
    // The mono layout holds the single channel bit 4, so it maps to position 0.
    mono.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
    EXPECT_EQ(mono.channelMap, (QMap<int, int>{{4, 0}}));
    EXPECT_EQ(mono.channelList, QVector<int>{0});

    ChannelSystem surround = withList({5, 4});
    // 0x60F sets bits 1, 2, 4, 8, 512 and 1024. These six channels take positions 0 to 5 in
    // ascending bit order.
    surround.init(0x60F, ChannelRouting::Keep, 0);
    EXPECT_EQ(surround.channelMap, (QMap<int, int>{{1, 0}, {2, 1}, {4, 2}, {8, 3}, {512, 4}, {1024, 5}}));
    // Without renumbering the kept routing stays; new positions carry their index.
    EXPECT_EQ(surround.channelList, (QVector<int>{5, 4, 2, 3, 4, 5}));

    // 0x63F also sets bits 16 and 32, which gives eight channels. Bit 16 lands at position 4 and
    // bit 1024 at position 7, and Renumber rewrites the list as 0 to 7.
    surround.init(0x63F, ChannelRouting::Renumber, 0);
    EXPECT_EQ(surround.channelList, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(surround.channelMap.value(16), 4);
    EXPECT_EQ(surround.channelMap.value(1024), 7);

    ChannelSystem stereo = withList({1, 0, 1});
    // Layout 3 has two channels, so the kept three-entry list is cut to two. The count of 9 plays
    // no part for a fixed layout.
    stereo.init(3, ChannelRouting::Keep, 9);
    EXPECT_EQ(stereo.channelList, (QVector<int>{1, 0}));
}

TEST(ChannelSystem, InitsNumberedSets)
{
    ChannelSystem kept = withList({1, 0});
    // The numbered layout takes its size from the count argument and maps each number to itself.
    kept.init(kNumberedLayoutId, ChannelRouting::Keep, 2);
    EXPECT_EQ(kept.channelList, (QVector<int>{1, 0}));
    EXPECT_EQ(kept.channelMap, (QMap<int, int>{{0, 0}, {1, 1}}));

    ChannelSystem renumbered = withList({1, 0});
    renumbered.init(kNumberedLayoutId, ChannelRouting::Renumber, 2);
    EXPECT_EQ(renumbered.channelList, (QVector<int>{0, 1}));

    ChannelSystem grown = withList({1, 0});
    // Layout 0 takes its size from the count, like the numbered layout. Keep extends the list {1,
    // 0} with the new indices 2 and 3.
    grown.init(0, ChannelRouting::Keep, 4);
    EXPECT_EQ(grown.layoutId, 0);
    EXPECT_EQ(grown.channelList, (QVector<int>{1, 0, 2, 3}));

    ChannelSystem emptied = withList({1, 0});
    emptied.init(kNumberedLayoutId, ChannelRouting::Renumber, 0);
    EXPECT_TRUE(emptied.channelList.isEmpty());
    EXPECT_TRUE(emptied.channelMap.isEmpty());
}

TEST(ChannelSystem, UnknownLayoutIdIsOutOfRange)
{
    ChannelSystem system;
    // 7 is not a key of the layout table, so init throws instead of leaving the system half set.
    EXPECT_THROW(system.init(7, ChannelRouting::Renumber, 2), std::out_of_range);
}

TEST(ChannelSystem, EqualityComparesIdMapAndList)
{
    ChannelSystem a;
    a.init(3, ChannelRouting::Renumber, 0);
    ChannelSystem b = a;
    EXPECT_EQ(a, b);
    b.channelList[0] = 1;
    EXPECT_NE(a, b);
    b = a;
    b.layoutId = 0;
    EXPECT_NE(a, b);
    b = a;
    b.channelMap[2] = 0;
    EXPECT_NE(a, b);
}

TEST(ChannelSystem, DefaultLayoutIsFirstWithTheChannelCount)
{
    const struct {
        int count;
        int32_t id;
    } cases[] = {{1, 4}, {2, 3}, {6, 1551}, {8, 1599}, {0, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 0}, {255, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(defaultLayoutForChannels(static_cast<uint8_t>(c.count)).id, c.id) << c.count;
        EXPECT_EQ(channelLayoutIdForCount(c.count), c.id) << c.count;
    }
    EXPECT_EQ(defaultLayoutForChannels(2).name, "Stereo");
    EXPECT_EQ(channelLayoutIdForCount(-2), 0);
    // 258 would wrap to 2, and so to id 3, if the int were narrowed to 8 bits first.
    EXPECT_EQ(channelLayoutIdForCount(258), 0); // not folded into 8 bits
}
