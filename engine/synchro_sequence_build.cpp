/*
 * Fills the synchronization result from an imported sequence: buildFromSequence drops the old
 * tracks and their views, then walks each video track and then each audio track of the source.
 * Each clip is checked by duplicateState against the clips already taken, and takeClip wraps it in
 * a result clip on a track made for its imported track. Caches, counters and groups are reset
 * afterwards, and rebuild repeats the pass with the stored sequences.
 */
#include "engine/result_model_ops.h"
#include "engine/synchro_sequence.h"
#include "model/clip.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/sequence.h"
#include "model/track.h"

#include <QCoreApplication>

namespace {
constexpr uint32_t kVideoKind = 1;
constexpr uint32_t kAudioKind = 2;

// An audio clip of an audio-only medium makes a recorder track; everything else a camera track.
uint32_t sourceTypeOf(const Clip* pTaken)
{
    // An audio clip of a medium that has a video format still makes a camera track.
    const bool bAudioOnly = pTaken->type == ClipType::Audio && !pTaken->mediaLink->info.videoFormat;
    return bAudioOnly ? SourceType::Recorder : SourceType::Camera;
}

// The camera clip's first linked audio clip stands for it; without one the clip itself.
Clip* clipToTake(Clip* pClip)
{
    for (Clip* pLinked : pClip->linkedClips) {
        if (pLinked->type == ClipType::Audio)
            return pLinked;
    }
    return pClip;
}
} // namespace

// Returns 0 when no other result clip shares the candidate's media link, 1 when one linked to the
// candidate does, and 2 when an unlinked one does; a 2 ends only the scan of the current track,
// and the outer loop goes on.
int SynchroSequence::duplicateState(const Clip* pCandidate) const
{
    int iResult = 0;
    for (const SynchroTrack* pTrack : allTracks) {
        for (const SynchroClip* pClip : pTrack->clips()) {
            const Clip* pSource = pClip->sourceClip;
            if (!pSource || pCandidate->mediaLink != pSource->mediaLink || pCandidate == pSource)
                continue;
            if (pCandidate->isLinkedTo(pSource)) {
                iResult = 1;
                continue;
            }
            iResult = 2;
            break;
        }
    }
    return iResult;
}

void SynchroSequence::takeClip(Clip* pTaken, SynchroTrack*& pCurrent, uint32_t& uNextId)
{
    // The result clip holds one reference on its source.
    pTaken->addRef();
    auto* pClip = new SynchroClip(pTaken);
    // The track is made on the first taken clip, so an imported track with nothing taken leaves no
    // result track; its ordinal counts the tracks of that type already present, e.g. two camera
    // tracks give ordinal 2, named CAM3.
    if (!pCurrent) {
        pCurrent = new SynchroTrack(uNextId++);
        pCurrent->sourceType = sourceTypeOf(pTaken);
        pCurrent->ordinal = static_cast<uint16_t>(countTracksOfType(pCurrent->sourceType));
        appendTrack(pCurrent);
    }
    pCurrent->insertClipShifted(pClip, 0, InsertMode::Append);
}

int SynchroSequence::buildFromSequence(Sequence* pSource, Sequence* pTarget)
{
    sourceSequence = pSource;
    exportSequence = pTarget;
    userLog.clear();
    for (auto it = allTracks.rbegin(); it != allTracks.rend(); ++it)
        emit closeTrackUi(*it);
    removeAllTracks();
    cacheToClip.clear();
    resetCounters(UserLogReset::Keep);
    settings = pSource->settings;

    uint32_t uNextId = 0;
    int iDropped = 0;
    // pCurrent is local to each call, so each imported track gets its own result track, while ids
    // and the drop count run across calls.
    auto takeTrack = [&](const Track* pTrack, bool bVideo) {
        SynchroTrack* pCurrent = nullptr;
        for (Clip* pClip : pTrack->clips()) {
            // The audio part of a camera clip came with its video track.
            if (!bVideo && pClip->linkedClipOfType(ClipType::Video))
                continue;
            // State 1, a linked clip of the same media already taken, is skipped without a log
            // entry.
            const int iState = duplicateState(pClip);
            if (iState == 2) {
                const QString sPath = pClip->mediaLink && pClip->mediaLink->file()
                                          ? pClip->mediaLink->file()->fileInfo().absoluteFilePath()
                                          : QString();
                userLog.add(QCoreApplication::translate("SynchroSequence",
                                                        "The clip with path %1 is already in the sequence. "
                                                        "Duplicate deleted.")
                                .arg(sPath),
                            lcSynch());
                ++iDropped;
            } else if (iState == 0 && pClip->mediaLink) {
                // A video clip enters through its first linked audio clip when it has one.
                takeClip(bVideo ? clipToTake(pClip) : pClip, pCurrent, uNextId);
            }
        }
    };
    // Video tracks go first, so the tracks made for them get the lower ids.
    for (uint32_t u = 0; u < pSource->trackCountOfKind(kVideoKind); ++u)
        takeTrack(pSource->trackAt(u, kVideoKind), true);
    for (uint32_t u = 0; u < pSource->trackCountOfKind(kAudioKind); ++u)
        takeTrack(pSource->trackAt(u, kAudioKind), false);

    // Without caches there are no fingerprints and no exact matches.
    createSynchroCaches();
    resetCounters(UserLogReset::Keep);
    exported = 0;
    unions.clear();
    syncGroups.clear();
    emit updateUiContent(static_cast<uint>(sequenceLength(this)));
    dumpTracks();
    // The number of clips dropped as duplicates.
    return iDropped;
}

void SynchroSequence::rebuild()
{
    if (sourceSequence)
        buildFromSequence(sourceSequence, exportSequence);
}

void SynchroSequence::dumpTracks() const
{
    if (!lcSynch().isDebugEnabled())
        return;
    for (const SynchroTrack* pTrack : allTracks) {
        qCDebug(lcSynch) << "SynchroTrack =" << pTrack->globalIndex << "sourceType =" << pTrack->sourceType
                         << ", id =" << pTrack->ordinal << ", clips =" << pTrack->clipCount();
        QString sLine = QStringLiteral("\t Clips: ");
        for (const SynchroClip* pClip : pTrack->clips()) {
            if (pClip->mediaLink && pClip->mediaLink->file())
                sLine += pClip->mediaLink->file()->displayName();
            sLine += QStringLiteral("; ");
        }
        qCDebug(lcSynch).noquote() << sLine;
    }
}
