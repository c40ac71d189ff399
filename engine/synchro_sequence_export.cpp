#include "engine/place_clip_on_track.h"
#include "engine/synchro_sequence.h"
#include "model/constants.h"
#include "model/logging.h"
#include "model/sequence.h"
#include "model/settings/export_options.h"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

namespace {

// Reads the export options and remembers whether a bad colour index was met,
// so that one warning covers the whole export.
class ExportLabeler {
public:
    explicit ExportLabeler(const ExportOptions& options) : m_options(options) {}

    // The label a copy gets by its result clip's state; the imported label
    // when the option is off or the colour index is unknown.
    void apply(Clip* pCopy, const SynchroClip* pClip)
    {
        const bool bSynced = pClip->hasState(ClipState::Synced | ClipState::StrongMatch);
        const bool bWanted = bSynced ? m_options.labelSynced : m_options.labelUnsynced;
        if (!bWanted)
            return;
        const int32_t iColor = bSynced ? m_options.colorLabelSynced : m_options.colorLabelUnsynced;
        const auto it = labelColors.find(iColor);
        if (it == labelColors.end()) {
            if (!m_bWarned)
                qCWarning(lcSynch) << "Export: unknown colour label" << iColor << "- clips keep their labels";
            m_bWarned = true;
            return;
        }
        pCopy->setLabel(it->second.name);
    }

private:
    const ExportOptions& m_options;
    bool m_bWarned = false;
};

// A copy of the imported clip (audio or video by its type) with the result
// clip's times; null when memory runs out.
Clip* makeTimedCopy(const Clip* pSource, const SynchroClip* pClip)
{
    Clip* pCopy = pSource->type == ClipType::Audio ? static_cast<Clip*>(new (std::nothrow) AudioClip(*pSource))
                                                   : static_cast<Clip*>(new (std::nothrow) VideoClip(*pSource));
    if (!pCopy)
        return nullptr;
    const double dRate = pCopy->mediaLink ? pCopy->mediaLink->frameRate() : 0.0;
    int32_t iFull = pClip->fullDuration;
    int32_t iDuration = pClip->duration;
    if (dRate > 0.0) {
        const int32_t iFrame = static_cast<int32_t>(1000.0 / dRate);
        iFull = std::max(iFull, iFrame);
        iDuration = std::min(std::max(iDuration, iFrame), iFull);
    }
    pCopy->fullDuration = iFull;
    pCopy->duration = iDuration;
    pCopy->start = std::max(pClip->start, 0);
    // A duration past the full one (no rate to bound it) must not push the
    // offset below 0.
    pCopy->inOffset = pClip->inOffset < 0 ? 0 : std::max(0, std::min(pClip->inOffset, iFull - iDuration));
    return pCopy;
}

Track* newTargetTrack(Sequence* pTarget, int32_t iType, const QString& sName)
{
    Track* pTrack = iType == ClipType::Audio ? static_cast<Track*>(new AudioTrack()) : new VideoTrack();
    pTrack->name = sName;
    pTarget->addTrack(pTrack);
    return pTrack;
}

} // namespace

void SynchroSequence::exportToSequence(const ExportOptions& options)
{
    Sequence* pTarget = exportSequence;
    if (!pTarget)
        return;
    if (sourceSequence) {
        pTarget->settings = sourceSequence->settings;
        pTarget->origin = sourceSequence;
    }
    if (options.sequenceName.isEmpty())
        pTarget->settings.name = options.seqNameSuffix;
    else if (options.seqNameSuffix.isEmpty())
        pTarget->settings.name = options.sequenceName;
    else
        pTarget->settings.name = options.sequenceName + QStringLiteral(" - ") + options.seqNameSuffix;
    pTarget->removeAllTracks();

    ExportLabeler labeler(options);
    for (const SynchroTrack* pTrack : allTracks) {
        QString sName = trackNameByKind(pTrack->sourceType, pTrack->ordinal);
        if (pTrack->kindIndex > 0)
            sName += QLatin1Char('.') + QString::number(pTrack->kindIndex);
        Track* pOwnAudio = nullptr;
        Track* pOwnVideo = nullptr;
        // Linked clips go by link key: -1, -2, ... audio; +1, +2, ... video.
        std::map<int32_t, Track*> linkTracks;
        for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
            const SynchroClip* pClip = pTrack->orderedClip(iPos);
            const Clip* pSource = pClip->sourceClip;
            if (!pSource)
                continue;
            Clip* pCopy = makeTimedCopy(pSource, pClip);
            if (!pCopy)
                continue;
            if (pCopy->type == ClipType::Audio || pCopy->type == ClipType::Video) {
                Track*& pOwn = pCopy->type == ClipType::Audio ? pOwnAudio : pOwnVideo;
                if (!pOwn)
                    pOwn = newTargetTrack(pTarget, pCopy->type, sName);
                placeClipOnTrack(pCopy, pOwn, -1, InsertMode::Unchecked);
                labeler.apply(pCopy, pClip);
            } else {
                // Neither audio nor video: nothing to put it on.
                pCopy->release();
                pCopy = nullptr;
            }

            std::vector<Clip*> linkedCopies;
            int32_t iAudioKey = 0;
            int32_t iVideoKey = 0;
            for (const Clip* pLinked : pSource->linkedClips) {
                const int32_t iKey = pLinked->type == ClipType::Audio ? --iAudioKey : ++iVideoKey;
                Clip* pLinkedCopy = makeTimedCopy(pLinked, pClip);
                if (!pLinkedCopy)
                    continue;
                Track*& pLinkTrack = linkTracks[iKey];
                if (!pLinkTrack)
                    pLinkTrack = newTargetTrack(pTarget, pLinkedCopy->type, sName);
                placeClipOnTrack(pLinkedCopy, pLinkTrack, -1, InsertMode::Unchecked);
                labeler.apply(pLinkedCopy, pClip);
                linkedCopies.push_back(pLinkedCopy);
            }
            // Every copy of one recording is linked with every other.
            if (pCopy) {
                for (Clip* pLinkedCopy : linkedCopies)
                    pCopy->linkWith(pLinkedCopy);
            }
            for (size_t u = 0; u < linkedCopies.size(); ++u) {
                for (size_t w = u + 1; w < linkedCopies.size(); ++w)
                    linkedCopies[u]->linkWith(linkedCopies[w]);
            }
        }
    }
    for (Track* pTrack : pTarget->allTracks) {
        if (pTrack->kind == TrackKind::Audio)
            static_cast<AudioTrack*>(pTrack)->updateChannelSystem(TrackChannels::FollowWidestClip);
    }
    exported = 1;
}
