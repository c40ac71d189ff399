/*
 * Checks whether a sequence survives being exported and read back, clip by clip. factsOf flattens
 * every track's clips into ClipFacts, each with its own time tolerance. firstLostClip then pairs
 * each written clip with the first read clip that matches it within tolerance, and removes that
 * read clip so it cannot answer for a second written clip. Matching is greedy, in track and clip
 * order.
 */
#include "lost_clip.h"

#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/track.h"
#include "xml/fcpx_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Medium is the clip's file path, or empty when the clip has no link or its link has no file, so
// two unlinked clips count as the same medium.
struct ClipFacts {
    QString medium;
    uint32_t kind = 0;
    int64_t start = 0;
    int64_t in = 0;
    int64_t length = 0;
    int64_t tolerance = 0; // ms each time may move
};

// One frame of the coarser of the two rates, and the millisecond the reader's truncation
// adds; 25 fps stands in for a rate that is not known.
int64_t frameTolerance(const Clip& clip)
{
    // Example: a 30 fps sequence with 25 fps media takes 25, ceil(1000 / 25) = 40, plus 1 gives 41
    // ms; at 29.97 fps alone, ceil(33.37) = 34 gives 35 ms. A media rate of zero, below zero, NaN
    // or infinity is ignored.
    double dRate = writingRate(*clip.track->sequence);
    const double dMediaRate = clipMediaFrameRate(clip);
    if (dMediaRate > 0.0 && std::isfinite(dMediaRate))
        dRate = std::min(dRate, dMediaRate);
    return static_cast<int64_t>(std::ceil(1000.0 / dRate)) + 1;
}

std::vector<ClipFacts> factsOf(const Sequence& sequence)
{
    std::vector<ClipFacts> facts;
    for (const Track* pTrack : sequence.allTracks) {
        for (const Clip* pClip : pTrack->clips()) {
            const MediaFile* pFile = pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
            facts.push_back({pFile ? pFile->fileInfo().filePath() : QString(), pTrack->kind, pClip->start,
                             pClip->inOffset, pClip->duration, frameTolerance(*pClip)});
        }
    }
    return facts;
}

bool isCounterpart(const ClipFacts& a, const ClipFacts& b)
{
    // The larger tolerance of the two is used, so the test gives the same answer whichever clip
    // comes first.
    const int64_t iTolerance = std::max(a.tolerance, b.tolerance);
    return a.medium == b.medium && a.kind == b.kind && std::llabs(a.start - b.start) <= iTolerance &&
           std::llabs(a.in - b.in) <= iTolerance && std::llabs(a.length - b.length) <= iTolerance;
}

QString describe(const char* pWhat, const ClipFacts& facts)
{
    return QStringLiteral("%1: \"%2\" on a track of kind %3, start %4 ms, in %5 ms, length %6 ms")
        .arg(QLatin1String(pWhat), facts.medium)
        .arg(facts.kind)
        .arg(facts.start)
        .arg(facts.in)
        .arg(facts.length);
}

} // namespace

QString firstLostClip(const Sequence& source, const Sequence& reread)
{
    const std::vector<ClipFacts> written = factsOf(source);
    std::vector<ClipFacts> read = factsOf(reread);
    for (const ClipFacts& facts : written) {
        const auto match = std::find_if(read.begin(), read.end(),
                                        [&facts](const ClipFacts& other) { return isCounterpart(facts, other); });
        if (match == read.end())
            return describe("lost", facts);
        // Removing the match keeps a single read clip from covering two written clips that lie
        // close together.
        read.erase(match);
    }
    // Only the first leftover read clip is described; an empty string means every clip found
    // exactly one counterpart.
    return read.empty() ? QString() : describe("added", read.front());
}
