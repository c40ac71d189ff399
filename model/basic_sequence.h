#pragma once

#include "model/checked_at.h"
#include "model/reference_counter.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

// FNV-1a over the four bytes of a track kind (the key of the track map).
struct TrackKindHash {
    size_t operator()(uint32_t uKind) const
    {
        uint32_t uHash = 2166136261u;
        for (int i = 0; i < 4; ++i) {
            uHash ^= (uKind >> (8 * i)) & 0xFFu;
            uHash *= 16777619u;
        }
        return uHash;
    }
};

// A time line of tracks, shared by the editing model (Sequence) and the
// synchronization result (SynchroSequence). Every track t obeys
// t.sequence == this, allTracks[t.globalIndex] == t and
// tracksByKind[t.kind][t.kindIndex] == t; the sequence holds one reference of
// each track.
template <class SequenceT, class TrackT, class ClipT, class SettingsT>
class BasicSequenceT : public ReferenceCounter<SequenceT> {
public:
    using TrackList = std::deque<TrackT*>;

    std::unordered_map<uint32_t, TrackList, TrackKindHash> tracksByKind;
    TrackList allTracks;
    SettingsT settings;

    BasicSequenceT()
    {
        tracksByKind.rehash(8);
        tracksByKind.max_load_factor(1.0f);
    }
    BasicSequenceT(const BasicSequenceT&) = delete;
    BasicSequenceT& operator=(const BasicSequenceT&) = delete;

    ~BasicSequenceT() override { removeAllTracks(); }

    uint32_t trackCount() const { return static_cast<uint32_t>(allTracks.size()); }
    // The track at a global position.
    TrackT* trackAtGlobal(uint32_t uGlobalIndex) const { return allTracks[uGlobalIndex]; }

    // The track at an index within its kind; a kind the sequence does not
    // hold raises std::out_of_range.
    TrackT* trackAt(uint32_t uIndex, uint32_t uKind) const { return checkedAt(tracksByKind, uKind)[uIndex]; }

    uint32_t trackCountOfKind(uint32_t uKind) const
    {
        const auto it = tracksByKind.find(uKind);
        return it == tracksByKind.end() ? 0u : static_cast<uint32_t>(it->second.size());
    }

    // Files a track, taking over the caller's reference. An index of -1 or
    // past the end appends to both lists; an index inside the list of its
    // kind (bPerKind) or the global list (otherwise) inserts it there and
    // appends it to the other list.
    void addTrack(TrackT* pTrack, int32_t iIndex = -1, bool bPerKind = true)
    {
        pTrack->sequence = static_cast<SequenceT*>(this);
        TrackList& ofKind = tracksByKind[pTrack->kind];
        const bool bInsertKind = bPerKind && iIndex >= 0 && static_cast<size_t>(iIndex) < ofKind.size();
        const bool bInsertGlobal = !bPerKind && iIndex >= 0 && static_cast<size_t>(iIndex) < allTracks.size();
        if (bInsertKind) {
            ofKind.insert(ofKind.begin() + iIndex, pTrack);
            renumberKind(ofKind, iIndex);
        } else {
            ofKind.push_back(pTrack);
            pTrack->kindIndex = static_cast<int32_t>(ofKind.size() - 1);
        }
        if (bInsertGlobal) {
            allTracks.insert(allTracks.begin() + iIndex, pTrack);
            renumberGlobal(iIndex);
        } else {
            allTracks.push_back(pTrack);
            pTrack->globalIndex = static_cast<int32_t>(allTracks.size() - 1);
        }
    }

    // Takes the track at an index within its kind out of the sequence and
    // releases it.
    void removeTrack(uint32_t uIndex, uint32_t uKind)
    {
        TrackT* pTrack = trackAt(uIndex, uKind);
        const int32_t iGlobal = pTrack->globalIndex;
        allTracks.erase(allTracks.begin() + iGlobal);
        renumberGlobal(iGlobal);
        TrackList& ofKind = tracksByKind[uKind];
        ofKind.erase(ofKind.begin() + uIndex);
        renumberKind(ofKind, static_cast<int32_t>(uIndex));
        pTrack->sequence = nullptr;
        pTrack->globalIndex = -1;
        pTrack->kindIndex = -1;
        pTrack->release();
    }

    // Removes every track, each kind from its last index down.
    void removeAllTracks()
    {
        for (auto& entry : tracksByKind) {
            const uint32_t uKind = entry.first;
            for (size_t u = entry.second.size(); u > 0; --u)
                removeTrack(static_cast<uint32_t>(u - 1), uKind);
        }
    }

    // The kind of the track at a global position, with its index within the
    // kind; -1 and -1 when there is no such track.
    int32_t trackKindAndIndex(uint32_t uGlobalIndex, int32_t& iIndexOut) const
    {
        iIndexOut = -1;
        if (uGlobalIndex >= allTracks.size())
            return -1;
        const TrackT* pTrack = allTracks[uGlobalIndex];
        for (const auto& entry : tracksByKind) {
            for (size_t u = 0; u < entry.second.size(); ++u) {
                if (entry.second[u] == pTrack) {
                    iIndexOut = static_cast<int32_t>(u);
                    return static_cast<int32_t>(entry.first);
                }
            }
        }
        return -1;
    }

private:
    static void renumberKind(TrackList& ofKind, int32_t iFrom)
    {
        for (size_t u = static_cast<size_t>(iFrom); u < ofKind.size(); ++u)
            ofKind[u]->kindIndex = static_cast<int32_t>(u);
    }

    void renumberGlobal(int32_t iFrom)
    {
        for (size_t u = static_cast<size_t>(iFrom); u < allTracks.size(); ++u)
            allTracks[u]->globalIndex = static_cast<int32_t>(u);
    }
};
