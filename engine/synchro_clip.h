#pragma once

#include "engine/file_relation.h"
#include "engine/synchro_sequence_settings.h"
#include "model/basic_clip.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class Clip;
class PlacedGroup;
class SynchroCache;
class SynchroSequence;
class SynchroTrack;
class uiSynchroClip;

// Bits of a result clip's state word.
namespace ClipState {
enum : uint16_t {
    PlacedByTime = 0x001,      // placed by its recording date and time
    PlacedByNeighbour = 0x004, // placed next to an unsynchronized, unanchored neighbour
    AnchoredToSynced = 0x008,  // placed next to a synchronized or anchored neighbour
    HalfBlocked = 0x010,       // audible but shorter than the rough pass needs
    Blocked = 0x020,           // cannot be synchronized, or could not be analysed
    Synced = 0x040,            // synchronized by sound
    StrongMatch = 0x080,       // synchronized by a strong match
    OutOfMatching = 0x100,     // excluded from matching
};
} // namespace ClipState

// Set id of the placed groups (and of their unions); of the synchronization groups.
constexpr uint32_t kPlacedGroupSetId = 1;
constexpr uint32_t kSyncGroupSetId = 3;

// Where a search for a free track starts among the tracks of one id.
enum class FreeTrackSearch {
    FromFirst,  // the id's first (imported) track is a candidate too
    FromSecond, // only the overflow tracks after it
};

// What moving a clip to a free track does with its placed group.
enum class PlacedGroupChange {
    None,           // the clip stays in its group
    NewInSameUnion, // it leaves the group for a new one on the target track, in the same union
};

// The neighbour a clip is placed next to.
enum class NeighbourSide : uint8_t {
    BeforeNext = 0,
    AfterPrevious = 1,
};

// What the timeline shows of a clip: one consistent copy of the fields the
// job keeps writing while the view draws.
struct ClipFigures {
    SynchroTrack* track = nullptr;
    int32_t start = 0;
    int32_t inOffset = 0;
    int32_t duration = 0;
    uint16_t state = 0;
};

// One clip of the synchronization result. Reference counted like every model
// object (its QObject parent is null); every change that the timeline shows is
// reported by a signal.
class SynchroClip : public QObject,
                    public BasicClipT<SynchroSequence, SynchroTrack, SynchroClip, SynchroSequenceSettings> {
    Q_OBJECT
public:
    // From a clip of the imported sequence (or null). The creator hands over
    // one reference on the source, released by the destructor.
    explicit SynchroClip(Clip* pSource = nullptr);
    // The second part of a split: a clip on no track with the source's media,
    // timing and placing record.
    SynchroClip(const SynchroClip& other);
    SynchroClip& operator=(const SynchroClip&) = delete;
    ~SynchroClip() override;

    // The clip's widget: set, cleared and used by the view on the GUI thread only.
    uiSynchroClip* widget = nullptr;
    // The pending-repaint handshake with the widget, read by the engine thread:
    // a widget shows the clip; the widget has taken the last change.
    std::atomic<bool> viewAttached{false};
    std::atomic<bool> changeTaken{true};
    QString name;                    // complete base name of the media file
    Clip* sourceClip = nullptr;      // one reference held

    // The placing record, written when the placing by recording time ended.
    uint32_t orderIndex = 0;
    uint32_t placedStart = 0;
    SynchroClip* previous = nullptr;
    SynchroClip* next = nullptr;
    uint8_t inMultiClipGroup = 1;  // its placed group holds more than one clip
    uint8_t clearOfNeighbours = 1; // overlaps neither neighbour
    PlacedGroup* placedGroup = nullptr;
    SynchroTrack* placedTrack = nullptr;
    NeighbourSide neighbourSide = NeighbourSide::AfterPrevious;

    uint16_t state = 0; // ClipState bits
    // What of the clip's media its sequence's analysedAmount counts, in ms: its formed
    // duration, more where a forming cut short kept what it showed, all of it once the
    // clip is read no further. Written only through the sequence's count methods.
    qint32 countedRead = 0;
    // Summed share of this clip's duration overlapped by partners on each track id.
    QHash<uint32_t, float> overlapShares;
    // Clips synchronized with this one; they move together.
    QSet<SynchroClip*> syncPartners;

    bool hasState(uint16_t uBits) const { return (state & uBits) != 0; }
    // Sets and clears state bits and reports the change (stateUpdated(false)).
    void changeState(uint16_t uSet, uint16_t uClear = 0);

    // The fingerprint cache of the clip's media link; null when none.
    SynchroCache* synchroCache() const;
    // The first group in the clip's list that belongs to the set with that id.
    ClipGroupT<SynchroClip>* groupOfSet(uint32_t uSetId) const;
    // The identity (kind) of the clip's track; kNoGroup off a track.
    uint32_t trackId() const;

    // Moves by iDelta ms: on a track through the track (a refusal is
    // returned untouched, nothing emitted), off a track by changing the start
    // (never below 0; placed, without an order position).
    InsertResult moveBy(int32_t iDelta, InsertMode eMode);
    InsertResult setPosition(int32_t iStart, InsertMode eMode);
    // moveBy on this clip and every partner reachable through the partner
    // sets, each once; the caller clears the visited marks beforehand.
    void moveByWithLinked(int32_t iDelta, InsertMode eMode);
    int32_t setDurationNotify(double dMs, InsertMode eMode);

    // moveToFreeTrack's start meaning "where the clip starts now".
    static constexpr int32_t kCurrentStart = -1;
    // Moves the clip onto a track of its id that is free over [iStart, iStart +
    // duration], searched as eSearch says; ePlaced says what becomes of its
    // placed group. Returns the order position on the target track, -1 when
    // there is none.
    int32_t moveToFreeTrack(int32_t iStart, PlacedGroupChange ePlaced, FreeTrackSearch eSearch);
    // Places an unmatched clip next to a neighbour at the distance the two had
    // after the placing by recording time.
    void placeByNeighbour(NeighbourSide eSide);
    bool hasAudibleAudio() const;

    // Joins the partner set (once) and adds the overlap share of the other
    // clip's track id; returns that share.
    float* addSyncPartner(SynchroClip* pOther);
    void clearSyncPartners();
    // The partners by place (track in global order, then position on it):
    // the set's own order is a hash's and differs from run to run.
    std::vector<SynchroClip*> syncPartnersInOrder() const;
    // Relation of the two clips in the placing order; its series are the
    // placed groups.
    FileRelation orderRelation(const SynchroClip* pOther) const;

    // The pending-repaint rule: publishes the figures, then emits `changed`
    // only when a widget shows the clip and has taken the last change,
    // clearing that flag first.
    void notifyChanged();

    // The view reads the clip only through its figures, which the thread that
    // moves the clip publishes before every signal the view follows. A widget
    // takes the change flag before it reads them, so a change published after
    // the read raises a new signal.
    ClipFigures figures() const;
    void publishFigures();

signals:
    void changed();
    void stateUpdated(bool bSyncInProcess = false);
    void removed();

private:
    // A standard mutex, so that thread checkers see it.
    mutable std::mutex m_figuresMutex;
    ClipFigures m_figures;
};
