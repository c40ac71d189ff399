/*
 * Gives result tracks their display names and adds the notifications the view relies on to the
 * generic track moves. A successful insert or shift publishes the clip's figures and signals it,
 * and a removal signals the clip before the generic removal. findOrCreateFreeTrack picks or makes
 * an overflow track sharing this track's id.
 */
#include "engine/synchro_track.h"

#include "engine/gui_thread.h"
#include "engine/synchro_sequence.h"
#include "model/checked_at.h"

#include <QMetaMethod>

QString trackNameByKind(uint32_t uSourceType, uint32_t uOrdinal)
{
    switch (uSourceType) {
    case SourceType::Common:
        // The ordinal is zero-based, so ordinal 0 of a camera gives CAM1.
        return QStringLiteral("#%1").arg(uOrdinal + 1);
    case SourceType::Camera:
        return QStringLiteral("CAM%1").arg(uOrdinal + 1);
    case SourceType::Recorder:
        return QStringLiteral("REC%1").arg(uOrdinal + 1);
    default:
        return QString();
    }
}

SynchroTrack::SynchroTrack(uint32_t uId) : BasicTrackT(uId)
{
    moveToGuiThread(this);
}

// The placed groups go first (they untie their clips' back links), then the
// generic part detaches and releases the clips.
SynchroTrack::~SynchroTrack() = default;

InsertResult SynchroTrack::insertClipShifted(SynchroClip* pClip, int32_t iDelta, InsertMode eMode)
{
    // Records whether the clip sat on no track before this insertion.
    const bool bNew = pClip->track == nullptr;
    const InsertResult result = BasicTrackT::insertClipShifted(pClip, iDelta, eMode);
    if (result.refused())
        return result;
    pClip->publishFigures();
    // A clip already placed signals changed. A new one is announced with clipAdded only when a
    // receiver is connected, so no reference is added that nobody would own.
    if (!bNew) {
        emit pClip->changed();
    } else if (isSignalConnected(QMetaMethod::fromSignal(&SynchroTrack::clipAdded))) {
        // The receiver (the clip's widget) owns this reference.
        pClip->addRef();
        emit clipAdded(pClip);
    }
    return result;
}

InsertResult SynchroTrack::shiftClipAt(uint32_t uIndex, int32_t iDelta, InsertMode eMode, int32_t iOldPos)
{
    SynchroClip* pClip = clipAt(uIndex);
    const InsertResult result = BasicTrackT::shiftClipAt(uIndex, iDelta, eMode, iOldPos);
    if (result.refused())
        return result;
    pClip->publishFigures();
    emit pClip->changed();
    return result;
}

void SynchroTrack::removeClipAt(uint32_t uIndex)
{
    SynchroClip* pClip = clipAt(uIndex);
    // Emitted before the generic removal releases the clip, so receivers still see it.
    emit pClip->removed();
    if (sequence)
        sequence->countClipRemoval(pClip);
    BasicTrackT::removeClipAt(uIndex);
}

SynchroTrack* SynchroTrack::findOrCreateFreeTrack(int32_t iStart, int32_t iEnd, FreeTrackSearch eSearch)
{
    if (!sequence)
        return nullptr;
    const auto& sameId = checkedAt(sequence->tracksByKind, kind);
    for (size_t u = eSearch == FreeTrackSearch::FromFirst ? 0 : 1; u < sameId.size(); ++u) {
        SynchroTrack* pTrack = sameId[u];
        if (pTrack == this)
            continue;
        const int32_t iPos = pTrack->orderPositionAt(iStart);
        // A track counts as free when orderPositionAt finds no clip (-1) or the clip it finds
        // starts at or after iEnd.
        if (iPos == -1 || pTrack->orderedClip(iPos)->start >= iEnd)
            return pTrack;
    }
    auto* pTrack = new SynchroTrack(kind);
    sequence->appendTrack(pTrack);
    return pTrack;
}
