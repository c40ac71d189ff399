/*
 * A result sequence sets itself up on the GUI thread, has each content announcement publish clip
 * figures before the view reacts, and builds a view only where widgets can exist. It files tracks,
 * tells connected views of added and closed tracks, and keeps the atomic progress counters the
 * main window reads. Read progress goes through countReadUpTo, which only raises a clip's counted
 * amount, so each clip's media adds to analysedAmount at most once. The sequence also records clip
 * placements, lets a group leave its union into fresh groups, and makes, loads and clears the
 * clips' fingerprint caches.
 */
#include "engine/synchro_sequence.h"

#include "engine/gui_thread.h"
#include "engine/sequence_view_factory.h"
#include "matching/synchro_cache.h"
#include "model/logging.h"
#include "model/media_file.h"

#include <QApplication>
#include <QWidget>
#include <QMetaMethod>
#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace {
uint32_t floorAtZero(int64_t iValue)
{
    // Clamps to [0, UINT32_MAX], so counters decremented below zero stay at 0.
    return iValue < 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(iValue, UINT32_MAX));
}
} // namespace

SynchroSequence::SynchroSequence(QWidget* pTimelineParent)
{
    settings.reset();
    moveToGuiThread(this);
    moveToGuiThread(&userLog);
    // The view's full update reads every clip's figures: each announcement
    // publishes them first, on the announcing thread (connected before the
    // view, so this runs before the view's update is queued).
    connect(this, &SynchroSequence::updateUiContent, this, &SynchroSequence::publishClipFigures,
            Qt::DirectConnection);
    // Widgets exist only in a widget application, on its GUI thread.
    const SequenceViewFactory pFactory = sequenceViewFactory();
    // The view is made only with a registered factory, on the GUI thread, under a QApplication.
    if (pFactory && onGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_pView = pFactory(this, pTimelineParent);
}

// Members go in reverse order (unions, groups, hash, log), then the generic
// part removes every track.
SynchroSequence::~SynchroSequence()
{
    // The pointer is null when the parent widget already destroyed the view.
    if (QWidget* pView = m_pView.data()) {
        if (onGuiThread())
            pView->close();
        else
            QMetaObject::invokeMethod(pView, "close", Qt::QueuedConnection);
        // deleteLater runs after a queued close on the view's thread.
        pView->deleteLater();
    }
}

QWidget* SynchroSequence::view() const
{
    return m_pView.data();
}

void SynchroSequence::appendTrack(SynchroTrack* pTrack)
{
    const auto it = tracksByKind.find(pTrack->kind);
    if (it != tracksByKind.end() && !it->second.empty()) {
        pTrack->sourceType = it->second.front()->sourceType;
        pTrack->ordinal = it->second.front()->ordinal;
    }
    addTrack(pTrack);
    // A reference is taken only when a receiver exists, so an unconnected sequence adds none.
    if (isSignalConnected(QMetaMethod::fromSignal(&SynchroSequence::addTrackUi))) {
        // The receiver (the view's track row) owns this reference.
        pTrack->addRef();
        emit addTrackUi(pTrack);
    }
}

void SynchroSequence::publishClipFigures()
{
    forEachClip([](const SynchroTrack*, SynchroClip* pClip) { pClip->publishFigures(); });
}

int SynchroSequence::countTracksOfType(uint32_t uSourceType) const
{
    return static_cast<int>(std::count_if(allTracks.begin(), allTracks.end(), [uSourceType](const SynchroTrack* p) {
        return p->sourceType == uSourceType;
    }));
}

uint32_t SynchroSequence::clipCountOfKind(uint32_t uId) const
{
    const auto it = tracksByKind.find(uId);
    if (it == tracksByKind.end())
        return 0;
    uint32_t uCount = 0;
    for (const SynchroTrack* pTrack : it->second)
        uCount += static_cast<uint32_t>(pTrack->clipCount());
    return uCount;
}

int32_t SynchroSequence::earliestStartAfter(int32_t iTime, StartSearch eSearch) const
{
    int32_t iEarliest = kNoTimeLimit;
    for (const SynchroTrack* pTrack : allTracks) {
        // The position of the first clip ending after iTime; -1 when the track has none.
        int32_t iPos = pTrack->orderPositionAt(iTime);
        if (iPos == -1)
            continue;
        const SynchroClip* pClip = pTrack->orderedClip(iPos);
        // StartingAfter passes over a clip that starts at or before iTime for the next one, and a
        // track without a next clip drops out.
        if (eSearch == StartSearch::StartingAfter && pClip->start <= iTime) {
            if (++iPos >= pTrack->clipCount())
                continue;
            pClip = pTrack->orderedClip(iPos);
        }
        iEarliest = std::min(iEarliest, pClip->start);
    }
    // kNoTimeLimit stays only when no track had a candidate.
    return iEarliest == kNoTimeLimit ? -1 : iEarliest;
}

int SynchroSequence::clipsTotal() const
{
    int64_t iTotal = 0;
    // Summed in 64 bits and clamped, so long sequences do not overflow int.
    forEachClip([&iTotal](const SynchroTrack*, const SynchroClip* pClip) { iTotal += pClip->duration; });
    return clampToInt32(iTotal);
}

int SynchroSequence::formedDurationTotal() const
{
    int64_t iTotal = 0;
    forEachClip([&iTotal](const SynchroTrack*, const SynchroClip* pClip) {
        // Clips without a cache add nothing; a cache shared by clips counts once per clip.
        if (const SynchroCache* pCache = pClip->synchroCache())
            iTotal += pCache->formedDuration();
    });
    return clampToInt32(iTotal);
}

void SynchroSequence::resetCounters(UserLogReset eLog)
{
    // Fewer than two tracks leave nothing to synchronize.
    status = trackCount() < 2 ? SyncStatus::Impossible : SyncStatus::NotRun;
    uint32_t uClips = 0;
    for (const SynchroTrack* pTrack : allTracks)
        uClips += static_cast<uint32_t>(pTrack->clipCount());
    clipsForMatching = uClips;
    syncedClips = 0;
    totalDuration = floorAtZero(clipsTotal());
    clipCount = uClips;
    int64_t iFormed = 0;
    forEachClip([&iFormed](const SynchroTrack*, SynchroClip* pClip) {
        const SynchroCache* pCache = pClip->synchroCache();
        pClip->countedRead = pCache ? pCache->formedDuration() : 0;
        iFormed += pClip->countedRead;
    });
    // Capped at the total duration, so the progress never shows more than 100 percent.
    analysedAmount = static_cast<qint32>(std::min<int64_t>(clampToInt32(iFormed), totalDuration));
    if (eLog == UserLogReset::Clear)
        userLog.clear();
}

void SynchroSequence::countReadUpTo(SynchroClip* pClip, qint32 iRead)
{
    // Never lowers: counted 3000 with iRead 5000 adds 2000, and iRead 2000 then adds nothing.
    if (iRead > pClip->countedRead) {
        analysedAmount += iRead - pClip->countedRead;
        pClip->countedRead = iRead;
    }
}

void SynchroSequence::countFormed(SynchroClip* pClip)
{
    if (const SynchroCache* pCache = pClip->synchroCache())
        countReadUpTo(pClip, pCache->formedDuration());
}

void SynchroSequence::countUnread(SynchroClip* pClip)
{
    if (const SynchroCache* pCache = pClip->synchroCache())
        countReadUpTo(pClip, pCache->formedDuration() + pCache->remainingDuration());
}

void SynchroSequence::countFormerReport(SynchroClip* pClip, qint32 iAdded)
{
    // Only the clip's count moves: the former already added the amount to analysedAmount.
    pClip->countedRead += iAdded;
}

qint32 SynchroSequence::countedAhead(const SynchroClip* pClip) const
{
    const SynchroCache* pCache = pClip->synchroCache();
    // Example: counted 8000 with 5000 formed gives 3000; a count below formed gives 0.
    return std::max(0, pClip->countedRead - (pCache ? pCache->formedDuration() : 0));
}

void SynchroSequence::countClipRemoval(const SynchroClip* pClip)
{
    totalDuration = floorAtZero(static_cast<int64_t>(totalDuration) - pClip->duration);
    analysedAmount = static_cast<qint32>(floorAtZero(static_cast<int64_t>(analysedAmount) - pClip->countedRead));
    clipCount = floorAtZero(static_cast<int64_t>(clipCount) - 1);
    if (pClip->hasState(ClipState::Synced))
        syncedClips = floorAtZero(static_cast<int64_t>(syncedClips) - 1);
    if (!pClip->hasState(ClipState::OutOfMatching))
        clipsForMatching = floorAtZero(static_cast<int64_t>(clipsForMatching) - 1);
}

void SynchroSequence::removeEmptyTracks()
{
    std::vector<SynchroTrack*> empty;
    // Collected from last to first, so tracks are removed by kind index in that order; every view
    // is told before any track goes.
    for (auto it = allTracks.rbegin(); it != allTracks.rend(); ++it) {
        if ((*it)->clips().empty())
            empty.push_back(*it);
    }
    for (SynchroTrack* pTrack : empty)
        emit closeTrackUi(pTrack);
    for (SynchroTrack* pTrack : empty)
        removeTrack(static_cast<uint32_t>(pTrack->kindIndex), pTrack->kind);
}

void SynchroSequence::recordPlacement()
{
    for (SynchroTrack* pTrack : allTracks) {
        const int32_t iCount = pTrack->clipCount();
        for (int32_t i = 0; i < iCount; ++i) {
            SynchroClip* pClip = pTrack->orderedClip(i);
            pClip->placedStart = static_cast<uint32_t>(pClip->start);
            pClip->orderIndex = static_cast<uint32_t>(i);
            pClip->placedTrack = pTrack;
            pClip->placedGroup = static_cast<PlacedGroup*>(pClip->groupOfSet(kPlacedGroupSetId));
            // Neighbours follow the track's time order and are null at either end.
            pClip->previous = i > 0 ? pTrack->orderedClip(i - 1) : nullptr;
            pClip->next = i + 1 < iCount ? pTrack->orderedClip(i + 1) : nullptr;
        }
    }
}

void SynchroSequence::departFromUnion(SynchroClipGroup* pGroup)
{
    PlacedGroupsUnion* pUnion = unions.groupAt(unions.createGroup());
    // One new placed group per old group, so clips that shared a group still share one.
    std::unordered_map<PlacedGroup*, PlacedGroup*> replacement;
    QString sLine = QStringLiteral("Clips:");
    const std::vector<SynchroClip*> clips = pGroup->items();
    for (SynchroClip* pClip : clips) {
        auto* pOld = static_cast<PlacedGroup*>(pClip->groupOfSet(kPlacedGroupSetId));
        // Clips without a placed group or a track stay where they are.
        if (!pOld || !pClip->track)
            continue;
        PlacedGroup*& pNew = replacement[pOld];
        if (!pNew) {
            PlacedGroupSet& trackGroups = pClip->track->placedGroups;
            pNew = trackGroups.groupAt(trackGroups.createGroup());
            pUnion->addGroup(pNew);
        }
        pOld->removeItemsAt(static_cast<uint32_t>(pOld->positionOf(pClip)), 1);
        pNew->addItem(pClip);
        if (pClip->mediaLink && pClip->mediaLink->file())
            sLine += QLatin1Char(' ') + pClip->mediaLink->file()->displayName();
    }
    qCDebug(lcSynch).noquote() << sLine + QStringLiteral(" departed from union");
}

void SynchroSequence::createSynchroCaches()
{
    cacheToClip.clear();
    forEachClip([this](const SynchroTrack*, SynchroClip* pClip) {
        if (!pClip->mediaLink)
            return;
        SynchroCache* pCache = pClip->synchroCache();
        if (!pCache)
            pCache = new SynchroCache(pClip->mediaLink);
        // A cache met for several clips maps to the last clip visited, since insert replaces the
        // entry.
        cacheToClip.insert(pCache, pClip);
    });
}

void SynchroSequence::loadSynchroCaches()
{
    // A link shared by several clips loads its file once.
    QSet<SynchroCache*> loaded;
    forEachClip([&loaded](const SynchroTrack*, const SynchroClip* pClip) {
        SynchroCache* pCache = pClip->synchroCache();
        if (pCache && !loaded.contains(pCache)) {
            loaded.insert(pCache);
            // Each distinct cache loads once per call; clearSynchroCaches below may clear a shared
            // cache more than once.
            pCache->loadIfExists();
        }
    });
}

void SynchroSequence::clearSynchroCaches()
{
    forEachClip([](const SynchroTrack*, const SynchroClip* pClip) {
        if (SynchroCache* pCache = pClip->synchroCache())
            pCache->clear();
    });
}
