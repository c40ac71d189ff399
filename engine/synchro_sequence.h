#pragma once

#include "engine/placed_group.h"
#include "engine/synchro_clip.h"
#include "engine/synchro_group_set.h"
#include "engine/synchro_sequence_settings.h"
#include "engine/synchro_track.h"
#include "engine/user_log.h"
#include "model/basic_sequence.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>

class Clip;
class QWidget;
class Sequence;
struct ExportOptions;

// Synchronization state of a result sequence.
namespace SyncStatus {
enum : uint32_t { NotRun = 0, Stopped = 1, Finished = 2, Impossible = 3 };
} // namespace SyncStatus

// The synchronization result: the sequence the engine moves clips on and the
// timeline shows. Every change reaches the view through signals; the sequence
// creates and binds its own view.
class SynchroSequence : public QObject,
                        public BasicSequenceT<SynchroSequence, SynchroTrack, SynchroClip, SynchroSequenceSettings> {
    Q_OBJECT
public:
    // The view is made inside pTimelineParent by the registered view factory
    // (only on the GUI thread of a widget application).
    explicit SynchroSequence(QWidget* pTimelineParent = nullptr);
    ~SynchroSequence() override;

    // The timeline view; null when there is none (no factory, made off the GUI
    // thread, or closed). Only the GUI thread may use it.
    QWidget* view() const;

    // The figures the main window shows on every progress signal while the
    // job (or the background forming) writes them.
    std::atomic<uint32_t> status{SyncStatus::NotRun};
    // Progress of the analysis: formed ms against the total clip duration.
    // The background forming raises the first from a pool thread.
    std::atomic<qint32> analysedAmount{0};
    std::atomic<uint32_t> totalDuration{0};
    std::atomic<uint32_t> clipsForMatching{0}; // clips without OutOfMatching
    std::atomic<uint32_t> syncedClips{0};      // clips with Synced
    std::atomic<uint32_t> clipCount{0};

    UserLog userLog;
    Sequence* sourceSequence = nullptr; // the imported sequence the result was built from
    Sequence* exportSequence = nullptr; // the sequence the export writes into
    uint8_t exported = 0;
    QHash<SynchroCache*, SynchroClip*> cacheToClip;
    SynchroGroupSet syncGroups{kSyncGroupSetId};
    PlacedGroupsUnionSet unions{kPlacedGroupSetId};

    // Replaces the whole content by the clips of pSource (the audio part of a
    // camera clip standing for it, duplicates of one medium dropped) and
    // remembers pSource and the export target pTarget. Returns the number of
    // duplicates dropped with a message. GUI thread, never during a job.
    int buildFromSequence(Sequence* pSource, Sequence* pTarget);
    // Builds again from the stored source sequence; nothing without one.
    void rebuild();
    // Fills the export sequence with copies of the imported clips at their
    // synchronized times, linked and labelled by the options, and sets the
    // exported flag. Nothing without an export sequence. GUI thread, between jobs.
    void exportToSequence(const ExportOptions& options);
    // 0: no clip of the candidate's medium is in the model; 1: one is, linked
    // to the candidate; 2: one is, not linked to it (the last match found wins).
    int duplicateState(const Clip* pCandidate) const;

    // Files a track (taking over the caller's reference); an overflow track
    // takes the source type and ordinal of the first track of its id.
    void appendTrack(SynchroTrack* pTrack);
    int countTracksOfType(uint32_t uSourceType) const;
    // Clips on the tracks with that id; 0 for an absent id.
    uint32_t clipCountOfKind(uint32_t uId) const;
    // Whether earliestStartAfter counts a clip that contains the time.
    enum class StartSearch {
        IncludingContaining, // the first clip ending after the time, even one that contains it
        StartingAfter,       // a clip containing the time is passed over for the next one
    };
    // The earliest start, over all tracks, of the first clip after iTime as
    // eSearch says; -1 when there is none.
    int32_t earliestStartAfter(int32_t iTime, StartSearch eSearch) const;

    int clipsTotal() const;
    int formedDurationTotal() const;
    enum class UserLogReset { Keep, Clear };
    // Counts afresh; every clip's formed duration is counted as read.
    void resetCounters(UserLogReset eLog);

    // The read progress: analysedAmount changes only here and through the former's
    // reports, so no clip's media is counted twice, whatever the order of Reset, path
    // fixer, export, background forming and job. Called by whichever thread owns the
    // forming (the background task, the job, or the GUI thread between them).
    // Counts what the clip's cache has formed beyond what was counted of it.
    void countFormed(SynchroClip* pClip);
    // The clip is read no further: the rest of its media counts as read.
    void countUnread(SynchroClip* pClip);
    // What the former added to analysedAmount while it formed the clip's media.
    void countFormerReport(SynchroClip* pClip, qint32 iAdded);
    // How much of the clip's media is counted beyond its formed duration: a forming of
    // it adds only what goes beyond.
    qint32 countedAhead(const SynchroClip* pClip) const;
    // Removes the tracks without clips (announcing all before removing any).
    void removeEmptyTracks();
    // Publishes every clip's figures for the view (ClipFigures).
    void publishClipFigures();

    // Records every clip's placing: start, position, track, placed group and neighbours.
    void recordPlacement();
    // The clips of the group leave their placed groups and unions together,
    // into new placed groups of one new union.
    void departFromUnion(SynchroClipGroup* pGroup);

    // Gives every clip's media link a fingerprint cache and fills the
    // cache-to-clip hash.
    void createSynchroCaches();
    void loadSynchroCaches();
    void clearSynchroCaches();

    // Calls fn(track, clip) for every clip of every track, in track order.
    template <class Fn> void forEachClip(Fn fn) const
    {
        for (SynchroTrack* pTrack : allTracks) {
            for (SynchroClip* pClip : pTrack->clips())
                fn(pTrack, pClip);
        }
    }

signals:
    void addTrackUi(SynchroTrack* pTrack);
    void closeTrackUi(SynchroTrack* ui);
    void updateUiContent(uint seqDuration);
    void refreshUi();
    void closeUI();

private:
    friend class SynchroTrack;
    // Puts a result clip of the source clip on the current track of the build
    // (made on first use, with the next id).
    void takeClip(Clip* pTaken, SynchroTrack*& pCurrent, uint32_t& uNextId);
    void dumpTracks() const;
    // Keeps the counters current when a clip leaves (floored at 0).
    void countClipRemoval(const SynchroClip* pClip);
    // Raises what is counted of the clip's media to iRead ms; never lowers it.
    void countReadUpTo(SynchroClip* pClip, qint32 iRead);

    // The view belongs to its parent widget too: it may die first.
    QPointer<QWidget> m_pView;
};
