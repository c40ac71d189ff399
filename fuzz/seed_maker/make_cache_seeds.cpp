// Writes the binary seeds of the fuzz targets (caches, path redirections) with the program's own
// save functions, so the seeds are always files the program itself writes. "morvanta-fuzz-seeds DIR" writes them into
// DIR/<format>/; "--check DIR" fails when a committed seed differs from what the save functions
// write now (a changed format needs new seeds: run it without --check and review the diff).
#include "support/cache_media.h"
#include "support/fuzz_workspace.h"

#include "matching/match_file_table.h"
#include "ui/redirections_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <map>

namespace {

using SeedFiles = std::map<QString, QByteArray>; // "<format>/<name>" -> bytes

// A file that is missing or cannot be opened gives an empty array, and checkSeeds compares that
// like any other content.
QByteArray fileBytes(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pair i holds 7*i and 200-3*i, cut to 8 bits; for example, i = 2 gives {14, 194}. The pairs are
// the ones the constructor made for the span.
PeakSegment ramp(qint32 iStart, qint32 iEnd)
{
    PeakSegment segment(iStart, iEnd);
    for (size_t i = 0; i < segment.pairs.size(); ++i)
        segment.pairs[i] = PeakPair{quint8(7 * i), quint8(200 - 3 * i)};
    return segment;
}

// Nothing is cleared between the saves, so each seed holds everything added before it. two_streams
// keeps stream 1's two segments and adds two for stream 2, one of which starts below zero and one
// of which is a single tick long. The final clear leaves the peak cache empty for the later seed
// makers.
void addPeakSeeds(SeedFiles& seeds, CacheMedia& media)
{
    PeakCache& peaks = media.peaks();
    peaks.clear();
    peaks.save();
    seeds["peak/empty.peak"] = fileBytes(peaks.filePath());
    peaks.addSegment(1, ramp(0, 25));
    peaks.save();
    seeds["peak/one_segment.peak"] = fileBytes(peaks.filePath());
    peaks.addSegment(1, ramp(40, 60));
    peaks.addSegment(2, ramp(-5, 10));
    peaks.addSegment(2, ramp(30, 31));
    peaks.save();
    seeds["peak/two_streams.peak"] = fileBytes(peaks.filePath());
    peaks.clear();
}

// The words run from iFrom to iTo-1, one per frame, so record(0, 12) has 12 words. The | 1u
// applies after the multiplication, so every word is odd and therefore non-zero.
FingerprintRecord record(qint32 iFrom, qint32 iTo)
{
    FingerprintRecord result{iFrom, iTo, {}};
    for (qint32 i = iFrom; i < iTo; ++i)
        result.words.push_back(0x9E3779B9u * quint32(i + 1) | 1u);
    return result;
}

// In the formed seed, the records 0-12 and 20-28 are sorted and neither overlap nor touch. One
// silent range has zero length (1000 to 1000).
void addFingerprintSeeds(SeedFiles& seeds, CacheMedia& media)
{
    SynchroCache& cache = media.fingerprints();
    cache.clear();
    cache.save();
    seeds["dat/empty.dat"] = fileBytes(cache.filePath());
    cache.setAudioStreamIndex(1);
    cache.insertSilentRange(SilentRange{100, 400});
    cache.insertSilentRange(SilentRange{1000, 1000});
    cache.records().push_back(record(0, 12));
    cache.records().push_back(record(20, 28));
    cache.sortAndMergeRecords();
    cache.save();
    seeds["dat/formed.dat"] = fileBytes(cache.filePath());
    cache.clear();
}

// Only the shift and the grade vary. The fixed fields are fractions with power-of-two
// denominators, which a float holds exactly, so they are written the same way on every run.
MatchElement element(qint32 iShift, float fGrade)
{
    MatchElement result;
    result.shift = iShift;
    result.grade = fGrade;
    result.matchRate = 0.75f;
    result.count = 9;
    result.area = 0.5f;
    result.maxRate = 0.875f;
    result.clarity = 0.625f;
    result.advVotes = 0.25f;
    result.advRate = 0.125f;
    return result;
}

QByteArray matchFile(const MatchFileTable::FileEntries& entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    MatchFileTable::writeStream(out, entries);
    return bytes;
}

// The pair input of the merge target: the first file's length (16 bits, little-endian), then both files.
QByteArray matchFilePair(const QByteArray& first, const QByteArray& second)
{
    // The low byte comes first, then the high byte. A 300-byte first file gives 0x2C, 0x01. Only
    // the low 16 bits of the size are kept.
    QByteArray bytes;
    bytes.append(char(first.size() & 0xFF)).append(char(first.size() >> 8 & 0xFF));
    return bytes + first + second;
}

// Keys come from the fingerprint caches' names, which carry the media's fixed time, so these seeds
// name the same partners ml_merge's files are stored under.
void addMatchSeeds(SeedFiles& seeds, CacheMedia& mediaA, CacheMedia& mediaB)
{
    const QString sA = MatchFileTable::cacheKeyName(&mediaA.fingerprints());
    const QString sB = MatchFileTable::cacheKeyName(&mediaB.fingerprints());
    seeds["ml/empty.ml"] = matchFile({});
    const MatchFileTable::FileEntries aToB{{sB, {{element(1520, 0.9f), element(-40, 0.2f)}, 2}},
                                           {QStringLiteral("other.wav-2020_01_02-03_04_05-16"), {{element(7, 0.5f)}, 1}}};
    const MatchFileTable::FileEntries bToA{{sA, {{element(-1500, 0.8f)}, 3}}};
    seeds["ml/two_partners.ml"] = matchFile(aToB);
    // With an empty second table only a names b; both_sides makes each file name the other, the
    // case in which the table merges the pair.
    seeds["ml_pair/one_side.bin"] = matchFilePair(matchFile(aToB), matchFile({}));
    seeds["ml_pair/both_sides.bin"] = matchFilePair(matchFile(aToB), matchFile(bToA));
}

void addRedirectionSeeds(SeedFiles& seeds)
{
    seeds["redirections/empty.dat"] = writeRedirections({});
    // The last row has a single field, which the redirections target keeps as it is.
    seeds["redirections/rules.dat"] = writeRedirections(
        {{QStringLiteral("D:/shoot/day 1"), QString(), QStringLiteral("/media/card/day 1"), QString()},
         {QStringLiteral("/Volumes/CAM2"), QStringLiteral("MTS"), QStringLiteral("/media/cam2"), QStringLiteral("mp4")},
         {QStringLiteral("short row")}});
}

// Stops at the first seed it cannot write, so the seeds after it keep their old content. Files in
// DIR that are not in the map are left alone.
bool writeSeeds(const QString& sDir, const SeedFiles& seeds)
{
    for (const auto& [sName, bytes] : seeds) {
        const QString sPath = sDir + QLatin1Char('/') + sName;
        QDir().mkpath(QFileInfo(sPath).path());
        QFile file(sPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(sPath));
            return false;
        }
    }
    return true;
}

// Reports every differing seed rather than stopping at the first one, and only looks at names in
// the map.
bool checkSeeds(const QString& sDir, const SeedFiles& seeds)
{
    bool bSame = true;
    for (const auto& [sName, bytes] : seeds) {
        if (fileBytes(sDir + QLatin1Char('/') + sName) != bytes) {
            std::fprintf(stderr, "%s differs from what the save functions write\n", qPrintable(sName));
            bSame = false;
        }
    }
    return bSame;
}

} // namespace

int main(int argc, char** argv)
{
    // Only "DIR" or "--check DIR" is accepted; anything else exits with 2.
    const bool bCheck = argc == 3 && QByteArray(argv[1]) == "--check";
    if (argc != 2 && !bCheck) {
        std::fprintf(stderr, "usage: morvanta-fuzz-seeds [--check] DIR\n");
        return 2;
    }
    SeedFiles seeds;
    {
        CacheMedia mediaA(QStringLiteral("a.wav"));
        CacheMedia mediaB(QStringLiteral("b.wav"));
        // The peak and fingerprint seeds share mediaA, and each clears only its own cache; mediaB
        // only lends its key name.
        addPeakSeeds(seeds, mediaA);
        addFingerprintSeeds(seeds, mediaA);
        addMatchSeeds(seeds, mediaA, mediaB);
    }
    addRedirectionSeeds(seeds);
    // In both forms the directory is the last argument.
    const QString sDir = QString::fromLocal8Bit(argv[argc - 1]);
    return (bCheck ? checkSeeds(sDir, seeds) : writeSeeds(sDir, seeds)) ? 0 : 1;
}
