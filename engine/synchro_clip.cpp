/*
 * Implements the synchronization clip. It wraps a source clip, keeps sync partners with their
 * overlap shares per track, and moves itself or its linked partners through its track. Changes to
 * position, duration or state call publishFigures, which copies the current values under a mutex
 * so that figures() can read a consistent snapshot from another thread. notifyChanged then emits
 * changed only when a view is attached and the previous change was taken. Recursive partner moves
 * use the mark field so that each clip moves once per pass, which needs the caller to clear the
 * marks first.
 */
#include "engine/synchro_clip.h"

#include "engine/gui_thread.h"
#include "engine/placed_group.h"
#include "engine/result_model_ops.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "model/clip.h"
#include "model/media_file.h"

#include <algorithm>

SynchroClip::SynchroClip(Clip* pSource) : sourceClip(pSource)
{
    moveToGuiThread(this);
    if (!pSource)
        return;
    mediaLink = pSource->mediaLink;
    // A negative source start is clamped to 0.
    start = std::max(0, pSource->start);
    setFullDuration(pSource->fullDuration);
    setDuration(pSource->duration, InsertMode::FitGap);
    if (mediaLink && mediaLink->file())
        name = mediaLink->file()->fileInfo().completeBaseName();
    // Publishes a first snapshot so figures() is valid before any change.
    publishFigures();
}

// A fresh QObject base is made because QObject cannot be copied. Only the listed fields are
// copied.
SynchroClip::SynchroClip(const SynchroClip& other)
    : QObject(), BasicClipT(other), name(other.name), sourceClip(other.sourceClip), orderIndex(other.orderIndex),
      placedStart(other.placedStart), previous(other.previous), next(other.next),
      inMultiClipGroup(other.inMultiClipGroup), clearOfNeighbours(other.clearOfNeighbours),
      placedGroup(other.placedGroup), placedTrack(other.placedTrack), neighbourSide(other.neighbourSide),
      state(other.state)
{
    moveToGuiThread(this);
    // The copy shares the source clip, so it takes its own reference, which the destructor
    // releases.
    if (sourceClip)
        sourceClip->addRef();
    publishFigures();
}

SynchroClip::~SynchroClip()
{
    // Views hear of the removal only if one was attached.
    if (viewAttached.load())
        emit removed();
    if (sourceClip)
        sourceClip->release();
    // Each pass removes the clip from the first group it still belongs to, until it belongs to
    // none.
    while (!groups().empty())
        groups().front()->removeItem(this);
}

void SynchroClip::changeState(uint16_t uSet, uint16_t uClear)
{
    // Clearing comes before setting, so a bit in both masks ends up set. Example: state 0110 with
    // set 0001 and clear 0100 gives 0011.
    state = static_cast<uint16_t>((state & ~uClear) | uSet);
    publishFigures();
    emit stateUpdated(false);
}

SynchroCache* SynchroClip::synchroCache() const
{
    if (!mediaLink)
        return nullptr;
    // The cache is found by tag on the media link. qobject_cast gives null if the object stored
    // under that tag has another type.
    return qobject_cast<SynchroCache*>(mediaLink->cache(SynchroCache::kCacheTag));
}

ClipGroupT<SynchroClip>* SynchroClip::groupOfSet(uint32_t uSetId) const
{
    for (ClipGroupT<SynchroClip>* pGroup : groups()) {
        // Returns the first group whose set id matches.
        if (pGroup->setId() == uSetId)
            return pGroup;
    }
    return nullptr;
}

uint32_t SynchroClip::trackId() const
{
    // The track's kind serves as the track id; kNoGroup when the clip is on no track.
    return track ? track->kind : kNoGroup;
}

void SynchroClip::notifyChanged()
{
    publishFigures();
    // exchange(false) lets only the first notification after changeTaken was set emit. Later ones
    // stay silent until the flag is true again.
    if (viewAttached.load() && changeTaken.exchange(false))
        emit changed();
}

ClipFigures SynchroClip::figures() const
{
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    return m_figures;
}

void SynchroClip::publishFigures()
{
    std::lock_guard<std::mutex> lock(m_figuresMutex);
    // Written under the same lock as figures(), so a reader never sees half of an update.
    m_figures = {track, start, inOffset, duration, state};
}

InsertResult SynchroClip::moveBy(int32_t iDelta, InsertMode eMode)
{
    InsertResult result;
    if (track) {
        // A clip on a track moves through it so the mode applies. A refused move returns without
        // publishing or notifying.
        result = track->shiftClipAt(static_cast<uint32_t>(index), iDelta, eMode, -1);
        if (result.refused())
            return result;
    } else {
        // A clip without a track adds with clamping and stays at least 0: start 100 with delta
        // -300 gives 0.
        start = std::max(0, addClamped(start, iDelta));
    }
    notifyChanged();
    return result;
}

InsertResult SynchroClip::setPosition(int32_t iStart, InsertMode eMode)
{
    // The difference is taken in 64 bits and clamped, so distant targets cannot overflow.
    return moveBy(clampToInt32(static_cast<int64_t>(iStart) - start), eMode);
}

void SynchroClip::moveByWithLinked(int32_t iDelta, InsertMode eMode)
{
    moveBy(iDelta, eMode);
    // Marked after its own move, so partners reached through it skip it. Partners already marked
    // before the call are not moved.
    mark = 1;
    for (SynchroClip* pPartner : syncPartnersInOrder()) {
        if (pPartner->mark == 0) {
            pPartner->moveByWithLinked(iDelta, eMode);
            pPartner->mark = 1;
        }
    }
}

int32_t SynchroClip::setDurationNotify(double dMs, InsertMode eMode)
{
    const int32_t iResult = setDuration(dMs, eMode);
    // Only a negative result in Refuse mode skips the notification; other modes notify even on a
    // negative result.
    if (iResult < 0 && eMode == InsertMode::Refuse)
        return iResult;
    notifyChanged();
    return iResult;
}

int32_t SynchroClip::moveToFreeTrack(int32_t iStart, PlacedGroupChange ePlaced, FreeTrackSearch eSearch)
{
    if (!track)
        return -1;
    if (iStart == kCurrentStart)
        iStart = start;
    // A null result means no target track, so the clip stays put and -1 is returned.
    SynchroTrack* pTarget = track->findOrCreateFreeTrack(iStart, addClamped(iStart, duration), eSearch);
    if (!pTarget)
        return -1;

    // The old placed group and its union index are read before the move, so the new group can join
    // the same union.
    auto* pPlaced = ePlaced == PlacedGroupChange::NewInSameUnion
                        ? static_cast<PlacedGroup*>(groupOfSet(kPlacedGroupSetId))
                        : nullptr;
    SynchroSequence* pSequence = track->sequence;
    const uint32_t uUnion = pPlaced && pSequence ? pSequence->unions.groupIndexOf(pPlaced) : kNoGroup;

    const InsertResult result = moveClipOnTrack(this, pTarget, iStart, InsertMode::Unchecked);
    if (pPlaced) {
        pPlaced->removeItem(this);
        // The clip gets a new placed group of its own on the target track, joined to the old union
        // when the old group was in one.
        PlacedGroup* pNew = pTarget->placedGroups.groupAt(pTarget->placedGroups.createGroupWith(this));
        if (uUnion != kNoGroup)
            pSequence->unions.groupAt(uUnion)->addGroup(pNew);
    }
    return result.orderPos;
}

void SynchroClip::placeByNeighbour(NeighbourSide eSide)
{
    const bool bAfterPrevious = eSide == NeighbourSide::AfterPrevious;
    SynchroClip* pNeighbour = bAfterPrevious ? previous : next;
    if (!pNeighbour)
        return;
    neighbourSide = eSide;

    const auto bothAudible = [this, pNeighbour] { return hasAudibleAudio() && pNeighbour->hasAudibleAudio(); };
    // Keeps the offset to the neighbour from the placing. With the neighbour now at 5000 but
    // placed at 4000, and this clip placed at 4500, the start is 5500.
    int64_t iStart = static_cast<int64_t>(pNeighbour->start) - pNeighbour->placedStart + placedStart;
    if (bAfterPrevious) {
        // An overlap with the previous clip is pushed to its end, unless the clip is in a
        // multi-clip group where one of the two has no audible audio.
        if (iStart < pNeighbour->end() && (inMultiClipGroup == 0 || bothAudible()))
            iStart = pNeighbour->end();
    } else {
        if (iStart + duration > pNeighbour->start && (inMultiClipGroup == 0 || bothAudible()))
            iStart = static_cast<int64_t>(pNeighbour->start) - duration;
        // A start before 0 shifts all content right by the shortfall; for -300 everything moves by
        // 300 and the clip starts at 0.
        if (iStart < 0) {
            if (track && track->sequence)
                shiftContentFrom(track->sequence, 0, clampToInt32(-iStart));
            iStart = 0;
        }
    }
    const bool bAnchored = pNeighbour->hasState(ClipState::Synced | ClipState::AnchoredToSynced);
    // Anchored when the neighbour is synced or anchored itself, so anchoring passes along a chain
    // of neighbours.
    changeState(bAnchored ? ClipState::AnchoredToSynced : ClipState::PlacedByNeighbour);

    const int32_t iNewStart = clampToInt32(iStart);
    // First tries the spot on the current track in Refuse mode. Only when that is refused does the
    // clip go to a free track searched with FromSecond.
    if (!setPosition(iNewStart, InsertMode::Refuse).refused() || !track)
        return;
    if (SynchroTrack* pFree =
            track->findOrCreateFreeTrack(iNewStart, addClamped(iNewStart, duration), FreeTrackSearch::FromSecond))
        moveClipOnTrack(this, pFree, iNewStart, InsertMode::Unchecked);
}

bool SynchroClip::hasAudibleAudio() const
{
    if (!mediaLink || !mediaLink->info.hasAudio)
        return false;
    int64_t iSilentMs = 0;
    if (const SynchroCache* pCache = synchroCache()) {
        for (const SilentRange& range : pCache->silentRanges())
            iSilentMs += static_cast<int64_t>(range.endMs) - range.startMs;
    }
    // Audible when the silence summed over the cache's silent ranges is shorter than the media;
    // without a cache nothing counts as silent. Example: 60000 ms with 59000 ms silent is audible.
    return iSilentMs < mediaLink->durationMs();
}

float* SynchroClip::addSyncPartner(SynchroClip* pOther)
{
    const uint32_t uId = pOther->trackId();
    // A known partner is not counted twice. The pointer to its track's share is returned, or null
    // when there is none.
    if (syncPartners.contains(pOther)) {
        auto it = overlapShares.find(uId);
        return it == overlapShares.end() ? nullptr : &it.value();
    }
    syncPartners.insert(pOther);
    float& fShare = overlapShares[uId];
    // Shares add up per track. A 1000 ms clip at 0 with a partner spanning 750 to 2000 gains 0.25,
    // and a second partner like it on the same track makes 0.5.
    const int64_t iOverlap = static_cast<int64_t>(std::min(end(), pOther->end())) - std::max(start, pOther->start);
    // A zero duration skips the division, yet the share entry still exists at 0.
    if (iOverlap > 0 && duration > 0)
        fShare += static_cast<float>(static_cast<double>(iOverlap) / duration);
    return &fShare;
}

void SynchroClip::clearSyncPartners()
{
    syncPartners.clear();
    overlapShares.clear();
}

std::vector<SynchroClip*> SynchroClip::syncPartnersInOrder() const
{
    const auto place = [](const SynchroClip* pClip) {
        // Sorted by track index, then by position on the track. Partners without a track come
        // first at (-1, -1).
        return pClip->track ? std::make_pair(pClip->track->globalIndex, pClip->track->orderPositionOf(pClip))
                            : std::make_pair(-1, -1);
    };
    // Copying into a vector and sorting gives an order that does not depend on the set's iteration
    // order.
    std::vector<SynchroClip*> partners(syncPartners.cbegin(), syncPartners.cend());
    std::sort(partners.begin(), partners.end(),
              [&place](const SynchroClip* pX, const SynchroClip* pY) { return place(pX) < place(pY); });
    return partners;
}

FileRelation SynchroClip::orderRelation(const SynchroClip* pOther) const
{
    // Example: order indices 7 and 9 in the same placed group give -2, which is BeforeInSeries. A
    // difference of ±1 means directly before or after.
    const int32_t iDelta = static_cast<int32_t>(orderIndex - pOther->orderIndex);
    if (iDelta == 0)
        return FileRelation::Same;
    if (placedGroup == pOther->placedGroup) {
        if (iDelta == -1)
            return FileRelation::DirectlyBefore;
        if (iDelta == 1)
            return FileRelation::DirectlyAfter;
        return iDelta < 0 ? FileRelation::BeforeInSeries : FileRelation::AfterInSeries;
    }
    return iDelta < 0 ? FileRelation::BeforeUnrelated : FileRelation::AfterUnrelated;
}
