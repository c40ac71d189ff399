#pragma once

#include "model/insert_mode.h"
#include "model/reference_counter.h"
#include "model/time_math.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// A free stretch of a track's time line, in ms.
struct TimeGap {
    int32_t from = 0;
    int32_t to = 0;
};

template <class TrackT> void shiftClips(TrackT* pTrack, int32_t iPos, int32_t iOffset, InsertMode eMode);

// One lane of clips, with two ways to count them:
// - a clip index (uint32_t uIndex, the clip's `index`) is a clip's position
//   in the order the clips were added (`clips()`);
// - an order position (int32_t iPos) is its position in time order, by
//   (start, duration, address).
// The track keeps the time order sorted through every operation below; a
// caller that changes a clip's start or duration in place calls
// restoreClipOrder. The track owns one reference of every clip it holds.
//
// insertClipShifted and shiftClipAt are the operations the result model
// overrides to report moves; every generic path below goes through them.
template <class SequenceT, class TrackT, class ClipT, class SettingsT>
class BasicTrackT : public ReferenceCounter<TrackT> {
public:
    // A track is identified by its kind; its two indices are positions, kept
    // by the sequence, that change when tracks come and go.
    SequenceT* sequence = nullptr;
    int32_t globalIndex = -1; // position in the sequence's allTracks
    // Position among the sequence's tracks of the same kind; the timeline's
    // header reads it while a job renumbers the tracks.
    std::atomic<int32_t> kindIndex{-1};
    // The track's identity: TrackKind of an imported track; on a result track
    // the id of the imported track it shows, shared by its overflow tracks
    // (SynchroTrack::id() and SynchroClip::trackId() return it).
    uint32_t kind = 0;
    QString name;
    uint8_t enabled = 1;

    explicit BasicTrackT(uint32_t uKind = 0) : kind(uKind) {}
    BasicTrackT(const BasicTrackT&) = delete;
    BasicTrackT& operator=(const BasicTrackT&) = delete;

    ~BasicTrackT() override
    {
        // Detach every clip before the first release: a release can delete
        // linked clips, which must not find a half-dismantled track.
        std::deque<ClipT*> held;
        held.swap(m_clips);
        m_orderTable.clear();
        for (ClipT* pClip : held) {
            pClip->track = nullptr;
            pClip->index = -1;
        }
        for (ClipT* pClip : held)
            pClip->release();
    }

    int32_t clipCount() const { return static_cast<int32_t>(m_clips.size()); }
    // The clips by clip index.
    const std::deque<ClipT*>& clips() const { return m_clips; }

    // The latest time a clip end may reach.
    int32_t limit() const { return sequence ? sequence->settings.maxEnd : kNoTimeLimit; }

    // The clip index at an order position.
    virtual uint32_t orderIndex(int32_t iPos) const { return m_orderTable[iPos]; }
    virtual ClipT* orderedClip(int32_t iPos) const { return clipAt(orderIndex(iPos)); }
    virtual ClipT* clipAt(uint32_t uIndex) const { return m_clips[uIndex]; }
    // Insertion order, not time order. The track must not be empty.
    virtual ClipT* firstClip() const { return m_clips.front(); }
    virtual ClipT* lastClip() const { return m_clips.back(); }

    // The first order position whose clip ends after iTime; -1 when none.
    int32_t orderPositionAt(int32_t iTime) const
    {
        size_t uLo = 0;
        size_t uHi = m_orderTable.size();
        while (uLo < uHi) {
            const size_t uMid = (uLo + uHi) / 2;
            if (at(uMid)->end() > iTime)
                uHi = uMid;
            else
                uLo = uMid + 1;
        }
        return uLo < m_orderTable.size() ? static_cast<int32_t>(uLo) : -1;
    }

    // The order position of a clip on this track; -1 for a clip elsewhere.
    int32_t orderPositionOf(const ClipT* pClip) const
    {
        if (pClip->track != self() || pClip->index < 0)
            return -1;
        const size_t uPos = lowerBound(pClip->start, pClip->duration, pClip);
        return uPos < m_orderTable.size() && m_orderTable[uPos] == static_cast<uint32_t>(pClip->index)
                   ? static_cast<int32_t>(uPos)
                   : -1;
    }

    TimeGap gapBefore(int32_t iPos) const
    {
        const int32_t iCount = clipCount();
        if (iCount == 0)
            return {0, limit()};
        if (iPos < 1)
            return {0, at(0)->start};
        if (iPos >= iCount)
            return {at(iCount - 1)->end(), limit()};
        return {at(iPos - 1)->end(), at(iPos)->start};
    }

    TimeGap gapAfter(int32_t iPos) const
    {
        const int32_t iCount = clipCount();
        if (iCount == 0)
            return {0, limit()};
        if (iPos < 0)
            return {0, at(0)->start};
        if (iPos + 1 < iCount)
            return {at(iPos)->end(), at(iPos + 1)->start};
        return {at(iCount - 1)->end(), limit()};
    }

    // Places pClip at [iStart, iStart + iDuration) with in-offset iInOffset;
    // a clip that does not fit there is placed by the rule of eMode, or
    // refused. iOldPos is the clip's order position on its current track, -1
    // when unknown.
    InsertResult insertClip(ClipT* pClip, int32_t iStart, int32_t iDuration, int32_t iInOffset, InsertMode eMode,
                            int32_t iOldPos)
    {
        if (iOldPos == -1 && pClip->track)
            iOldPos = pClip->track->orderPositionOf(pClip);
        if (iStart < 0) {
            makeRoomBeforeZero(-static_cast<int64_t>(iStart));
            iStart = 0;
        }
        if (eMode == InsertMode::Unchecked) {
            const int32_t iPos = insertPosition(pClip, iStart, iDuration, iOldPos);
            setTiming(pClip, iStart, iDuration, iInOffset);
            placeAt(pClip, iPos, iOldPos);
            return {InsertOutcome::Placed, iPos};
        }

        const int32_t iEnd = std::min(addClamped(iStart, iDuration), limit());
        int32_t iPos = insertPosition(pClip, iStart, iEnd - iStart, iOldPos);
        const bool bOnThisTrack = pClip->track == self() && iOldPos >= 0;
        // The gap the clip lands in, as the table will be without its own
        // entry: moving forward past a neighbour looks one entry further.
        TimeGap room = (bOnThisTrack && iPos > iOldPos) ? gapAfter(iPos) : gapBefore(iPos);
        if (bOnThisTrack && room.from <= pClip->end() && room.to >= pClip->start) {
            // The clip may move inside the free room around itself.
            const TimeGap before = gapBefore(iOldPos);
            const TimeGap after = gapAfter(iOldPos);
            room.from = std::min({room.from, pClip->start, before.from, after.from});
            room.to = std::max({room.to, pClip->end(), before.to, after.to});
        }
        if (iStart >= room.from && iEnd <= room.to) {
            setTiming(pClip, iStart, iEnd - iStart, iInOffset);
            placeAt(pClip, iPos, iOldPos);
            return {InsertOutcome::Placed, iPos};
        }
        if (eMode == InsertMode::Refuse)
            return {InsertOutcome::Refused, -1};

        setTiming(pClip, iStart, iEnd - iStart, iInOffset);
        if (bOnThisTrack) {
            removeClip(iOldPos);
            iOldPos = -1;
        }
        applyModeRule(pClip, iPos, eMode);
        placeAt(pClip, iPos, iOldPos);
        return {InsertOutcome::PlacedByRule, -1};
    }

    virtual InsertResult insertClipShifted(ClipT* pClip, int32_t iDelta, InsertMode eMode)
    {
        return insertClip(pClip, addClamped(pClip->start, iDelta), pClip->duration, pClip->inOffset, eMode, -1);
    }

    virtual InsertResult shiftClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode, int32_t iOldPos)
    {
        ClipT* pClip = m_clips[uIndex];
        return insertClip(pClip, addClamped(pClip->start, iDelta), pClip->duration, pClip->inOffset, eMode, iOldPos);
    }

    // Takes the clip at an order position off the track; its reference passes
    // to the caller.
    void removeClip(int32_t iPos)
    {
        const uint32_t uIndex = m_orderTable[iPos];
        m_orderTable.erase(m_orderTable.begin() + iPos);
        for (uint32_t& uEntry : m_orderTable) {
            if (uEntry > uIndex)
                --uEntry;
        }
        ClipT* pClip = m_clips[uIndex];
        m_clips.erase(m_clips.begin() + uIndex);
        for (size_t u = uIndex; u < m_clips.size(); ++u)
            m_clips[u]->index = static_cast<int32_t>(u);
        pClip->track = nullptr;
        pClip->index = -1;
    }

    // Takes the clip at a clip index off the track and releases it.
    void removeClipAt(uint32_t uIndex)
    {
        ClipT* pClip = m_clips[uIndex];
        removeClip(orderPositionOf(pClip));
        pClip->release();
    }

    // Cuts pClip iAt ms after its start. The second part is a new clip that
    // goes onto the clip's track (when it has one); returns it, or null when
    // iAt does not lie inside the clip.
    ClipT* splitClip(ClipT* pClip, int32_t iAt)
    {
        if (iAt < 1 || iAt >= pClip->duration)
            return nullptr;
        ClipT* pSecond = new ClipT(*pClip);
        pSecond->start = addClamped(pClip->start, iAt);
        pSecond->inOffset = addClamped(pClip->inOffset, iAt);
        pSecond->duration = pClip->duration - iAt;
        pClip->duration = iAt;
        if (pClip->track) {
            // Shorter now, the first part may belong before a clip that
            // starts with it.
            pClip->track->restoreClipOrder(pClip);
            pClip->track->insertClipShifted(pSecond, 0, InsertMode::Unchecked);
        }
        return pSecond;
    }

    // Grows the clip at a clip index by up to iDelta ms, never past the end
    // of its media (in-offset + duration stays within the full duration).
    // Returns the applied delta, or -1 when the placement failed.
    int32_t extendClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode)
    {
        ClipT* pClip = m_clips[uIndex];
        const int64_t iRoom =
            std::max<int64_t>(0, static_cast<int64_t>(pClip->fullDuration) - pClip->inOffset - pClip->duration);
        iDelta = clampToInt32(std::min<int64_t>(iDelta, iRoom));
        const InsertResult result =
            insertClip(pClip, pClip->start, addClamped(pClip->duration, iDelta), pClip->inOffset, eMode, -1);
        return result.placed() ? iDelta : -1;
    }

    void unlinkAllClips()
    {
        for (size_t u = 0; u < m_clips.size(); ++u)
            m_clips[u]->unlinkAll();
    }

    // Moves the entry of a clip on this track whose start or duration was
    // changed in place to where its new key belongs. Its key changed, so its
    // entry is found by its clip index.
    void restoreClipOrder(const ClipT* pClip)
    {
        if (pClip->track != self() || pClip->index < 0)
            return;
        const auto it = std::find(m_orderTable.begin(), m_orderTable.end(), static_cast<uint32_t>(pClip->index));
        if (it == m_orderTable.end())
            return;
        m_orderTable.erase(it);
        const size_t uPos = upperBound(pClip->start, pClip->duration, pClip);
        m_orderTable.insert(m_orderTable.begin() + uPos, static_cast<uint32_t>(pClip->index));
    }

    // Puts the clips in a new clip index order (a permutation of clips());
    // the time order is rebuilt on the new indices.
    void setClipOrder(const std::vector<ClipT*>& ordered)
    {
        for (size_t u = 0; u < ordered.size(); ++u) {
            m_clips[u] = ordered[u];
            ordered[u]->index = static_cast<int32_t>(u);
        }
        for (size_t u = 0; u < m_orderTable.size(); ++u)
            m_orderTable[u] = static_cast<uint32_t>(u);
        std::sort(m_orderTable.begin(), m_orderTable.end(),
                  [this](uint32_t uA, uint32_t uB) { return indexLess(uA, uB); });
    }

protected:
    TrackT* self() { return static_cast<TrackT*>(this); }
    const TrackT* self() const { return static_cast<const TrackT*>(this); }

private:
    std::deque<ClipT*> m_clips;        // by clip index
    std::deque<uint32_t> m_orderTable; // clip indices by order position

    ClipT* at(size_t uPos) const { return m_clips[m_orderTable[uPos]]; }

    bool indexLess(uint32_t uA, uint32_t uB) const
    {
        const ClipT* pA = m_clips[uA];
        const ClipT* pB = m_clips[uB];
        return keyLess(pA->start, pA->duration, pA, pB->start, pB->duration, pB);
    }

    void moveClip(int32_t iFrom, int32_t iTo)
    {
        if (iFrom == iTo)
            return;
        const uint32_t uIndex = m_orderTable[iFrom];
        m_orderTable.erase(m_orderTable.begin() + iFrom);
        m_orderTable.insert(m_orderTable.begin() + iTo, uIndex);
    }

    static bool keyLess(int32_t iStartA, int32_t iDurA, const ClipT* pA, int32_t iStartB, int32_t iDurB,
                        const ClipT* pB)
    {
        if (iStartA != iStartB)
            return iStartA < iStartB;
        if (iDurA != iDurB)
            return iDurA < iDurB;
        return std::less<const ClipT*>()(pA, pB);
    }

    size_t lowerBound(int32_t iStart, int32_t iDuration, const ClipT* pClip) const
    {
        const auto it = std::lower_bound(m_orderTable.begin(), m_orderTable.end(), 0u, [&](uint32_t uEntry, uint32_t) {
            const ClipT* p = m_clips[uEntry];
            return keyLess(p->start, p->duration, p, iStart, iDuration, pClip);
        });
        return static_cast<size_t>(it - m_orderTable.begin());
    }

    size_t upperBound(int32_t iStart, int32_t iDuration, const ClipT* pClip) const
    {
        const auto it = std::upper_bound(m_orderTable.begin(), m_orderTable.end(), 0u, [&](uint32_t, uint32_t uEntry) {
            const ClipT* p = m_clips[uEntry];
            return keyLess(iStart, iDuration, pClip, p->start, p->duration, p);
        });
        return static_cast<size_t>(it - m_orderTable.begin());
    }

    // Where the clip's entry goes for its new key; a clip already on this
    // track is counted as if its own entry had left the table.
    int32_t insertPosition(const ClipT* pClip, int32_t iStart, int32_t iDuration, int32_t iOldPos) const
    {
        int32_t iPos = static_cast<int32_t>(upperBound(iStart, iDuration, pClip));
        if (pClip->track == self() && iOldPos >= 0 && iPos > iOldPos)
            --iPos;
        return iPos;
    }

    static void setTiming(ClipT* pClip, int32_t iStart, int32_t iDuration, int32_t iInOffset)
    {
        pClip->inOffset = iInOffset;
        pClip->start = iStart;
        pClip->duration = iDuration;
    }

    void placeAt(ClipT* pClip, int32_t iPos, int32_t iOldPos)
    {
        if (pClip->track) {
            if (iOldPos == -1)
                iOldPos = pClip->track->orderPositionOf(pClip);
            if (pClip->track == self()) {
                moveClip(iOldPos, iPos);
                return;
            }
            pClip->track->removeClip(iOldPos);
        }
        m_clips.push_back(pClip);
        const uint32_t uIndex = static_cast<uint32_t>(m_clips.size() - 1);
        m_orderTable.insert(m_orderTable.begin() + iPos, uIndex);
        pClip->track = self();
        pClip->index = static_cast<int32_t>(uIndex);
    }

    // A clip asked to start before 0 pushes the whole content right instead.
    void makeRoomBeforeZero(int64_t iAmount)
    {
        const int32_t iOffset = clampToInt32(iAmount);
        if (!sequence) {
            if (!m_clips.empty())
                shiftClips(self(), 0, iOffset, InsertMode::Unchecked);
            return;
        }
        for (TrackT* pTrack : sequence->allTracks) {
            const int32_t iFirst = pTrack->orderPositionAt(0);
            if (iFirst != -1)
                shiftClips(pTrack, iFirst, iOffset, InsertMode::Unchecked);
        }
    }

    void applyModeRule(ClipT* pClip, int32_t& iPos, InsertMode eMode)
    {
        switch (eMode) {
        case InsertMode::Overwrite: {
            const int32_t iFirst = orderPositionAt(pClip->start);
            if (iFirst != -1) {
                clearRange(pClip->start, pClip->end(), iFirst, -1);
                iPos = insertPosition(pClip, pClip->start, pClip->duration, -1);
            }
            break;
        }
        case InsertMode::Append:
            pClip->start = m_clips.empty() ? 0 : at(m_orderTable.size() - 1)->end();
            iPos = clipCount();
            break;
        case InsertMode::FitGap: {
            const TimeGap gap = gapBefore(iPos);
            const int32_t iFrom = std::max(pClip->start, gap.from);
            const int32_t iTo = std::min(gap.to, pClip->end());
            if (iTo <= iFrom)
                break;
            pClip->duration -= pClip->end() - iTo;
            if (iFrom > pClip->start) {
                const int32_t iCut = iFrom - pClip->start;
                pClip->start = iFrom;
                pClip->inOffset = addClamped(pClip->inOffset, iCut);
                pClip->duration -= iCut;
            }
            break;
        }
        case InsertMode::Push: {
            const TimeGap room = gapAfter(iPos - 1);
            const int64_t iNeeded = static_cast<int64_t>(std::max(pClip->start, room.from)) + pClip->duration - room.to;
            if (iNeeded > 0)
                shiftClips(self(), iPos, clampToInt32(iNeeded), InsertMode::Unchecked);
            if (iPos >= 1 && iPos <= clipCount())
                pClip->start = std::max(pClip->start, at(iPos - 1)->end());
            break;
        }
        default:
            break;
        }
    }

    // Frees [iFrom, iTo) of other clips from order position iFirst on (iSkip
    // excepted): clips inside it are removed and released, clips reaching in
    // are trimmed, a clip spanning it is cut in two around it.
    void clearRange(int32_t iFrom, int32_t iTo, int32_t iFirst, int32_t iSkip)
    {
        struct Cut {
            ClipT* pClip;
            int32_t iFrom;
            int32_t iTo;
        };
        std::vector<ClipT*> whole;
        std::vector<Cut> inner;
        bool bKeysChanged = false;
        for (int32_t iPos = iFirst; iPos < clipCount(); ++iPos) {
            if (iPos == iSkip)
                continue;
            ClipT* pClip = at(iPos);
            const int32_t iA = std::max(iFrom, pClip->start);
            const int32_t iB = std::min(iTo, pClip->end());
            if (iA >= iB)
                continue;
            if (iA == pClip->start && iB == pClip->end()) {
                whole.push_back(pClip);
            } else if (iA == pClip->start) {
                const int32_t iCut = std::min(iB - iA, pClip->duration - 1);
                pClip->duration -= iCut;
                pClip->inOffset = addClamped(pClip->inOffset, iCut);
                pClip->start += iCut;
                bKeysChanged = true;
            } else if (iB == pClip->end()) {
                pClip->duration -= std::min(iB - iA, pClip->duration - 1);
                bKeysChanged = true;
            } else {
                inner.push_back({pClip, iA, iB});
            }
        }
        // Trimmed heads can overtake their neighbours: the lookups below
        // need a sorted table.
        if (bKeysChanged)
            restoreOrder();
        for (const Cut& cut : inner) {
            splitClip(cut.pClip, cut.iTo - cut.pClip->start);
            cut.pClip->duration -= cut.iTo - cut.iFrom;
        }
        if (!inner.empty())
            restoreOrder();
        for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
            removeClip(orderPositionOf(*it));
            (*it)->release();
        }
    }

    void restoreOrder()
    {
        const auto less = [this](uint32_t uA, uint32_t uB) { return indexLess(uA, uB); };
        if (!std::is_sorted(m_orderTable.begin(), m_orderTable.end(), less))
            std::sort(m_orderTable.begin(), m_orderTable.end(), less);
    }
};

// Moves every clip from order position iPos on by iOffset ms; right moves
// start with the last clip so that no clip runs into one not yet moved.
template <class TrackT> void shiftClips(TrackT* pTrack, int32_t iPos, int32_t iOffset, InsertMode eMode)
{
    if (iOffset > 0) {
        for (int32_t i = pTrack->clipCount() - 1; i >= iPos; --i) {
            if (i < pTrack->clipCount())
                pTrack->shiftClipAt(pTrack->orderIndex(i), iOffset, eMode, i);
        }
    } else {
        for (int32_t i = iPos; i < pTrack->clipCount(); ++i)
            pTrack->shiftClipAt(pTrack->orderIndex(i), iOffset, eMode, i);
    }
}
