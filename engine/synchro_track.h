#pragma once

#include "engine/placed_group.h"
#include "engine/synchro_clip.h"
#include "model/basic_track.h"

#include <QObject>
#include <QString>

class uiSynchroTrack;

// Source type of a result track.
namespace SourceType {
enum : uint32_t { Common = 0, Camera = 1, Recorder = 2 };
} // namespace SourceType

// "#%1", "CAM%1" or "REC%1" with %1 = ordinal + 1; empty for another type.
QString trackNameByKind(uint32_t uSourceType, uint32_t uOrdinal);

// One track of the synchronization result. Its kind is the track id: one per
// imported track, shared by the overflow tracks made for it.
class SynchroTrack : public QObject,
                     public BasicTrackT<SynchroSequence, SynchroTrack, SynchroClip, SynchroSequenceSettings> {
    Q_OBJECT
public:
    explicit SynchroTrack(uint32_t uId = 0);
    ~SynchroTrack() override;

    uint32_t sourceType = SourceType::Common;
    // Tracks of the same source type before this one: a display number (the
    // track's name), not an identity.
    uint16_t ordinal = 0;
    PlacedGroupSet placedGroups{kPlacedGroupSetId};
    uiSynchroTrack* uiTrack = nullptr; // set and cleared by the view

    // The track's identity (its kind).
    uint32_t id() const { return kind; }

    // The track-level moves report every successful move: `clipAdded` (with a
    // reference for the receiver) for a clip that was on no track, else the
    // clip's `changed`. A refused insertion emits nothing.
    InsertResult insertClipShifted(SynchroClip* pClip, int32_t iDelta, InsertMode eMode) override;
    InsertResult shiftClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode, int32_t iOldPos) override;
    InsertResult moveClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode)
    {
        return shiftClipAt(uIndex, iDelta, eMode, -1);
    }

    // Takes the clip at a clip index off the track, keeping the sequence's
    // counters current, and releases it.
    void removeClipAt(uint32_t uIndex);

    // A track of this id free over [iStart, iEnd), searched from the first or
    // the second track of the id group, this one skipped; a new overflow track
    // when none is free.
    SynchroTrack* findOrCreateFreeTrack(int32_t iStart, int32_t iEnd, FreeTrackSearch eSearch);

signals:
    void clipAdded(SynchroClip* pClip);
};
