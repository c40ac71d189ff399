#include "engine/media_paths.h"

#include "engine/synchro_sequence.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <QFileInfo>

namespace {
bool mediaExists(const SynchroClip* pClip)
{
    const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
    // The path as given may be a file URL from the XML; the file info holds it normalised.
    return pFile && QFileInfo::exists(pFile->fileInfo().absoluteFilePath());
}
} // namespace

bool checkMediaPaths(const SynchroSequence& sequence, std::deque<SynchroClip*>* pMissing)
{
    for (uint32_t uTrack = 0; uTrack < sequence.trackCount(); ++uTrack) {
        const SynchroTrack* pTrack = sequence.trackAtGlobal(uTrack);
        for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
            SynchroClip* pClip = pTrack->orderedClip(i);
            if (mediaExists(pClip))
                continue;
            if (!pMissing)
                return false;
            pMissing->push_back(pClip);
        }
    }
    return !pMissing || pMissing->empty();
}
