#pragma once

#include "model/constants.h"

#include <QMap>
#include <QVector>
#include <cstdint>

// Layout ids with a fixed meaning for callers: below 1 is a plain numbered set.
constexpr int32_t kNumberedLayoutId = -1;
constexpr int32_t kMonoLayoutId = 4;

// What ChannelSystem::init does with the routing of the positions that stay.
enum class ChannelRouting {
    Keep,     // kept positions keep the channel they carried
    Renumber, // every position carries its own index
};

// The channels of an audio stream or clip: either a known layout of
// channelLayouts (id >= 1), or a plain numbered set of channels (id < 1).
struct ChannelSystem {
    int32_t layoutId = -1;
    // Layout: FFmpeg channel bit -> channel index; numbered set: index -> index.
    QMap<int, int> channelMap;
    // Routing list: the channel index that each position carries.
    QVector<int> channelList;

    // iLayoutId must be below 1 or a key of channelLayouts (std::out_of_range
    // otherwise); uCount is used only for numbered sets.
    void init(int32_t iLayoutId, ChannelRouting eRouting, uint8_t uCount);

    int channelCount() const { return channelList.size(); }

    bool operator==(const ChannelSystem& other) const;
    bool operator!=(const ChannelSystem& other) const { return !(*this == other); }
};

// The first layout (in id order) with uCount channels; the entry of id 0 when
// uCount is 0 or no layout has that many channels.
const ChannelLayoutInfo& defaultLayoutForChannels(uint8_t uCount);

// The id of defaultLayoutForChannels() for any int count (0 when none fits).
int32_t channelLayoutIdForCount(int iCount);
