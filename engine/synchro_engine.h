#pragma once

#include "engine/clip_placer.h"
#include "engine/engine.h"
#include "engine/sleep_inhibitor.h"
#include "engine/sync_timings.h"
#include "engine/synchro_progress.h"
#include "matching/comparator_clip.h"
#include "matching/fingerprint_record.h"
#include "matching/matcher.h"

#include <QFuture>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

class MediaCacheManager;
class MediaFile;
class PlacedGroup;
class PlacedGroupsUnion;
struct MatchRecord;
class PacketsBufferReader;
class Project;
class QWidget;
class SynchroCache;
class SynchroClip;
class SynchroClipGroup;
class SynchroFragmentFormer;
class SynchroSequence;
class SynchroTrack;
struct RunLog;
struct SynchroSettings;

// The one synchronization engine of the program. The controller makes it at
// start-up, loads sequences into it (each becomes a result sequence, kept
// until the engine is reset), starts the synchronization job on the pool
// (startJob) and the background forming of fingerprint caches between jobs.
//
// The job's stages are members spread over files by stage: the job itself
// (synchro_engine_job.cpp), the clip analysis (synchro_engine_analysis.cpp),
// the background forming (synchro_engine_background.cpp) and the presets
// (synchro_engine_presets.cpp).
class SynchroEngine : public Engine {
    Q_OBJECT
public:
    SynchroEngine(SynchroSettings* pSettings, Project* pProject, MediaCacheManager* pMediaManager,
                  PacketsBufferReader* pReader, QWidget* pTimelineParent);
    // Stops the background forming and waits for a running job first.
    ~SynchroEngine() override;

    // Makes the project's sequence at uIndex current, building its result on
    // first use. False (nothing changes) for an index past the imported
    // sequences, for an export target, or while a job runs. GUI thread.
    bool loadSequence(unsigned uIndex);

    // Starts the job on the global pool; refused (an empty future) while a
    // job runs or with no current sequence. GUI thread.
    QFuture<void> startJob();
    // The job body; use startJob.
    void run() override;
    void requestStop();
    // Releases every result sequence; none is current afterwards. Between jobs only.
    void resetEngine();
    // Builds the current result again from its source sequence. Between jobs only.
    void reloadCurrentSequence();
    // Writes the speed-quality preset and the placing order into the
    // settings; during a job the change waits for its end.
    void setSpeedQuality(int iLevel, int iOrder);
    void updateSequenceProgress();
    // Appends to the current sequence's user log; with bPopup also a popup.
    // Without a current sequence only the popup.
    void logAndPopup(const QString& sText, bool bPopup);

    SynchroSequence* currentSequence() const;
    int32_t currentIndex() const { return m_iCurrentIndex.load(); }
    // The result built from the project's sequence at uIndex; null when none.
    SynchroSequence* sequenceAt(uint32_t uIndex) const;

    // Background forming of the current sequence's fingerprint caches.
    void startBackgroundCacheForming();
    // How stopBackgroundCacheForming treats the clip being formed.
    enum class FormingStop {
        AfterCurrentClip, // its forming runs to the end
        InterruptCurrent, // it is cut short (what was formed stays)
    };
    // Asks the task to stop and waits until it has. True when a task was running.
    bool stopBackgroundCacheForming(FormingStop eStop);
    bool backgroundTaskRunning() const;
    // Rests the background forming while a command of the GUI thread rewrites or reads
    // what the forming touches (media paths, media information): the forming under way
    // is cut short, and starts again when the pause ends if it was running when it began.
    class FormingPause {
    public:
        explicit FormingPause(SynchroEngine& engine);
        ~FormingPause();
        FormingPause(const FormingPause&) = delete;
        FormingPause& operator=(const FormingPause&) = delete;

    private:
        SynchroEngine& m_engine;
        bool m_bResume;
    };
    bool anySequenceSynced() const;
    bool allSequencesDone() const;

    // The clip analysis; job thread.
    int checkClipPaths();
    int openAndAnalyseClips();
    void correctFullDurations(SynchroSequence* pSequence);
    // Makes the clip's fingerprints cover rRange (media ms; its end may be
    // cut to the media's length). False when the clip had to be blocked.
    bool formClipFingerprints(SynchroClip* pClip, MediaRangeMs* pRange);

    // The finishing stages of the job, in this order after the arrangement
    // in time (job thread): unsynchronized clips back next to their
    // neighbours, overlaps resolved onto the main tracks, overflow tracks
    // compressed; removeGaps closes the holes last.
    void placeUnsyncedClipsSmart(SynchroSequence* pSequence);
    static void fixOverlaps(SynchroSequence* pSequence);
    static void compressContent(SynchroSequence* pSequence);

    // Makes the job's log folder inside the current XML's log folder and
    // opens the job's log there; returns the stamped name, empty when no
    // folder is set or the file does not open.
    static QString createSyncLogFolder(RunLog& log, const QString& sName);
    // "1h 2m 5s", "1m 5s", "7s".
    static QString formatElapsedTime(int iSeconds);

    SynchroProgress* progress() const { return m_progress.get(); }
    SynchroFragmentFormer* former() const { return m_former.get(); }
    Matcher& matcher() { return m_matcher; }
    ClipPlacer& placer() { return m_placer; }
    SynchroSettings* settings() const { return m_pSettings; }
    // Of the last job; read after finished.
    const SyncTimings& timings() const { return m_timings; }
    // Replaces how the job keeps the system awake (tests).
    void setSleepInhibitBackend(std::unique_ptr<SleepInhibitBackend> backend);

public slots:
    void updateReadInProgress();

private slots:
    void applyDeferredSpeedQuality();

private:
    void formSynchroCachesInBackground(SynchroSequence* pSequence);
    void formClipInBackground(SynchroSequence* pSequence, SynchroClip* pClip);
    // Forms the clip's missing fingerprints over the range into the current sequence's
    // read progress, each formed millisecond counted once. formMissingRanges' result.
    bool formCounted(SynchroSequence* pSequence, SynchroClip* pClip, FrameRange& range);
    void bindFormerProgress(SynchroSequence* pSequence);
    void writePreset(int iLevel, int iOrder);
    void setProgressFlags(bool bAnalysing, bool bSynchronizing);
    // Blocks the clip: out of matching, its remaining share counted as analysed.
    void blockClip(SynchroSequence* pSequence, SynchroClip* pClip);
    // Step 12 of the job: the audio synchronization loop and the finishing stages.
    void runAudioStages(SynchroSequence* pSequence);
    // The end of a job that passed the path check: status, result text and popup.
    void reportResult(SynchroSequence* pSequence, int64_t iElapsedNs, bool bStopped);
    // Files formClipFingerprints keeps open while their caches are incomplete.
    void releaseHeldFile(MediaFile* pFile);
    void releaseHeldFiles();
    bool jobRunning() const { return m_progress->running.load(); }

    SynchroSettings* m_pSettings;
    MediaCacheManager* m_pMediaManager;
    Project* m_pProject;
    PacketsBufferReader* m_pReader;
    Matcher m_matcher;
    ClipPlacer m_placer;
    QWidget* m_pTimelineParent;
    std::unique_ptr<SynchroFragmentFormer> m_former;
    std::unique_ptr<SynchroProgress> m_progress;
    // One reference of every result, by the index of its imported sequence.
    std::unordered_map<uint32_t, SynchroSequence*> m_sequences;
    std::atomic<int32_t> m_iCurrentIndex{-1};

    // Guard the background task's flags; the stopper waits on the condition.
    mutable QMutex m_mutex;
    QWaitCondition m_backgroundEnded;
    bool m_bBackgroundForming = false; // the task should go on
    bool m_bBackgroundTaskRunning = false; // cleared by the task last, under the mutex

    std::unique_ptr<SleepInhibitBackend> m_sleepBackend;
    QFuture<void> m_job;
    QSet<MediaFile*> m_heldFiles; // job thread only
    SyncTimings m_timings;
    bool m_bSpeedQualityPending = false;
    int m_iPendingLevel = 0;
    int m_iPendingOrder = 0;

    // ---- Audio synchronization loop (synchro_engine_audio_sync.cpp,
    // synchro_engine_rough.cpp, synchro_engine_exact.cpp) ----
public:
    // The whole loop on the current sequence; job thread.
    void audioSync();
    void blockUnsyncableClips();
    // False when some synchronization group had to leave its union.
    bool fixSyncGroupsOverlaps();
    // Closes an iteration; returns the clips still in matching.
    uint32_t finishIteration();
    // True while the clip may still find a partner by sound on another track.
    bool matchClipAgainstTracks(SynchroClip* pClip);
    // Moves the union of pMoving's placed group by the selected rough match
    // so that pMoving lines up with pAnchor, and joins the two unions.
    void placeGroup(SynchroClip* pMoving, SynchroClip* pAnchor);
    void placeClipsOnTracks(PlacedGroupsUnion* pUnion, int32_t iDelta);
    // Rebuilds the synchronization groups from the match tables.
    void applyExactResults();
    bool joinSyncGroups(SynchroClip* pA, SynchroClip* pB, MatchRecord* pRecord);
    uint32_t iteration() const { return m_uIteration; }

protected:
    // The matching stages of an iteration; tests replace them to drive the
    // loop without audio.
    virtual void roughMatching();
    virtual void exactMatching();

private:
    // Rough matching of one pair of placed groups; true when G1's union was placed.
    bool roughMatchGroups(const SynchroTrack* pT2, PlacedGroup* pG1, PlacedGroup* pG2);
    // The start position in G2 of every clip of G1 (-1: no partner wanted).
    std::vector<int32_t> roughStartPositions(const SynchroTrack* pT2, const PlacedGroup* pG1, const PlacedGroup* pG2);
    // Starts the comparisons of the pair of groups, nearest partners first.
    void startRoughRounds(PlacedGroup* pG1, PlacedGroup* pG2, std::vector<int32_t>& starts);
    // Before a forming for a comparison: the comparisons under way end and
    // their results are stored first, since a forming changes a cache they may
    // read and whether a round goes on hangs on their results. False when the
    // round has met its stop match (nothing more is formed for it).
    bool settleForForming(const SynchroClip* pClip, MediaRangeMs range);
    // formClipFingerprints for a comparison of the exact stage, settled first.
    bool formForComparison(SynchroClip* pClip, MediaRangeMs range);
    // Starts the exact comparisons of the clips of one union.
    void exactMatchUnion(PlacedGroupsUnion* pUnion, int32_t iMargin);
    // The records' clips, ordered by falling grade, then by place.
    struct ExactCandidate;
    std::vector<ExactCandidate> exactCandidates();
    // Drops every synchronization group and partner link; clears out-of-matching.
    void resetSynchronization();
    // Marks a joined clip synchronized.
    void markSynced(SynchroClip* pClip, float fGrade);
    // Moves a clip of a join by iDelta; to a free track of its id when refused.
    static void moveForJoin(SynchroClip* pClip, int32_t iDelta);
    // True when joining gB to gA moved by iDelta breaks the file order or overlaps.
    bool joinConflicts(const SynchroClipGroup* pGroupA, const SynchroClipGroup* pGroupB, const SynchroClip* pA,
                       const SynchroClip* pB, int64_t iDelta, float fGrade) const;
    uint32_t m_uIteration = 0;
    uint16_t m_uHangUps = 0;
    uint32_t m_uLastPending = 0;
    // Start positions of the later iterations; seeded by every audioSync.
    std::mt19937 m_random;
    // ---- end of the audio synchronization loop ----
};
