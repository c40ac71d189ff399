/*
 * Runs one synchronization job and reports its outcome. run checks clip paths, and when the
 * quality level asks for audio it loads match caches and analyses the clips. It then places clips,
 * runs the audio and finishing stages, and times each stage with StageClock. The job's work sits
 * in one scope that holds a SleepInhibitor, so that object is gone before the run log closes and
 * the progress flags are cleared. reportResult chooses the final status and message, and
 * formatElapsedTime turns seconds into text.
 */
#include "engine/synchro_engine.h"

#include "engine/finishing_ops.h"
#include "engine/result_model_ops.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "model/logging.h"
#include "model/named_timestamp.h"
#include "model/settings/synchro_settings.h"
#include "model/sync_log_name.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

namespace {

// Wall time of the job's stages, one after another.
class StageClock {
public:
    // The timer starts on construction, so the first lap measures from the moment the clock is
    // created.
    explicit StageClock(SyncTimings& timings) : m_timings(timings) { m_timer.start(); }
    // QElapsedTimer::restart returns the elapsed milliseconds and starts over, so each lap covers
    // only the time since the previous lap.
    void lap(const char* pName) { m_timings.addStage(QString::fromLatin1(pName), m_timer.restart()); }

private:
    SyncTimings& m_timings;
    QElapsedTimer m_timer;
};
} // namespace

void SynchroEngine::run()
{
    QElapsedTimer elapsed;
    elapsed.start();
    m_progress->running.store(true);
    m_timings.clear();
    SynchroSequence* pSequence = currentSequence();
    // With no sequence the job ends at once but still clears running and emits finished, so
    // listeners are not left waiting.
    if (!pSequence) {
        m_progress->running.store(false);
        emit finished();
        return;
    }
    RunLog& log = RunLog::instance();
    // Read once, so the close at the end matches whether the log was open when the job began.
    const bool bRunLogOpen = log.runLogFile.isOpen();
    {
        SleepInhibitor awake(m_sleepBackend.get());
        if (bRunLogOpen)
            qDebug() << "Created SYNC log-folder:" << createSyncLogFolder(log, pSequence->settings.name);
        pSequence->userLog.add(tr("Synchronization started"), lcSynch());
        qCDebug(lcSynch) << "Speed-Quality =" << m_pSettings->qualityLevel << "Caches ="
                         << m_pSettings->synchroParams.useCaches;
        setProgressFlags(true, false);
        StageClock clock(m_timings);
        // The background task never forms while the job analyses; its clip is finished first.
        stopBackgroundCacheForming(FormingStop::AfterCurrentClip);
        clock.lap("background");
        // Only a zero result from checkClipPaths counts as success; anything else marks the
        // sequence Impossible and skips all later stages.
        const bool bPathsOk = checkClipPaths() == 0;
        clock.lap("paths");
        if (!bPathsOk) {
            pSequence->status = SyncStatus::Impossible;
        } else {
            // Quality level 0 skips cache loading, analysis and the audio stages, but clips are
            // still placed.
            const bool bAudio = m_pSettings->qualityLevel > 0;
            if (bAudio) {
                if (m_pSettings->synchroParams.useCaches) {
                    QVector<const SynchroCache*> caches;
                    pSequence->forEachClip([&caches](const SynchroTrack*, const SynchroClip* pClip) {
                        caches.append(pClip->synchroCache());
                    });
                    m_matcher.loadMatchCache(caches);
                }
                openAndAnalyseClips();
                correctFullDurations(pSequence);
                clock.lap("analysis");
            }
            setProgressFlags(false, true);
            m_placer.placeClips(pSequence);
            clock.lap("placing");

            // A stop before the audio stages skips them and the cache save; a stop during them is
            // caught by the second check.
            bool bStopped = stopRequested();
            if (!bStopped) {
                if (bAudio) {
                    runAudioStages(pSequence);
                    clock.lap("sync");
                }
                qCDebug(lcSynch) << "All gap removing is finished";
                emit pSequence->updateUiContent(static_cast<uint>(sequenceLength(pSequence)));
                if (m_pSettings->synchroParams.useCaches)
                    m_matcher.saveMatchCache();
                bStopped = stopRequested();
            }
            // The elapsed time covers the whole job from the start of run, including path checks
            // and analysis.
            reportResult(pSequence, elapsed.nsecsElapsed(), bStopped);
        }
        releaseHeldFiles();
    }
    // Closed before the job counts as ended: the next job opens its own.
    if (bRunLogOpen)
        log.closeSynchLogFile();
    m_progress->running.store(false);
    m_progress->analysing.store(false);
    m_progress->synchronizing.store(false);
    emit progressUpdated();
    // Whoever receives it finds the job ended, the awake lock and the log released.
    emit finished();
}

void SynchroEngine::runAudioStages(SynchroSequence* pSequence)
{
    // The audio synchronization loop comes first; the finishing stages
    // follow the arrangement of the groups. A stop ends a stage only by the
    // stage's own check: the rest still run, so that a stopped job whose
    // clips had all left matching ends with the finished job's layout.
    audioSync();
    roundPositionsToFrames(pSequence);
    pSequence->syncGroups.arrangeGroupsInTime();
    placeUnsyncedClipsSmart(pSequence);
    fixOverlaps(pSequence);
    compressContent(pSequence);
    removeGaps(pSequence);
}

void SynchroEngine::reportResult(SynchroSequence* pSequence, int64_t iElapsedNs, bool bStopped)
{
    // A stop counts only while clips were still waiting for matching; otherwise a stopped job is
    // reported as finished.
    if (bStopped && pSequence->clipsForMatching != 0) {
        pSequence->status = SyncStatus::Stopped;
        const QString sText = tr("Synchronization stopped by user");
        pSequence->userLog.add(sText, lcSynch());
        emit showPopupMsg(sText, kPopupDefaultMs, kSmallPopup);
        return;
    }
    pSequence->status = SyncStatus::Finished;
    QString sText;
    // The message depends on the result: any synced clip gives the plain ending, audio attempted
    // without a match gives the no-match text, and level 0 gives the no-audiosync text.
    if (pSequence->syncedClips != 0)
        sText = tr("Synchronization ended");
    else if (m_pSettings->qualityLevel > 0)
        sText = tr("Synchronization ended. No audio match found");
    else
        sText = tr("Synchronization finished without audiosync");
    // Nanoseconds are turned into whole seconds, truncating any fraction.
    sText += tr(" Elapsed time: ") + formatElapsedTime(static_cast<int>(iElapsedNs / 1000000000));
    pSequence->userLog.add(sText, lcSynch());
    emit showPopupMsg(sText, kPopupUntilMouseMoves, kLargePopup);
}

QString SynchroEngine::createSyncLogFolder(RunLog& log, const QString& sName)
{
    // Without an XML log folder, no run folder or file is made and an empty name is returned.
    if (log.xmlLogFolder.isEmpty())
        return QString();
    const QString sStamped = NamedTimestamp(syncLogName(sName), QDateTime::currentDateTime()).text;
    // The folder path ends with a slash, so the log file name can be appended directly.
    log.syncLogFolder = log.xmlLogFolder + sStamped + QLatin1Char('/');
    QDir().mkpath(log.syncLogFolder);
    // A failed open leaves syncLogFolder set but returns an empty name, which run only prints.
    if (!log.openSynchLogFile(log.syncLogFolder + sStamped + QStringLiteral(".log")))
        return QString();
    return sStamped;
}

QString SynchroEngine::formatElapsedTime(int iSeconds)
{
    const int iHours = iSeconds / 3600;
    const int iMinutes = (iSeconds / 60) % 60;
    // iRest is the seconds within the minute: 3725 s gives 1h 2m 5s.
    const int iRest = iSeconds - (iSeconds / 60) * 60;
    QString sText;
    if (iHours != 0)
        sText += QString::number(iHours) + QCoreApplication::translate("qtExt", "h ");
    // Minutes appear whenever hours do, even at zero: 3605 s gives 1h 0m 5s.
    if (iHours != 0 || iMinutes != 0)
        sText += QString::number(iMinutes) + QCoreApplication::translate("qtExt", "m ");
    sText += QString::number(iRest) + QCoreApplication::translate("qtExt", "s");
    return sText;
}
