/*
 * Keeps one result sequence per loaded imported sequence in a map keyed by the imported sequence's
 * index, and tracks which one is current. loadSequence builds a result on first use, while
 * resetEngine and the destructor release them all. startJob runs the job body on the global pool.
 * The progress object's running flag marks a job as under way, and loadSequence, resetEngine and
 * reloadCurrentSequence check it so they act only between jobs. Before changing sequences these
 * entry points stop the background cache forming, cutting short the clip under way. The former's
 * progress target is detached before any sequence is released.
 */
#include "engine/synchro_engine.h"

#include "engine/result_model_ops.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_fragment_former.h"
#include "model/logging.h"
#include "model/project.h"
#include "model/sequence.h"
#include "model/settings/synchro_settings.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>

SynchroEngine::SynchroEngine(SynchroSettings* pSettings, Project* pProject, MediaCacheManager* pMediaManager,
                             PacketsBufferReader* pReader, QWidget* pTimelineParent)
    : m_pSettings(pSettings), m_pMediaManager(pMediaManager), m_pProject(pProject), m_pReader(pReader),
      m_matcher(&pSettings->compareParams, &pSettings->synchroParams),
      m_placer(&pSettings->placingSettings, pMediaManager), m_pTimelineParent(pTimelineParent),
      m_former(std::make_unique<SynchroFragmentFormer>(&pSettings->synchroParams, pReader)),
      m_progress(std::make_unique<SynchroProgress>(this)), m_sleepBackend(makeLogindSleepInhibitBackend())
{
    // Gives at least 8 buckets. With a load factor of 1, up to 8 loaded sequences fit before the
    // map has to rehash.
    m_sequences.rehash(8);
    m_sequences.max_load_factor(1.0f);
    // The former's progress reaches listeners as the engine's own progressUpdated.
    connect(m_former.get(), &SynchroFragmentFormer::progressUpdated, this, &SynchroEngine::updateReadInProgress);
    // Emitted on the job's thread: the deferred preset is applied on the GUI thread.
    connect(this, &Engine::finished, this, &SynchroEngine::applyDeferredSpeedQuality);
    // Runs the preset path once with the saved level and order. No job runs yet, so the change is
    // not deferred.
    setSpeedQuality(m_pSettings->qualityLevel, static_cast<int>(m_pSettings->placingSettings.order));
}

SynchroEngine::~SynchroEngine()
{
    stopBackgroundCacheForming(FormingStop::InterruptCurrent);
    // Both the engine's flag and the former's own request are set, so a job inside a forming ends
    // too.
    if (m_job.isRunning()) {
        m_bStop.store(true);
        m_former->requestStop();
        m_job.waitForFinished();
    }
    // Detached before the references go, since the former writes into a sequence's analysedAmount.
    m_former->setProgressTarget(nullptr, m_former->progressIntervalMs());
    for (auto& entry : m_sequences)
        entry.second->release();
    m_sequences.clear();
}

void SynchroEngine::updateReadInProgress()
{
    emit progressUpdated();
}

SynchroSequence* SynchroEngine::sequenceAt(uint32_t uIndex) const
{
    // find, so asking for an unloaded index never inserts an entry.
    const auto it = m_sequences.find(uIndex);
    return it == m_sequences.end() ? nullptr : it->second;
}

SynchroSequence* SynchroEngine::currentSequence() const
{
    const int32_t iIndex = m_iCurrentIndex.load();
    // -1 is the "none current" value that resetEngine stores.
    return iIndex < 0 ? nullptr : sequenceAt(static_cast<uint32_t>(iIndex));
}

bool SynchroEngine::loadSequence(unsigned uIndex)
{
    if (jobRunning() || uIndex >= m_pProject->sequenceCount())
        return false;
    Sequence* pSource = m_pProject->sequenceAt(uIndex);
    // Export targets stand for another sequence; they are not loaded themselves.
    if (pSource->sourceKey() != pSource)
        return false;
    // Stopped before the current index changes, because the forming works on the current sequence.
    stopBackgroundCacheForming(FormingStop::InterruptCurrent);
    m_iCurrentIndex.store(static_cast<int32_t>(uIndex));

    SynchroSequence* pSequence = sequenceAt(uIndex);
    if (!pSequence) {
        pSequence = new SynchroSequence(m_pTimelineParent);
        m_sequences.emplace(uIndex, pSequence);
        // A fresh result gets a new empty project sequence as its export target, with origin
        // pointing at the source.
        if (!pSequence->exportSequence) {
            auto* pTarget = new Sequence();
            pTarget->origin = pSource;
            m_pProject->addSequence(pTarget);
            pSequence->exportSequence = pTarget;
        }
        // The result is still loaded when clips are dropped or fewer than two tracks remain; those
        // cases only warn.
        const int iDropped = pSequence->buildFromSequence(pSource, pSequence->exportSequence);
        if (iDropped > 0)
            logAndPopup(tr("%n clip(s) not loaded as duplicates", nullptr, iDropped), true);
        if (pSequence->trackCount() == 1)
            logAndPopup(tr("Loaded only 1 track. Synchronization is impossible"), true);
        else if (pSequence->trackCount() == 0)
            logAndPopup(tr("No clips loaded. Synchronization is impossible"), true);
        if (m_pSettings->synchroParams.useCaches)
            pSequence->loadSynchroCaches();
    }
    // Every load names the export after the sequence now current.
    m_pSettings->exportOptions.sequenceName = pSequence->settings.name;
    // Rebound on every load, for an already built result too, because the former has one progress
    // target.
    bindFormerProgress(pSequence);
    return true;
}

void SynchroEngine::bindFormerProgress(SynchroSequence* pSequence)
{
    // About every thousandth of the whole.
    const int32_t iInterval = std::max(1, pSequence->clipsTotal() / 1000);
    m_former->setProgressTarget(&pSequence->analysedAmount, iInterval);
}

QFuture<void> SynchroEngine::startJob()
{
    if (jobRunning() || !currentSequence())
        return QFuture<void>();
    // The last job may still be returning from its final signals.
    m_job.waitForFinished();
    // Cleared here, not on the pool thread: a stop pressed before the job got its thread still counts.
    m_bStop.store(false);
    // Set before the job gets its thread, so a second startJob or loadSequence right after is
    // refused.
    m_progress->running.store(true);
    m_job = QtConcurrent::run(QThreadPool::globalInstance(), [this] { run(); });
    return m_job;
}

void SynchroEngine::requestStop()
{
    // Only a flag: the job stops at the points where it checks it.
    m_bStop.store(true);
    logAndPopup(tr("The Stop operation is planned. Synchronization will interrupt after finishing pos operation."),
                true);
}

void SynchroEngine::logAndPopup(const QString& sText, bool bPopup)
{
    if (SynchroSequence* pSequence = currentSequence())
        pSequence->userLog.add(sText, lcSynch());
    if (bPopup)
        emit showPopupMsg(sText, kPopupDefaultMs, kSmallPopup);
}

void SynchroEngine::resetEngine()
{
    if (jobRunning())
        return;
    stopBackgroundCacheForming(FormingStop::InterruptCurrent);
    // The former must not write into a sequence that is about to go.
    m_former->setProgressTarget(nullptr, m_former->progressIntervalMs());
    for (auto& entry : m_sequences) {
        // Without cache use the formed caches are dropped too; with it they survive the release.
        if (!m_pSettings->synchroParams.useCaches)
            entry.second->clearSynchroCaches();
        entry.second->release();
    }
    m_sequences.clear();
    // After the reset no index is current, and the matcher and the placer's file relations start
    // empty as well.
    m_iCurrentIndex.store(-1);
    m_matcher.clearAll();
    m_placer.clearFileRelations();
}

void SynchroEngine::reloadCurrentSequence()
{
    SynchroSequence* pSequence = currentSequence();
    if (jobRunning() || !pSequence)
        return;
    stopBackgroundCacheForming(FormingStop::InterruptCurrent);
    // With caches kept only the matcher's synchronization state is reset. Otherwise matches and
    // caches go, and everything is formed again.
    if (m_pSettings->synchroParams.useCaches) {
        m_matcher.resetForResync();
    } else {
        m_matcher.clearAll();
        pSequence->clearSynchroCaches();
    }
    pSequence->rebuild();
    // The rebuilt result may have another clip total, so the interval is computed again.
    bindFormerProgress(pSequence);
}

void SynchroEngine::updateSequenceProgress()
{
    if (SynchroSequence* pSequence = currentSequence())
        emit pSequence->updateUiContent(static_cast<uint>(sequenceLength(pSequence)));
}

bool SynchroEngine::anySequenceSynced() const
{
    return std::any_of(m_sequences.begin(), m_sequences.end(), [](const auto& entry) {
        // Counts as synced only when the sequence finished with at least one synchronized clip.
        return entry.second->status == SyncStatus::Finished && entry.second->syncedClips > 0;
    });
}

bool SynchroEngine::allSequencesDone() const
{
    // An empty map gives false, where all_of alone would give true.
    if (m_sequences.empty())
        return false;
    return std::all_of(m_sequences.begin(), m_sequences.end(),
                       [](const auto& entry) { return entry.second->exported != 0; });
}

void SynchroEngine::setSleepInhibitBackend(std::unique_ptr<SleepInhibitBackend> backend)
{
    m_sleepBackend = std::move(backend);
}

void SynchroEngine::setProgressFlags(bool bAnalysing, bool bSynchronizing)
{
    m_progress->analysing.store(bAnalysing);
    m_progress->synchronizing.store(bSynchronizing);
    emit progressUpdated();
}
