/*
 * Keeps the audio fingerprints formed for one media link, as records of frame ranges with one word
 * per frame, plus its silent ranges and audio stream index, and stores them in a binary ".dat"
 * file. save writes the whole content through a QSaveFile; load reads it back and rejects any file
 * that is cut short, inconsistent or of another version by clearing itself. The silent ranges stay
 * sorted and disjoint through insertSilentRange and mergeSilentRangesFrom, and sortAndMergeRecords
 * joins overlapping records. The duration methods convert formed frames to milliseconds with the
 * current frame step.
 */
#include "matching/synchro_cache.h"

#include "matching/synchro_fragment_former.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/stream_bounds.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The magic is the QString "dat" as QDataStream writes it: a byte length, then UTF-16BE.
constexpr quint32 kMagicBytes = 6;
const char kMagicText[kMagicBytes] = {0, 'd', 0, 'a', 0, 't'};

// The vector is resized to iCount, then filled with raw bytes and converted from big-endian in
// place; a count of 0 reads nothing, and a short read returns false.
bool readWords(QDataStream& in, std::vector<quint32>& words, qint32 iCount)
{
    words.resize(std::size_t(iCount));
    const int bytes = iCount * int(sizeof(quint32));
    if (bytes > 0 && in.readRawData(reinterpret_cast<char*>(words.data()), bytes) != bytes)
        return false;
    qFromBigEndian<quint32>(words.data(), iCount, words.data());
    return true;
}

void writeWords(QDataStream& out, const std::vector<quint32>& words)
{
    // Converting into a copy leaves the cache's words in host order; no count is written, the
    // caller writes it before.
    std::vector<quint32> bigEndian(words.size());
    qToBigEndian<quint32>(words.data(), qsizetype(words.size()), bigEndian.data());
    out.writeRawData(reinterpret_cast<const char*>(bigEndian.data()), int(bigEndian.size() * sizeof(quint32)));
}

} // namespace

SynchroCache::SynchroCache(MediaLink* pLink) : MediaLinkCache(pLink)
{
    // Without a link, the cache registers nowhere.
    if (pLink)
        pLink->setCache(kCacheTag, this);
}

SynchroCache::~SynchroCache()
{
    // An empty cache (nothing formed, or a file that did not load) is never written: it would
    // replace a file this version could not read with nothing.
    if (!isSaved() && !m_records.empty() && savingEnabled() && mediaExists())
        save();
}

bool SynchroCache::savingEnabled()
{
    // A global switch; it is read again each time.
    return synchroCacheOn.load();
}

QString SynchroCache::rootFolder()
{
    return synchroCacheRoot.path();
}

// Links of one medium share its ".dat"; a link played at another speed forms other
// words, so its file carries the ratio in its name.
QString SynchroCache::fileName() const
{
    // No media file gives an empty name; save checks for one before writing.
    const MediaFile* pFile = mediaFile();
    if (!pFile)
        return QString();
    QString name = pFile->cacheName();
    // mediaLink() is set here, since mediaFile() is null without a link.
    const double ratio = mediaLink()->speedRatio();
    // A cache name "take" at ratio 1.5 gives "take-speed1.5.dat"; at ratio 1 it gives "take.dat".
    if (ratio != 1.0)
        name += QStringLiteral("-speed") + QString::number(ratio, 'g', 12);
    return name + QStringLiteral(".dat");
}

QString SynchroCache::filePath() const
{
    return rootFolder() + QStringLiteral("dat/") + fileName();
}

void SynchroCache::clear()
{
    m_iAudioStreamIndex = -1;
    m_silentRanges.clear();
    m_records.clear();
    // The cache counts as unsaved, but the destructor still writes nothing while it has no
    // records.
    setSaved(false);
}

bool SynchroCache::save()
{
    if (!mediaFile())
        return false;
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous file
    // intact.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // Layout: magic length, magic, version, stream index, range count and ranges, record count,
    // and per record from, to, word count and big-endian words.
    out << kMagicBytes;
    out.writeRawData(kMagicText, int(kMagicBytes));
    out << kFileVersion << audioStreamIndex() << qint32(m_silentRanges.size());
    for (const SilentRange& range : m_silentRanges)
        out << range.startMs << range.endMs;
    out << qint32(m_records.size());
    for (const FingerprintRecord& record : m_records) {
        out << record.from << record.to << qint32(record.words.size());
        writeWords(out, record.words);
    }
    // On failure the saved flag is left as it was.
    if (out.status() != QDataStream::Ok || !file.commit())
        return false;
    setSaved(true);
    return true;
}

// A file that is cut short, damaged or of another version counts as absent: every
// count is bounded by the bytes left, and records must be consistent with their range.
bool SynchroCache::load()
{
    // Clearing first means every early return leaves an empty, unsaved cache.
    clear();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);

    quint32 magicBytes = 0;
    char magic[kMagicBytes] = {};
    qint8 version = 0;
    in >> magicBytes;
    if (magicBytes != kMagicBytes || in.readRawData(magic, int(kMagicBytes)) != int(kMagicBytes) ||
        !std::equal(magic, magic + kMagicBytes, kMagicText))
        return false;
    in >> version;
    if (in.status() != QDataStream::Ok || version != kFileVersion)
        return false;

    qint32 streamIndex = -1;
    qint32 rangeCount = 0;
    in >> streamIndex >> rangeCount;
    if (in.status() != QDataStream::Ok || !countFitsInStream(in, rangeCount, 8))
        return false;
    for (qint32 i = 0; i < rangeCount; ++i) {
        SilentRange range;
        in >> range.startMs >> range.endMs;
        // Inserting one by one keeps the list sorted and disjoint, even when the file's ranges
        // overlap or are out of order.
        insertSilentRange(range);
    }

    qint32 recordCount = 0;
    in >> recordCount;
    if (in.status() != QDataStream::Ok || !countFitsInStream(in, recordCount, 12)) {
        // The ranges read so far are dropped, so a rejected file leaves nothing behind.
        clear();
        return false;
    }
    for (qint32 i = 0; i < recordCount; ++i) {
        FingerprintRecord record;
        qint32 count = 0;
        in >> record.from >> record.to >> count;
        // A record from 100 to 160 must carry exactly 60 words; the 64-bit difference cannot
        // overflow.
        const bool consistent = in.status() == QDataStream::Ok && record.from < record.to &&
                                qint64(count) == qint64(record.to) - qint64(record.from) &&
                                countFitsInStream(in, count, 4);
        if (!consistent || !readWords(in, record.words, count)) {
            clear();
            return false;
        }
        m_records.push_back(std::move(record));
    }
    if (in.status() != QDataStream::Ok) {
        clear();
        return false;
    }
    // The stream index is taken only after the whole file has been read.
    m_iAudioStreamIndex = streamIndex;
    setSaved(true);
    return true;
}

qint32 SynchroCache::linkDurationMs() const
{
    return mediaLink() ? mediaLink()->durationMs() : 0;
}

qint32 SynchroCache::formedFrames() const
{
    // Summed in 64 bits, then narrowed.
    qint64 frames = 0;
    for (const FingerprintRecord& record : m_records)
        frames += record.to - record.from;
    return qint32(frames);
}

qint32 SynchroCache::formedDuration() const
{
    // 1000 frames at a 10 ms step give 10000 ms, capped at the link's duration.
    const double formed = std::ceil(formedFrames() * SynchroFragmentFormer::currentFrameStepMs());
    return qint32(std::min(formed, double(linkDurationMs())));
}

qint32 SynchroCache::remainingDuration() const
{
    return std::max(linkDurationMs() - formedDuration(), 0);
}

qint32 SynchroCache::remainingFrames() const
{
    // A 10000 ms link at a 10 ms step with 400 frames formed leaves 600; a negative result gives
    // 0.
    const double remaining =
        std::floor(linkDurationMs() / SynchroFragmentFormer::currentFrameStepMs() - formedFrames());
    return remaining > 0.0 ? qint32(remaining) : 0;
}

// The list was sorted and merged before, so only the neighbourhood of the new entry can
// change: the merge runs from the insertion point until the list is disjoint again. The
// result is that of a full mergeSilentRanges() pass.
void SynchroCache::insertSilentRange(const SilentRange& range)
{
    const auto position = std::upper_bound(m_silentRanges.begin(), m_silentRanges.end(), range);
    const std::size_t inserted = std::size_t(position - m_silentRanges.begin());
    m_silentRanges.insert(position, range);
    // Merging starts at the pair the new entry forms with its predecessor, or at index 1 when it
    // went first; it may stop once it is past the new entry.
    mergeSilentRangesFrom(std::max<std::size_t>(inserted, 1), inserted);
}

void SynchroCache::mergeSilentRanges()
{
    mergeSilentRangesFrom(1, std::numeric_limits<std::size_t>::max());
}

void SynchroCache::mergeSilentRangesFrom(std::size_t i, std::size_t uSettledAfter)
{
    // Touching or overlapping ranges merge into the previous one, and i stays so the grown range
    // is checked against the next: [(20,30),(25,45),(40,50)] from i = 1 becomes [(20,50)].
    while (i < m_silentRanges.size()) {
        SilentRange& previous = m_silentRanges[i - 1];
        const SilentRange& current = m_silentRanges[i];
        if (current.endMs > previous.endMs && current.startMs > previous.endMs) {
            // Past uSettledAfter a disjoint pair means the rest of the list was already disjoint.
            if (i > uSettledAfter)
                break;
            ++i;
        } else {
            if (current.endMs > previous.endMs)
                previous.endMs = current.endMs;
            m_silentRanges.erase(m_silentRanges.begin() + std::ptrdiff_t(i));
        }
    }
}

void SynchroCache::sortAndMergeRecords()
{
    // Sorted by start, then by end, so a record never begins before its predecessor.
    std::stable_sort(m_records.begin(), m_records.end(), [](const FingerprintRecord& a, const FingerprintRecord& b) {
        return a.from < b.from || (a.from == b.from && a.to < b.to);
    });
    std::size_t i = 1;
    while (i < m_records.size()) {
        FingerprintRecord& previous = m_records[i - 1];
        FingerprintRecord& current = m_records[i];
        // A record starting after the previous end stays; one starting exactly at it is joined.
        if (current.to > previous.to && current.from > previous.to) {
            ++i;
            continue;
        }
        if (current.to > previous.to) {
            // The first previous.to - current.from words are already covered: [100,160) with 60
            // words and [150,200) with 50 skip 10 and append 40, giving [100,200) with 100 words.
            const std::size_t keepFrom = std::min(std::size_t(previous.to - current.from), current.words.size());
            previous.words.insert(previous.words.end(), current.words.begin() + std::ptrdiff_t(keepFrom),
                                  current.words.end());
            previous.to = current.to;
        }
        // A record inside the previous one is dropped without adding words.
        m_records.erase(m_records.begin() + std::ptrdiff_t(i));
    }
}
