// The repairs of a freshly imported sequence: what editing programs commonly
// leave inconsistent in their XML.
#include "model/sequence.h"

#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/rates.h"

#include <cmath>

namespace {

const MediaFile* mediaFileOf(const Clip* pClip)
{
    return pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

QString fileDisplayName(const Clip* pClip)
{
    const MediaFile* pFile = mediaFileOf(pClip);
    return pFile ? pFile->displayName() : QString();
}

// The same piece of the same recording: same file, same place on the time
// line, same part of the media. A clip without media matches nothing.
bool sameRecordingPiece(const Clip* pA, const Clip* pB)
{
    const MediaFile* pFileA = mediaFileOf(pA);
    const MediaFile* pFileB = mediaFileOf(pB);
    if (!pFileA || !pFileB || pFileA->fileInfo().absoluteFilePath() != pFileB->fileInfo().absoluteFilePath())
        return false;
    // Besides the file path, the timeline start and end must agree, and so must the in offset and
    // the clamped media end (in offset plus duration).
    return pA->start == pB->start && pA->end() == pB->end() && pA->inOffset == pB->inOffset &&
           addClamped(pA->inOffset, pA->duration) == addClamped(pB->inOffset, pB->duration);
}

int32_t firstChannel(const ChannelSystem& channels)
{
    return channels.channelList.isEmpty() ? -1 : channels.channelList.first();
}

void makeMono(ChannelSystem& channels, int32_t iChannel)
{
    // Resets the system to a one-channel mono layout, then points its single slot at iChannel.
    channels.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
    channels.channelList[0] = iChannel;
}

} // namespace

void Sequence::repairAfterImport()
{
    for (uint32_t u = 0; u < trackCountOfKind(TrackKind::Audio); ++u) {
        if (auto* pTrack = dynamic_cast<AudioTrack*>(trackAt(u, TrackKind::Audio)))
            pTrack->updateChannelSystem(TrackChannels::FollowWidestClip);
    }
    fixBrokenNativeMonoAudioTracks();
    fixBrokenNativeLinks();
    fixChannelSystems();
}

bool Sequence::monoTracksMatch(AudioTrack* pFirst, AudioTrack* pOther) const
{
    if (!pOther || pOther->clipCount() != pFirst->clipCount())
        return false;
    // Tracks are compared clip by clip in index order. Each pair must be the same recording piece,
    // and both clips must be in the same layout with the first one mono, yet their channel systems
    // must differ.
    for (int32_t i = 0; i < pFirst->clipCount(); ++i) {
        Clip* pA = pFirst->clipAt(i);
        Clip* pB = pOther->clipAt(i);
        if (!sameRecordingPiece(pA, pB))
            return false;
        const ChannelSystem& channelsA = pA->updateChannelSystem(ChannelRefresh::WhenUnset);
        const ChannelSystem& channelsB = pB->updateChannelSystem(ChannelRefresh::WhenUnset);
        if (channelsA.layoutId != channelsB.layoutId || channelsA.channelCount() != 1 || channelsA == channelsB)
            return false;
    }
    return true;
}

void Sequence::fixBrokenNativeMonoAudioTracks()
{
    // trackCountOfKind is read again on every pass because mergeMonoTracks removes tracks. After
    // merging tracks i to j-1, the next pass starts at the track that followed them.
    for (uint32_t i = 0; i < trackCountOfKind(TrackKind::Audio); ++i) {
        auto* pFirst = dynamic_cast<AudioTrack*>(trackAt(i, TrackKind::Audio));
        if (!pFirst || pFirst->clipCount() == 0)
            continue;
        uint32_t j = i + 1;
        // j advances only while each following track matches the first one, so only an unbroken
        // run is merged. uCount is the length of that run, track i included.
        while (j < trackCountOfKind(TrackKind::Audio) &&
               monoTracksMatch(pFirst, dynamic_cast<AudioTrack*>(trackAt(j, TrackKind::Audio))))
            ++j;
        if (j > i + 1)
            mergeMonoTracks(i, j - i);
    }
}

void Sequence::mergeMonoTracks(uint32_t uFirst, uint32_t uCount)
{
    auto* pTarget = static_cast<AudioTrack*>(trackAt(uFirst, TrackKind::Audio));
    // The first track becomes one track with uCount channels in the default layout for that count,
    // so two matching mono tracks become one two-channel track.
    pTarget->channelSystem.init(defaultLayoutForChannels(static_cast<uint8_t>(uCount)).id, ChannelRouting::Renumber,
                                static_cast<uint8_t>(uCount));
    // Each clip takes the track's channel system but keeps its own source channel in slot 0.
    for (Clip* pClip : pTarget->clips()) {
        const int32_t iChannel = firstChannel(pClip->channelSystem);
        pClip->channelSystem = pTarget->channelSystem;
        if (!pClip->channelSystem.channelList.isEmpty())
            pClip->channelSystem.channelList[0] = iChannel;
    }
    // Slot m of clip i is filled from clip i of the m-th following track. monoTracksMatch has
    // already required equal clip counts and matching pieces at each index.
    for (uint32_t m = 1; m < uCount; ++m) {
        const Track* pSource = trackAt(uFirst + m, TrackKind::Audio);
        for (int32_t i = 0; i < pSource->clipCount(); ++i) {
            QVector<int>& channelList = pTarget->clipAt(i)->channelSystem.channelList;
            if (channelList.size() > static_cast<int>(m))
                channelList[m] = firstChannel(pSource->clipAt(i)->channelSystem);
        }
        qCDebug(lcSynch).noquote()
            << QStringLiteral("Fixed broken native mono audiotracks %1 and %2").arg(uFirst).arg(uFirst + m);
    }
    // Tracks are removed from the last one backwards, so removing one does not shift the indexes
    // of those still to go. Their clips are unlinked before each removal.
    for (uint32_t u = uFirst + uCount - 1; u > uFirst; --u) {
        trackAt(u, TrackKind::Audio)->unlinkAllClips();
        removeTrack(u, TrackKind::Audio);
    }
}

double Sequence::clipFrameRate(const Clip* pClip) const
{
    // The rate comes from the owning sequence first, then from the link's own video format, then
    // from the file's. The fallback rate is used when none of them is positive.
    if (pClip->track && pClip->track->sequence) {
        const double dRate = pClip->track->sequence->settings.frameRate();
        if (dRate > 0.0)
            return dRate;
    }
    if (pClip->mediaLink) {
        if (pClip->mediaLink->info.videoFormat && pClip->mediaLink->info.videoFormat->frameRate > 0.0)
            return pClip->mediaLink->info.videoFormat->frameRate;
        const MediaFile* pFile = pClip->mediaLink->file();
        if (pFile && pFile->info()->videoFormat && pFile->info()->videoFormat->frameRate > 0.0)
            return pFile->info()->videoFormat->frameRate;
    }
    return kFallbackFrameRate;
}

void Sequence::fixBrokenNativeLinks()
{
    const auto startFrame = [this](const Clip* pClip) {
        // start is treated as milliseconds and turned into a rounded frame number, so starts a
        // fraction of a frame apart land on the same frame: at 25 fps, 1000 gives frame 25.
        return std::round(static_cast<double>(pClip->start) * clipFrameRate(pClip) / 1000.0);
    };
    // Each pair of tracks is visited once (uB after uA), and only clips with media are candidates.
    for (size_t uA = 0; uA < allTracks.size(); ++uA) {
        const Track* pTrackA = allTracks[uA];
        for (int32_t iPosA = 0; iPosA < pTrackA->clipCount(); ++iPosA) {
            Clip* pA = pTrackA->orderedClip(iPosA);
            if (!mediaFileOf(pA))
                continue;
            const double dFrameA = startFrame(pA);
            for (size_t uB = uA + 1; uB < allTracks.size(); ++uB) {
                const Track* pTrackB = allTracks[uB];
                for (int32_t iPosB = 0; iPosB < pTrackB->clipCount(); ++iPosB) {
                    Clip* pB = pTrackB->orderedClip(iPosB);
                    if (pA->isLinkedTo(pB))
                        continue;
                    // Clips arrive in orderedClip order, and the scan of this track stops at the
                    // first clip that starts on a later frame than A.
                    if (startFrame(pB) > dFrameA)
                        break;
                    if (!sameRecordingPiece(pA, pB))
                        continue;
                    pA->linkWith(pB);
                    qCDebug(lcSynch).noquote()
                        << QStringLiteral("Fixed broken native link for clip %1 (file %2) on track %3 with clip %4 "
                                          "(file %5) on track %6")
                               .arg(iPosA)
                               .arg(fileDisplayName(pA))
                               .arg(pTrackA->globalIndex)
                               .arg(iPosB)
                               .arg(fileDisplayName(pB))
                               .arg(pTrackB->globalIndex);
                    // Only the first match on each other track is linked.
                    break;
                }
            }
        }
    }
}

void Sequence::fixChannelSystems()
{
    // mark flags clips already handled, so each group of linked clips is examined once, from
    // whichever of its audio clips comes first.
    for (const Track* pTrack : allTracks) {
        for (Clip* pClip : pTrack->clips())
            pClip->mark = 0;
    }
    for (uint32_t uTrack = 0; uTrack < trackCountOfKind(TrackKind::Audio); ++uTrack) {
        const Track* pTrack = trackAt(uTrack, TrackKind::Audio);
        bool bChanged = false;
        for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
            Clip* pClip = pTrack->orderedClip(iPos);
            if (pClip->mark)
                continue;
            pClip->mark = 1;
            const ChannelSystem& channels = pClip->updateChannelSystem(ChannelRefresh::WhenUnset);
            int32_t iLinked = 0;
            int32_t iEqual = 0;
            // Only audio partners count. The fix applies only when the clip has at least one
            // linked audio clip and every one of them has exactly its channel system.
            for (Clip* pLinked : pClip->linkedClips) {
                if (pLinked->type != ClipType::Audio)
                    continue;
                pLinked->mark = 1;
                ++iLinked;
                if (pLinked->updateChannelSystem(ChannelRefresh::WhenUnset) == channels)
                    ++iEqual;
            }
            if (iLinked < 1 || iEqual != iLinked)
                continue;
            // The group is spread over consecutive mono channels: this clip gets 0 and its linked
            // audio clips get 1, 2 and so on in linkedClips order. For example, three linked
            // stereo clips become channels 0, 1 and 2.
            makeMono(pClip->channelSystem, 0);
            int32_t iChannel = 1;
            for (Clip* pLinked : pClip->linkedClips) {
                if (pLinked->type == ClipType::Audio)
                    makeMono(pLinked->channelSystem, iChannel++);
            }
            bChanged = true;
            qCDebug(lcSynch).noquote()
                << QStringLiteral("Fixed channel systems for clip %1 (file %2) on track %3 (and linked clips)")
                       .arg(iPos)
                       .arg(fileDisplayName(pClip))
                       .arg(uTrack);
        }
        // Only a track whose clips were changed here recomputes its channel system from its
        // now-mono clips.
        if (bChanged) {
            if (auto* pAudio = dynamic_cast<AudioTrack*>(trackAt(uTrack, TrackKind::Audio)))
                pAudio->updateChannelSystem(TrackChannels::FollowWidestClip);
        }
    }
}
