// ".dat" load, then what forming and comparing do next with the records: the missing part of
// the link is measured, a new silent stretch and a new record are merged in, and the cache is
// saved and loaded again.
#include "support/cache_media.h"
#include "support/input_tail.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Sorted by start, disjoint and not touching, one word per frame: what the comparator reads.
bool recordsAreNormal(const std::deque<FingerprintRecord>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const FingerprintRecord& record = records[i];
        if (record.from >= record.to || qint64(record.words.size()) != qint64(record.to) - record.from)
            return false;
        if (i > 0 && records[i - 1].to >= record.from)
            return false;
    }
    return true;
}

bool rangesAreNormal(const std::deque<SilentRange>& ranges)
{
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i - 1].endMs >= ranges[i].startMs)
            return false;
    }
    return true;
}

// The last bytes of the input place a new silent stretch and a new record, so the fuzzer steers
// where the merges land.
struct Additions {
    SilentRange range;
    FingerprintRecord record;
};

Additions additionsFrom(const uint8_t* pData, size_t uSize)
{
    qint32 iRangeStart = 0;
    qint32 iRangeEnd = 0;
    qint32 iRecordFrom = 0;
    quint16 uRecordLength = 0;
    readInputTailT(pData, uSize, iRangeStart, iRangeEnd, iRecordFrom, uRecordLength);
    Additions additions;
    additions.range = SilentRange{iRangeStart, iRangeEnd};
    const qint32 iLength = 1 + uRecordLength % 1024;
    additions.record.from = std::min(iRecordFrom, std::numeric_limits<qint32>::max() - iLength);
    additions.record.to = additions.record.from + iLength;
    additions.record.words.assign(size_t(iLength), 0x5A5A5A5Bu);
    return additions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static CacheMedia media(QStringLiteral("a.wav"));
    SynchroCache& cache = media.fingerprints();
    if (!CacheMedia::loadFrom(cache, pData, uSize))
        return 0;

    // What the engine asks of a loaded cache before it decides what to form.
    cache.formedFrames();
    cache.formedDuration();
    cache.remainingDuration();
    cache.remainingFrames();

    // A forming ends like this: its silent stretches and its record merged into what was known.
    Additions additions = additionsFrom(pData, uSize);
    if (additions.range.startMs <= additions.range.endMs)
        cache.insertSilentRange(additions.range);
    cache.mergeSilentRanges();
    cache.records().push_back(std::move(additions.record));
    cache.sortAndMergeRecords();
    if (!recordsAreNormal(cache.records()) || !rangesAreNormal(cache.silentRanges()))
        std::abort();

    // What is saved loads back as it was.
    const std::deque<FingerprintRecord> records = cache.records();
    const std::deque<SilentRange> ranges = cache.silentRanges();
    if (!cache.save() || !cache.load() || cache.silentRanges() != ranges || cache.records().size() != records.size())
        std::abort();
    for (size_t i = 0; i < records.size(); ++i) {
        const FingerprintRecord& loaded = cache.records()[i];
        if (loaded.from != records[i].from || loaded.to != records[i].to || loaded.words != records[i].words)
            std::abort();
    }
    return 0;
}
