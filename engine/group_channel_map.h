#pragma once

#include <cstdint>
#include <map>

class SynchroClip;
class SynchroClipGroup;
class SynchroGroupSet;

// How a GroupChannelMap compares groups.
enum class GroupOrder {
    ByFirstStart = 0,      // the starts of their first clips
    ByMeanPlacedStart = 1, // the mean placed start of their clips over the channels
};

// A short-lived view of a synchronization group set through its channels (a
// channel is one track id: an imported track with its overflow tracks). It
// sorts every group's clips into time order when it is made; ordering by mean
// placed start, it lists the channels from the least to the most populated.
class GroupChannelMap {
public:
    GroupChannelMap(SynchroGroupSet& set, GroupOrder eOrder);

    // Whether a comes before b in the map's order.
    bool compareGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const;
    // Re-orders the set's groups into file order on the channels.
    void orderGroupsByTime();
    // The gap that should lie between the end of a and the first clip of b:
    // the distance the two had after the placing by recording time.
    int32_t offsetBetweenGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const;

    // Key -> channel, iterated from the fewest clips.
    const std::map<int, uint32_t>& channels() const { return m_channels; }

private:
    float meanPlacedValue(const SynchroClipGroup* pGroup) const;

    SynchroGroupSet& m_set;
    GroupOrder m_eOrder;
    std::map<int, uint32_t> m_channels;
};
