#pragma once

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

class SynchroClip;
class SynchroSequence;
class SynchroTrack;

// Codes of the sort keys by which clips (and media files) are ordered.
namespace SortKey {
enum Code : int {
    Start = 1,          // start on the time line
    Duration = 2,       // duration on the time line
    RecordTime = 3,     // recording date and time of the media file
    StartTimecode = 4,  // start timecode of the media file in ms
    BaseName = 5,       // base name of the media file, case-insensitive
    SameFile = 6,       // equal only for one media file; never orders two files
    FileName = 7,       // file name, case-insensitive
    FileNameLength = 8, // shorter file name first
    FilePath = 9,       // absolute file path, case-insensitive
};
} // namespace SortKey

using SortKeyList = std::initializer_list<int>;

// Negative when a comes before b, 0 when equal, positive when after. An empty
// list or an unknown code gives 1, so this is not an ordering std::sort may
// use: sort with stableSortBy.
int compareBySortKeys(const SynchroClip* pA, const SynchroClip* pB, SortKeyList keys);

// Stable merge sort that puts b before a only when before(b, a) holds, so it
// stays well defined for comparisons that are no strict weak ordering.
template <class T, class Before> void stableSortBy(std::vector<T>& items, Before before)
{
    const size_t uCount = items.size();
    if (uCount < 2)
        return;
    std::vector<T> buffer(uCount);
    for (size_t uWidth = 1; uWidth < uCount; uWidth *= 2) {
        for (size_t uLeft = 0; uLeft < uCount; uLeft += 2 * uWidth) {
            const size_t uMid = std::min(uLeft + uWidth, uCount);
            const size_t uRight = std::min(uLeft + 2 * uWidth, uCount);
            size_t i = uLeft, j = uMid, k = uLeft;
            while (i < uMid && j < uRight)
                buffer[k++] = before(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
            while (i < uMid)
                buffer[k++] = std::move(items[i++]);
            while (j < uRight)
                buffer[k++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

// Sorts one track's clips (its clip list, their index fields and its order table).
void sortClips(SynchroTrack* pTrack, SortKeyList keys);
// sortClips on every track, in track order.
void sortTrackClips(SynchroSequence* pSequence, SortKeyList keys);
