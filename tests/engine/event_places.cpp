/*
 * Gathers every clip of a synchronized sequence into a map keyed by its media file name, with a
 * track label and position, so tests can compare whole placements at once. It also prints a
 * ClipPlace in gtest failure messages.
 */
#include "event_places.h"

#include "engine/synchro_sequence.h"

#include <gtest/gtest.h>

namespace enginetest {

std::ostream& operator<<(std::ostream& out, const ClipPlace& place)
{
    return out << place.track.toStdString() << " start " << place.start << " in " << place.inOffset
               << (place.synced ? " synced" : "");
}

QMap<QString, ClipPlace> placesOf(const SynchroSequence* pSequence)
{
    QMap<QString, ClipPlace> places;
    pSequence->forEachClip([&](const SynchroTrack* pTrack, const SynchroClip* pClip) {
        QString sTrack = trackNameByKind(pTrack->sourceType, pTrack->ordinal);
        if (pTrack->kindIndex > 0)
            sTrack += QLatin1Char('.') + QString::number(pTrack->kindIndex);
        const QString sFile = fileNameOf(pClip);
        EXPECT_FALSE(places.contains(sFile)) << "twice: " << sFile.toStdString();
        // origin is start minus in-offset, e.g. start 3000 with in-offset 500 gives 2500. If a
        // name repeats, QMap::insert replaces the earlier entry after the EXPECT above has already
        // failed.
        places.insert(sFile, {sTrack, pClip->start - pClip->inOffset, pClip->hasState(ClipState::Synced), pClip->start,
                              pClip->inOffset});
    });
    return places;
}

} // namespace enginetest
