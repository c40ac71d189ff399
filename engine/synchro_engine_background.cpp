/*
 * Forms the synchro caches of every clip of a sequence on a pool thread, and lets other code stop,
 * pause and resume that work. Two flags guarded by m_mutex hold the shared state.
 * m_bBackgroundForming asks the worker to go on. m_bBackgroundTaskRunning is true from launch
 * until the worker's last step, which wakes m_backgroundEnded for any waiting stopper.
 */
#include "engine/synchro_engine.h"

#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "matching/synchro_fragment_former.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/synchro_settings.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrent>

#include <cmath>

namespace {
// How often a stopper repeats its interrupt: the former clears it when a forming starts.
constexpr unsigned long kStopRepeatMs = 50;
} // namespace

void SynchroEngine::startBackgroundCacheForming()
{
    SynchroSequence* pSequence = currentSequence();
    if (!m_pSettings->backgroundForming || !pSequence)
        return;
    QMutexLocker locker(&m_mutex);
    // Only one worker runs at a time, and none runs while a job runs.
    if (m_bBackgroundTaskRunning || jobRunning())
        return;
    m_bBackgroundForming = true;
    m_bBackgroundTaskRunning = true;
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [this, pSequence] { formSynchroCachesInBackground(pSequence); });
}

bool SynchroEngine::stopBackgroundCacheForming(FormingStop eStop)
{
    const bool bInterruptCurrentForming = eStop == FormingStop::InterruptCurrent;
    qCDebug(lcSynch) << "Background synchro cache forming is scheduled to stop with bInterruptCurrentForming ="
                     << bInterruptCurrentForming;
    QMutexLocker locker(&m_mutex);
    const bool bWasRunning = m_bBackgroundTaskRunning;
    m_bBackgroundForming = false;
    // The wait releases m_mutex so the worker can read the cleared flag and sign off; the loop
    // returns only after it has.
    while (m_bBackgroundTaskRunning) {
        if (bInterruptCurrentForming)
            m_former->requestStop();
        m_backgroundEnded.wait(&m_mutex, kStopRepeatMs);
    }
    return bWasRunning;
}

// Pauses background forming for the lifetime of the pause. Construction stops forming and
// interrupts the current work, and destruction restarts forming only if a worker was running
// before.
SynchroEngine::FormingPause::FormingPause(SynchroEngine& engine)
    : m_engine(engine), m_bResume(engine.stopBackgroundCacheForming(FormingStop::InterruptCurrent))
{
}

SynchroEngine::FormingPause::~FormingPause()
{
    if (m_bResume)
        m_engine.startBackgroundCacheForming();
}

bool SynchroEngine::backgroundTaskRunning() const
{
    QMutexLocker locker(&m_mutex);
    return m_bBackgroundTaskRunning;
}

void SynchroEngine::formSynchroCachesInBackground(SynchroSequence* pSequence)
{
    qCDebug(lcSynch) << "Background synchro cache forming is started";
    bool bStopped = false;
    for (SynchroTrack* pTrack : pSequence->allTracks) {
        for (SynchroClip* pClip : pTrack->clips()) {
            {
                // The flag is read under the mutex before each clip, so a stop takes effect
                // between clips, or within a clip if the former is interrupted.
                QMutexLocker locker(&m_mutex);
                bStopped = !m_bBackgroundForming;
            }
            if (bStopped)
                break;
            formClipInBackground(pSequence, pClip);
        }
        if (bStopped)
            break;
    }
    qCDebug(lcSynch) << (bStopped ? "Background synchro cache forming is stopped"
                                  : "Background synchro cache forming is completed");
    // The last touch of the engine: once the flag is clear the stopper may destroy it.
    QMutexLocker locker(&m_mutex);
    m_bBackgroundForming = false;
    m_bBackgroundTaskRunning = false;
    m_backgroundEnded.wakeAll();
}

void SynchroEngine::formClipInBackground(SynchroSequence* pSequence, SynchroClip* pClip)
{
    MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    SynchroCache* pCache = pClip->synchroCache();
    if (!pFile || !pCache)
        return;
    if (!QFileInfo::exists(pFile->fileInfo().absoluteFilePath())) {
        qCDebug(lcSynch) << "Media" << pFile->fileInfo().absoluteFilePath() << "does not exists";
        return;
    }
    // A zero from acquireIO skips the clip; otherwise the IO is released after forming.
    if (pFile->acquireIO() == 0)
        return;
    pSequence->countFormed(pClip);
    emit progressUpdated();
    pClip->mediaLink->updateFromFile(MediaInfoPart::Audio | MediaInfoPart::Channels | MediaInfoPart::Duration,
                                     MediaLink::InfoCopy::KnownOnly);
    // The range covers the whole clip in frames, rounding up: 1000 ms with a 40 ms frame step
    // gives {0, 25}.
    FrameRange range{0, static_cast<qint32>(std::ceil(pClip->fullDuration / m_pSettings->synchroParams.frameStepMs))};
    formCounted(pSequence, pClip, range);
    // Interrupted or not, nothing stays open: the job opens what it needs.
    pFile->releaseIO();
}

// Forms the missing parts of the clip's cache and feeds the progress counters. The former is told
// how much was already shown ahead of this clip, and it reports what it added. Returns the
// former's result.
bool SynchroEngine::formCounted(SynchroSequence* pSequence, SynchroClip* pClip, FrameRange& range)
{
    SynchroFragmentFormer::ProgressShare share;
    share.shownBefore = pSequence->countedAhead(pClip);
    const bool bFormed = m_former->formMissingRanges(pClip->synchroCache(), range, &share);
    pSequence->countFormerReport(pClip, share.added);
    pSequence->countFormed(pClip);
    return bFormed;
}
