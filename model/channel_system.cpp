/*
 * Builds and compares channel systems and finds a default layout for a channel count. init either
 * numbers channels plainly or maps each bit of a layout id to an index through channelNames. The
 * free functions search channelLayouts in id order.
 */
#include "channel_system.h"

#include <algorithm>

void ChannelSystem::init(int32_t iLayoutId, ChannelRouting eRouting, uint8_t uCount)
{
    const bool bRenumber = eRouting == ChannelRouting::Renumber;
    layoutId = iLayoutId;
    if (iLayoutId < 1) {
        const int oldSize = channelList.size();
        const int count = uCount;
        channelList.resize(count);
        // With Keep, only positions past the old size are numbered: growing 2 channels to 4
        // numbers positions 2 and 3 and leaves 0 and 1 as they were.
        const int firstNumbered = bRenumber ? 0 : std::min(oldSize, count);
        for (int i = firstNumbered; i < count; ++i)
            channelList[i] = i;
        channelMap.clear();
        for (int i = 0; i < count; ++i)
            channelMap.insert(i, i);
        return;
    }

    const ChannelLayoutInfo& layout = checkedAt(channelLayouts, iLayoutId);
    const int oldSize = channelList.size();
    channelList.resize(layout.channelCount);
    for (int i = oldSize; i < channelList.size(); ++i)
        channelList[i] = i;
    channelMap.clear();
    int index = 0;
    // channelNames iterates in ascending bit order, so indices follow the bits: for 0x60F (bits 1,
    // 2, 4, 8, 512, 1024) Side Left gets index 4 and Side Right 5.
    for (const auto& entry : channelNames) {
        if ((iLayoutId & entry.first) == 0)
            continue;
        channelMap.insert(entry.first, index);
        if (bRenumber && index < channelList.size())
            channelList[index] = index;
        ++index;
    }
}

bool ChannelSystem::operator==(const ChannelSystem& other) const
{
    return layoutId == other.layoutId && channelMap == other.channelMap && channelList == other.channelList;
}

const ChannelLayoutInfo& defaultLayoutForChannels(uint8_t uCount)
{
    if (uCount != 0) {
        for (const auto& entry : channelLayouts) {
            if (entry.second.channelCount == uCount)
                return entry.second;
        }
    }
    return channelLayouts.at(0);
}

int32_t channelLayoutIdForCount(int iCount)
{
    // Counts outside 1..255 are rejected here, since the cast to uint8_t would wrap 256 to 0.
    if (iCount <= 0 || iCount > UINT8_MAX)
        return 0;
    return defaultLayoutForChannels(static_cast<uint8_t>(iCount)).id;
}
