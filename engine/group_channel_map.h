#pragma once

#include <cstdint>
#include <map>

class SynchroClip;
class SynchroClipGroup;
class SynchroGroupSet;

// A short-lived view of a synchronization group set through its channels (a
// channel is one track id: an imported track with its overflow tracks). It
// sorts every group's clips into time order when it is made; in mode 1 it
// lists the channels from the least to the most populated.
class GroupChannelMap {
public:
    GroupChannelMap(SynchroGroupSet& set, int iMode);

    // Whether a comes before b: mode 0 by first starts, mode 1 by the mean
    // placed starts over the channels.
    bool compareGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const;
    // Re-orders the set's groups into file order on the channels.
    void orderGroupsByTime();
    // The gap that should lie between the end of a and the first clip of b:
    // the distance the two had after the placing by recording time.
    int32_t offsetBetweenGroups(const SynchroClipGroup* pA, const SynchroClipGroup* pB) const;

    // Key -> channel, iterated from the fewest clips.
    const std::map<int, uint32_t>& channels() const { return m_channels; }
    int mode() const { return m_iMode; }

private:
    float meanPlacedValue(const SynchroClipGroup* pGroup) const;

    SynchroGroupSet& m_set;
    int m_iMode;
    std::map<int, uint32_t> m_channels;
};
