/*
 * Compares clips by a list of sort key codes and reorders tracks with it. compareBySortKeys tries
 * the keys in turn and returns the first nonzero answer. Timeline keys are compared directly, and
 * file keys go to the media files' own comparison. sortClips sorts a copy of a track's clips with
 * the header's stable merge sort and hands the new order back to the track.
 */
#include "engine/sort_keys.h"

#include "engine/synchro_sequence.h"
#include "model/media_file.h"

#include <functional>

namespace {

int compareNumbers(int64_t iA, int64_t iB)
{
    // Compares rather than subtracts, so far-apart 64-bit values cannot overflow.
    return iA < iB ? -1 : (iA > iB ? 1 : 0);
}

const MediaFile* fileOf(const SynchroClip* pClip)
{
    return pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

int compareByKey(const SynchroClip* pA, const SynchroClip* pB, int iCode)
{
    switch (iCode) {
    case SortKey::Start:
        return compareNumbers(pA->start, pB->start);
    case SortKey::Duration:
        return compareNumbers(pA->duration, pB->duration);
    // Any other code falls through to the file-based keys below.
    default:
        break;
    }
    const MediaFile* pFileA = fileOf(pA);
    const MediaFile* pFileB = fileOf(pB);
    // Without media there is nothing to compare: keep the present order.
    if (!pFileA || !pFileB)
        return 1;
    switch (iCode) {
    case SortKey::SameFile: {
        // Different paths give 1, so two distinct files are never reordered. The same path has the
        // same base name, giving 0 and leaving the decision to the next key.
        if (pFileA->fileInfo().absoluteFilePath() != pFileB->fileInfo().absoluteFilePath())
            return 1;
        return pFileA->fileInfo().baseName().compare(pFileB->fileInfo().baseName(), Qt::CaseInsensitive);
    }
    case SortKey::RecordTime:
    case SortKey::StartTimecode:
    case SortKey::BaseName:
    case SortKey::FileName:
    case SortKey::FileNameLength:
    case SortKey::FilePath:
        // The file keys are the media files' own comparison.
        return pFileA->compare(pFileB, 1, &iCode);
    default:
        return 1;
    }
}

} // namespace

int compareBySortKeys(const SynchroClip* pA, const SynchroClip* pB, SortKeyList keys)
{
    // An empty key list gives 1, which keeps every clip where it is.
    if (keys.size() == 0)
        return 1;
    for (const int iCode : keys) {
        const int iResult = compareByKey(pA, pB, iCode);
        if (iResult != 0)
            return iResult;
    }
    return 0;
}

void sortClips(SynchroTrack* pTrack, SortKeyList keys)
{
    // Sorting a copy leaves the track untouched until setClipOrder takes the whole new order at
    // once.
    std::vector<SynchroClip*> sorted(pTrack->clips().begin(), pTrack->clips().end());
    stableSortBy(sorted,
                 [keys](const SynchroClip* pA, const SynchroClip* pB) { return compareBySortKeys(pA, pB, keys) < 0; });
    pTrack->setClipOrder(sorted);
}

void sortTrackClips(SynchroSequence* pSequence, SortKeyList keys)
{
    for (SynchroTrack* pTrack : pSequence->allTracks)
        sortClips(pTrack, keys);
}
