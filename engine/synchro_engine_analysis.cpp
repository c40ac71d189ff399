/*
 * Checks and reads the clips' media for the job on the current sequence. checkClipPaths drops
 * clips whose files are gone. openAndAnalyseClips opens each file whose media information is not
 * yet valid and refreshes the link's audio, channel and duration information. correctFullDurations
 * fits the clips to the lengths found, and formClipFingerprints forms the fingerprints a
 * comparison needs. A clip that cannot be read is blocked: taken out of matching, with its rest
 * counted as read. Files opened by formClipFingerprints stay in m_heldFiles while their caches are
 * incomplete, so a later forming of the same file does not acquire it again.
 */
#include "engine/synchro_engine.h"

#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/synchro_settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

namespace {

// The parts of the media information copied from the file into the link.
constexpr uint32_t kLinkRefreshMask = MediaInfoPart::Audio | MediaInfoPart::Channels | MediaInfoPart::Duration;


MediaFile* fileOf(const SynchroClip* pClip)
{
    return pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

bool fileExists(const MediaFile* pFile)
{
    // Asked of the disk now, not of a cached answer.
    return pFile && QFileInfo::exists(pFile->fileInfo().absoluteFilePath());
}

QString absolutePathOf(const SynchroClip* pClip)
{
    const MediaFile* pFile = fileOf(pClip);
    return pFile ? pFile->fileInfo().absoluteFilePath() : QString();
}

QString fileNameOf(const SynchroClip* pClip)
{
    const MediaFile* pFile = fileOf(pClip);
    return pFile ? pFile->fileInfo().fileName() : QString();
}

bool hasClips(const SynchroSequence* pSequence)
{
    for (const SynchroTrack* pTrack : pSequence->allTracks) {
        if (pTrack->clipCount() > 0)
            return true;
    }
    return false;
}

} // namespace

int SynchroEngine::checkClipPaths()
{
    SynchroSequence* pSequence = currentSequence();
    int iExamined = 0;
    int iMissing = 0;
    for (SynchroTrack* pTrack : pSequence->allTracks) {
        // u advances only when the clip stays, because removeClipAt moves the next clip into slot
        // u.
        for (uint32_t u = 0; u < pTrack->clips().size();) {
            SynchroClip* pClip = pTrack->clips()[u];
            ++iExamined;
            if (fileExists(fileOf(pClip))) {
                ++u;
                continue;
            }
            ++iMissing;
            pSequence->userLog.add(
                tr("The path %1 is not exists. The clip removed from sequence").arg(absolutePathOf(pClip)), lcSynch());
            pTrack->removeClipAt(u);
        }
    }
    emit progressUpdated();
    // With nothing left the empty tracks stay, so the view still shows them.
    if (hasClips(pSequence))
        pSequence->removeEmptyTracks();
    // Missing clips are counted over all tracks. For example, 1 of 3 missing gives a popup and 0,
    // while all 3 missing gives a window message and the negative result. No clips at all gives 0.
    if (iMissing == 0)
        return 0;
    if (iMissing < iExamined) {
        emit showPopupMsg(tr("The paths of %n clip(s) are invalid. See the log for details.", nullptr, iMissing),
                          kPopupDefaultMs, kSmallPopup);
        return 0;
    }
    pSequence->userLog.add(tr("There are errors loading files. No clips to synchronize. See the log for details."),
                           lcSynch());
    emit showWindowMsg(pSequence->userLog.lastRecord()->text, QMessageBox::Ok);
    return -987;
}

int SynchroEngine::openAndAnalyseClips()
{
    SynchroSequence* pSequence = currentSequence();
    // With no tracks there is nothing to open and no message.
    if (pSequence->trackCount() == 0)
        return 0;
    int iTotal = 0;
    int iFailed = 0;
    pSequence->forEachClip([&](SynchroTrack*, SynchroClip* pClip) {
        ++iTotal;
        MediaFile* pFile = fileOf(pClip);
        // A clip whose file information is already valid is neither opened nor counted as failed.
        if (pFile && pFile->info()->valid)
            return;
        if (pFile && pFile->acquireIO() > 0) {
            // An opened file counts the clip's formed share into the sequence's read progress.
            pSequence->countFormed(pClip);
            pClip->mediaLink->updateFromFile(kLinkRefreshMask, MediaLink::InfoCopy::KnownOnly);
            // What was needed is read; the forming opens the file again when it needs it.
            pFile->releaseIO();
            emit progressUpdated();
            return;
        }
        pSequence->userLog.add(tr("The clip %1 cannot be opened and analysed").arg(fileNameOf(pClip)), lcSynch());
        blockClip(pSequence, pClip);
        // A blocked clip's link still takes whatever information is known.
        if (pClip->mediaLink)
            pClip->mediaLink->updateFromFile(kLinkRefreshMask, MediaLink::InfoCopy::KnownOnly);
        ++iFailed;
    });
    // Same rule as the path check: a partial failure only pops up, and a total failure returns a
    // negative result.
    if (iFailed == 0)
        return 0;
    if (iFailed < iTotal) {
        emit showPopupMsg(tr("The %n clips cannot be opened and analysed", nullptr, iFailed), kPopupDefaultMs,
                          kSmallPopup);
        return 0;
    }
    pSequence->userLog.add(tr("There are errors loading files. No clips to synchronize."), lcSynch());
    emit showWindowMsg(pSequence->userLog.lastRecord()->text, QMessageBox::Ok);
    return -988;
}

void SynchroEngine::correctFullDurations(SynchroSequence* pSequence)
{
    const double dSequenceRate = pSequence->settings.frameRate();
    pSequence->forEachClip([&](SynchroTrack* pTrack, SynchroClip* pClip) {
        const double dClipRate = pClip->frameRate();
        const int32_t iExpected = pClip->mediaLink ? pClip->mediaLink->durationMs() : 0;
        // An unknown length (nothing read, nothing stated) keeps the clip as imported.
        if (iExpected > 0 && pClip->fullDuration != iExpected) {
            int32_t iNew = iExpected;
            // At least one frame of the clip: at 25 fps a 20 ms media becomes 40 ms.
            if (dClipRate > 0.0 && iNew < 1000.0 / dClipRate)
                iNew = static_cast<int32_t>(1000.0 / dClipRate);
            const int32_t iOld = pClip->fullDuration;
            pClip->fullDuration = iNew;
            pClip->duration = std::min(pClip->duration, iNew);
            pClip->inOffset = pClip->inOffset < 0 ? 0 : std::min(pClip->inOffset, iNew - pClip->duration);
            pTrack->restoreClipOrder(pClip);
            const MediaFile* pFile = fileOf(pClip);
            qCDebug(lcSynch) << "Corrected full duration of" << (pFile ? pFile->displayName() : QString()) << "from"
                             << iOld << "to" << iNew;
        }
        // Whole frames of the sequence; without a rate the whole media.
        double dDuration = pClip->fullDuration;
        // For example, 10020 ms with both rates at 25: floor(250.5) = 250 frames, so 10000 ms.
        if (dSequenceRate > 0.0 && dClipRate > 0.0)
            dDuration = std::floor(pClip->fullDuration * dSequenceRate / 1000.0) * 1000.0 / dClipRate;
        pClip->setDuration(dDuration, InsertMode::Push);
    });
    // A negative total is stored as 0.
    pSequence->totalDuration = static_cast<uint32_t>(std::max(0, pSequence->clipsTotal()));
}

bool SynchroEngine::formClipFingerprints(SynchroClip* pClip, MediaRangeMs* pRange)
{
    SynchroSequence* pSequence = currentSequence();
    SynchroCache* pCache = pClip->synchroCache();
    MediaFile* pFile = fileOf(pClip);
    const double dStep = m_pSettings->synchroParams.frameStepMs;
    // Both ends are floored by the step: with 10 ms, the range 1234–5678 becomes frames 123–567.
    FrameRange frames{static_cast<qint32>(std::floor(pRange->start / dStep)),
                      static_cast<qint32>(std::floor(pRange->end / dStep))};
    if (pCache) {
        // A range already inside one formed record succeeds without opening the file.
        for (const FingerprintRecord& record : pCache->records()) {
            if (record.from <= frames.from && frames.to <= record.to)
                return true;
        }
    }
    if (!pCache || !pFile) {
        blockClip(pSequence, pClip);
        return false;
    }
    // A held file is not acquired again; acquireIO returning 0 means the file did not open.
    if (!m_heldFiles.contains(pFile)) {
        if (pFile->acquireIO() == 0) {
            pSequence->userLog.add(tr("The clip %1 cannot be opened and analysed").arg(fileNameOf(pClip)), lcSynch());
            blockClip(pSequence, pClip);
            return false;
        }
        m_heldFiles.insert(pFile);
    }

    const int iPending = m_matcher.pendingCount();
    // When the low 16 bits of the pending count are all set, the synchronizing flag keeps its
    // value. Otherwise it follows whether any comparison is pending.
    const bool bSynchronizing = (iPending & 0xFFFF) == 0xFFFF ? m_progress->synchronizing.load() : iPending != 0;
    setProgressFlags(true, bSynchronizing);
    const qint32 iFramesBefore = pCache->formedFrames();
    bool bOk = formCounted(pSequence, pClip, frames);
    // Only growth is added; a cache with fewer formed frames adds 0.
    m_timings.framesFormed += std::max(0, pCache->formedFrames() - iFramesBefore);
    setProgressFlags(false, true);

    const int32_t iMediaMs = pClip->mediaLink->durationMs();
    if (bOk) {
        int64_t iSilentMs = 0;
        for (const SilentRange& silent : pCache->silentRanges())
            iSilentMs += silent.endMs - silent.startMs;
        // A formed clip still fails when its link has no audio, or when its silent stretches add
        // up to the media length or more.
        bOk = pClip->mediaLink->info.hasAudio && iSilentMs < iMediaMs;
    }
    // For example, a range ending at 60000 on 45000 ms of media ends at 45000, and the clip's
    // duration becomes 45000.
    if (iMediaMs > 0 && iMediaMs < pRange->end) {
        pRange->end = iMediaMs;
        pClip->setDurationNotify(iMediaMs, InsertMode::FitGap);
    }
    // The file stays held only while the cache has frames left and the clip is usable. Otherwise
    // it is released, and an unusable clip is blocked.
    if (pCache->remainingFrames() >= 1 && bOk)
        return true;
    releaseHeldFile(pFile);
    if (bOk)
        return true;
    blockClip(pSequence, pClip);
    return false;
}

void SynchroEngine::blockClip(SynchroSequence* pSequence, SynchroClip* pClip)
{
    // Only the first block lowers clipsForMatching (never below 0) and counts the unread rest, so
    // a second block counts nothing twice.
    if (!pClip->hasState(ClipState::OutOfMatching)) {
        pSequence->clipsForMatching = pSequence->clipsForMatching > 0 ? pSequence->clipsForMatching - 1 : 0;
        pSequence->countUnread(pClip);
        emit progressUpdated();
    }
    pClip->changeState(ClipState::OutOfMatching | ClipState::Blocked | ClipState::HalfBlocked);
    const MediaFile* pFile = fileOf(pClip);
    qCDebug(lcSynch) << "Clip" << (pFile ? pFile->displayName() : pClip->name) << "cannot be synced and BLOCKED";
}

void SynchroEngine::releaseHeldFile(MediaFile* pFile)
{
    // Released only when it was held, so no file is released twice.
    if (m_heldFiles.remove(pFile))
        pFile->releaseIO();
}

void SynchroEngine::releaseHeldFiles()
{
    for (MediaFile* pFile : qAsConst(m_heldFiles))
        pFile->releaseIO();
    m_heldFiles.clear();
}
