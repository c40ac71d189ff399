#pragma once

#include "model/media_file.h"
#include "model/media_link.h"

#include <QFileInfo>
#include <QMap>
#include <QString>

#include <cstdint>
#include <ostream>

class SynchroSequence;

namespace enginetest {

// Where a clip of a synchronized result lies.
struct ClipPlace {
    QString track;      // "CAM1"; an overflow track as "CAM1.1"
    int32_t origin = 0; // start - in-offset: where the media's first sample lies
    bool synced = false;
    int32_t start = 0;
    int32_t inOffset = 0;

    bool operator==(const ClipPlace& other) const
    {
        return track == other.track && start == other.start && inOffset == other.inOffset && synced == other.synced;
    }
};
std::ostream& operator<<(std::ostream& out, const ClipPlace& place);

// Of a clip of the result or of the export.
template <class ClipT> QString fileNameOf(const ClipT* pClip)
{
    const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    return pFile ? pFile->fileInfo().fileName() : QString();
}

// Every clip of the result by its file name; a file met twice fails the test.
QMap<QString, ClipPlace> placesOf(const SynchroSequence* pSequence);

} // namespace enginetest
