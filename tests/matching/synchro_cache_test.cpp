/*
 * Tests SynchroCache, which holds a media link's fingerprint records (one quint32 word per frame
 * over a [from, to) range), its sorted silent ranges and its audio stream index, and saves them to
 * a .dat file under the cache root. The in-memory tests check that records are sorted and merged
 * and that silent ranges stay merged on every insert. The file tests point the global cache root
 * at a temporary folder and write a dummy media file. Each cache is owned by its link, and a new
 * cache on the same link replaces and deletes the old one. Loading checks the layout strictly, and
 * any failure leaves the cache empty and unsaved.
 */
#include "matching/synchro_cache.h"

#include "common/test_environment.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Words count up from uFirstWord, one per frame: (5, 20, 500) gives 15 words 500..514. Nothing is
// added when iFrom >= iTo.
FingerprintRecord makeRecord(qint32 iFrom, qint32 iTo, quint32 uFirstWord)
{
    FingerprintRecord record{iFrom, iTo, {}};
    for (qint32 i = iFrom; i < iTo; ++i)
        record.words.push_back(uFirstWord + quint32(i - iFrom));
    return record;
}

// A media file on disk with a link, and the fingerprint cache folder switched on.
class SynchroCacheFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sRoot = testenv::makeTempDir(QStringLiteral("dat-root")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(m_sRoot + QStringLiteral("dat")));
        // The two process-wide globals are saved here and restored in TearDown.
        m_bSavedOn = synchroCacheOn.load();
        m_sSavedRoot = synchroCacheRoot.path();
        synchroCacheRoot = m_sRoot;
        synchroCacheOn.store(true);

        // Only the file's existence matters here; its bytes are not audio. The capital letter lets
        // the file-name test see the name lowered.
        m_sMediaPath = testenv::makeTempDir(QStringLiteral("media")) + QStringLiteral("/Clip 01.wav");
        QFile media(m_sMediaPath);
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        media.write("not really audio");
        media.close();
        m_pFile = std::make_unique<MediaFile>(m_sMediaPath);
        m_pLink = std::make_unique<MediaLink>(m_pFile.get());
    }

    void TearDown() override
    {
        // The link goes first: it deletes its caches, which may save themselves, and that must
        // happen while the file exists and the temporary root is still set.
        m_pLink.reset();
        m_pFile.reset();
        synchroCacheOn.store(m_bSavedOn);
        synchroCacheRoot = m_sSavedRoot;
    }

    // A cache filed in the link's table (the link owns it).
    SynchroCache* newCache() { return new SynchroCache(m_pLink.get()); }

    QByteArray fileBytes(const QString& sPath)
    {
        QFile file(sPath);
        // A file that does not open gives an empty array, so a missing file compares as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeBytes(const QString& sPath, const QByteArray& bytes)
    {
        QFile file(sPath);
        // A failed ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString m_sRoot;
    QString m_sMediaPath;
    QString m_sSavedRoot;
    bool m_bSavedOn = false;
    std::unique_ptr<MediaFile> m_pFile;
    std::unique_ptr<MediaLink> m_pLink;
};

TEST(SynchroCache, SortsAndMergesRecords)
{
    struct Case {
        const char* name;
        std::vector<FingerprintRecord> input;
        std::vector<FingerprintRecord> expected;
    };
    // Appends b's words from index from onward and takes b's end. For r0_10 and r5_20, from 5
    // skips b's words for frames 5..9, so the result keeps 100..109 and adds 505..514 for frames
    // 10..19.
    auto concat = [](FingerprintRecord a, const FingerprintRecord& b, std::size_t from) {
        a.words.insert(a.words.end(), b.words.begin() + std::ptrdiff_t(from), b.words.end());
        a.to = b.to;
        return a;
    };
    const FingerprintRecord r0_10 = makeRecord(0, 10, 100);
    const FingerprintRecord r5_20 = makeRecord(5, 20, 500);
    const FingerprintRecord r10_20 = makeRecord(10, 20, 1000);
    const FingerprintRecord r2_8 = makeRecord(2, 8, 200);
    const FingerprintRecord r30_40 = makeRecord(30, 40, 3000);
    const std::vector<Case> cases{
        {"overlap: the earlier words win", {r5_20, r0_10}, {concat(r0_10, r5_20, 5)}},
        {"touching records join", {r10_20, r0_10}, {concat(r0_10, r10_20, 0)}},
        {"contained record goes", {r0_10, r2_8}, {r0_10}},
        {"disjoint records stay sorted", {r30_40, r0_10}, {r0_10, r30_40}},
        {"chain of three", {r30_40, r10_20, r0_10}, {concat(r0_10, r10_20, 0), r30_40}},
    };
    for (const Case& c : cases) {
        SynchroCache cache(nullptr);
        // Several inputs are out of order, so these cases test sorting as well as merging.
        cache.records().assign(c.input.begin(), c.input.end());
        cache.sortAndMergeRecords();
        ASSERT_EQ(cache.records().size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(cache.records()[i].from, c.expected[i].from) << c.name;
            EXPECT_EQ(cache.records()[i].to, c.expected[i].to) << c.name;
            EXPECT_EQ(cache.records()[i].words, c.expected[i].words) << c.name;
        }
    }
}

TEST(SynchroCache, SilentRangesStaySortedAndMerged)
{
    SynchroCache cache(nullptr);
    // The second range overlaps the first, and the third only touches the merged end at 300; both
    // join, leaving 100..400.
    cache.insertSilentRange({100, 200});
    cache.insertSilentRange({150, 300});
    cache.insertSilentRange({300, 400});
    ASSERT_EQ(cache.silentRanges().size(), 1u);
    EXPECT_EQ(cache.silentRanges()[0], (SilentRange{100, 400}));

    // Random insertions give what one full merge pass over the sorted list gives.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> start(0, 5000);
    std::uniform_int_distribution<int> length(0, 60);
    SynchroCache incremental(nullptr);
    std::vector<SilentRange> all;
    for (int i = 0; i < 400; ++i) {
        const int s = start(random);
        const SilentRange range{s, s + length(random)};
        incremental.insertSilentRange(range);
        all.push_back(range);
    }
    std::sort(all.begin(), all.end());
    std::vector<SilentRange> expected;
    for (const SilentRange& range : all) {
        // Same rule as the cache: a range starting at or before the last end, touching included,
        // joins it.
        if (!expected.empty() && range.startMs <= expected.back().endMs)
            expected.back().endMs = std::max(expected.back().endMs, range.endMs);
        else
            expected.push_back(range);
    }
    EXPECT_EQ(std::vector<SilentRange>(incremental.silentRanges().begin(), incremental.silentRanges().end()), expected);
}

TEST_F(SynchroCacheFiles, EmptyCacheFileIsTwentyThreeBytes)
{
    SynchroCache* pCache = newCache();
    EXPECT_EQ(m_pLink->cache(SynchroCache::kCacheTag), pCache);
    // The cache file lives in the dat folder and is named after the media file name lowered,
    // followed by a dash.
    EXPECT_TRUE(pCache->filePath().startsWith(m_sRoot + QStringLiteral("dat/clip 01.wav-")));
    EXPECT_TRUE(pCache->filePath().endsWith(QStringLiteral(".dat")));
    ASSERT_TRUE(pCache->save());
    EXPECT_TRUE(pCache->isSaved());
    const QByteArray expected(
        "\x00\x00\x00\x06\x00\x64\x00\x61\x00\x74\x01\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00", 23);
    // Matches the layout sizes in the round-trip test with no ranges and no records: 10 + 1 + 4 +
    // 4 + 4 = 23 bytes.
    EXPECT_EQ(fileBytes(pCache->filePath()), expected);
}

// A link played at another speed forms other words: it must not share the file.
TEST_F(SynchroCacheFiles, LinksAtAnotherSpeedKeepTheirOwnFile)
{
    VideoFormat format;
    format.frameRate = 25.0;
    // The file's format runs at 25 fps and the slower link's at 24, a speed of 24 / 25 = 0.96.
    m_pFile->info()->videoFormat = internVideoFormat(format);
    SynchroCache* pNormal = newCache();
    const QString normalName = pNormal->fileName();

    MediaLink slower(m_pFile.get());
    format.frameRate = 24.0;
    slower.info.videoFormat = internVideoFormat(format);
    SynchroCache* pSlower = new SynchroCache(&slower);
    EXPECT_EQ(normalName, m_pFile->cacheName() + QStringLiteral(".dat"));
    EXPECT_EQ(pSlower->fileName(), m_pFile->cacheName() + QStringLiteral("-speed0.96.dat"));
    // Marked saved so its deletion with the stack link at the end of the test does not write a
    // file.
    pSlower->setSaved(true);
}

TEST_F(SynchroCacheFiles, RoundTripKeepsRecordsRangesAndStream)
{
    SynchroCache* pCache = newCache();
    pCache->setAudioStreamIndex(2);
    pCache->insertSilentRange({40, 80});
    pCache->insertSilentRange({1000, 1200});
    pCache->records().push_back(makeRecord(0, 150, 0xDEAD0000u));
    pCache->records().push_back(makeRecord(300, 310, 0x80000001u));
    ASSERT_TRUE(pCache->save());

    // Layout: magic, version, stream, ranges, record count, then each record's header.
    const QByteArray bytes = fileBytes(pCache->filePath());
    // 10 + 1 + 4 header bytes, a 4-byte range count, 8 bytes per range, a 4-byte record count,
    // then a 12-byte header and 4 bytes per word for each record.
    EXPECT_EQ(bytes.size(), 10 + 1 + 4 + 4 + 2 * 8 + 4 + (12 + 150 * 4) + (12 + 10 * 4));
    // Offset 35 = 15 + 4 + 16 holds the record count, 2, big-endian.
    EXPECT_EQ(bytes.mid(35, 4), QByteArray("\x00\x00\x00\x02", 4));
    // The first record's header: from 0, to 150 and a word count of 150.
    EXPECT_EQ(bytes.mid(39, 12), QByteArray("\x00\x00\x00\x00\x00\x00\x00\x96\x00\x00\x00\x96", 12));
    EXPECT_EQ(bytes.mid(51, 8), QByteArray("\xde\xad\x00\x00\xde\xad\x00\x01", 8));

    SynchroCache* pLoaded = newCache(); // replaces (and deletes) the first cache
    ASSERT_TRUE(pLoaded->load());
    EXPECT_TRUE(pLoaded->isSaved());
    EXPECT_EQ(pLoaded->audioStreamIndex(), 2);
    EXPECT_EQ(std::vector<SilentRange>(pLoaded->silentRanges().begin(), pLoaded->silentRanges().end()),
              (std::vector<SilentRange>{{40, 80}, {1000, 1200}}));
    ASSERT_EQ(pLoaded->records().size(), 2u);
    EXPECT_EQ(pLoaded->records()[0].words, makeRecord(0, 150, 0xDEAD0000u).words);
    EXPECT_EQ(pLoaded->records()[1].from, 300);
    EXPECT_EQ(pLoaded->records()[1].words, makeRecord(300, 310, 0x80000001u).words);
    // Counts the frames held by records, 150 + 10, not the span 0..310.
    EXPECT_EQ(pLoaded->formedFrames(), 160);
}

TEST_F(SynchroCacheFiles, DamagedFilesCountAsAbsent)
{
    SynchroCache* pCache = newCache();
    pCache->setAudioStreamIndex(1);
    pCache->insertSilentRange({10, 20});
    pCache->records().push_back(makeRecord(5, 9, 7));
    ASSERT_TRUE(pCache->save());
    const QString path = pCache->filePath();
    const QByteArray good = fileBytes(path);
    // 19 bytes up to the range count, 8 for the range, 4 for the record count, 12 for the header
    // and 16 for four words. So the record count is at 27, from at 31, to at 35 and the word count
    // at 39.
    ASSERT_EQ(good.size(), 19 + 8 + 4 + 12 + 16);

    auto patched = [&](int iOffset, const QByteArray& bytes) {
        QByteArray copy = good;
        copy.replace(iOffset, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case changes one field of the good file. Offset 5 falls in the magic and offset 10 is
    // the version. "from not below to" sets to to 5, equal to from.
    std::vector<Case> cases{
        {"version 2", patched(10, QByteArray("\x02", 1))},
        {"other magic", patched(5, QByteArray("p", 1))},
        {"range count beyond the file", patched(15, QByteArray("\x10\x00\x00\x00", 4))},
        {"negative record count", patched(27, QByteArray("\xff\xff\xff\xff", 4))},
        {"word count differs from the range", patched(39, QByteArray("\x00\x00\x00\x03", 4))},
        {"from not below to", patched(35, QByteArray("\x00\x00\x00\x05", 4))},
        {"huge word count", patched(39, QByteArray("\x7f\xff\xff\xff", 4))},
    };
    // Every proper prefix, from an empty file to one byte short.
    for (int length = 0; length < good.size(); ++length)
        cases.push_back({"truncated", good.left(length)});

    // One cache loads them all: replacing it would let the unsaved one save itself.
    SynchroCache* pLoaded = newCache();
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
        // Gives the cache content before each load, so the checks below show that a failed load
        // clears it.
        pLoaded->records().push_back(makeRecord(0, 3, 1));
        EXPECT_FALSE(pLoaded->load()) << c.name << " (" << c.bytes.size() << " bytes)";
        EXPECT_TRUE(pLoaded->records().empty()) << c.name;
        EXPECT_TRUE(pLoaded->silentRanges().empty()) << c.name;
        EXPECT_EQ(pLoaded->audioStreamIndex(), -1) << c.name;
        EXPECT_FALSE(pLoaded->isSaved()) << c.name;
    }
    // After all the failures, the same cache still loads the good file.
    writeBytes(path, good);
    EXPECT_TRUE(pLoaded->load());
}

TEST_F(SynchroCacheFiles, LengthQueriesFollowTheLinkDuration)
{
    m_pLink->info.duration = 60000;
    SynchroCache* pCache = newCache();
    EXPECT_EQ(m_pLink->durationMs(), 60000);
    // Frames last about 19.9546 ms, so 60000 ms hold floor(60000 / 19.9546) = 3006 frames.
    EXPECT_EQ(pCache->remainingFrames(), 3006);
    EXPECT_EQ(pCache->remainingDuration(), 60000);
    pCache->records().push_back(makeRecord(0, 1000, 1));
    EXPECT_EQ(pCache->formedFrames(), 1000);
    EXPECT_EQ(pCache->formedDuration(), 19955); // ceil(1000 * 19.9546...)
    EXPECT_EQ(pCache->remainingDuration(), 60000 - 19955);
    // Remaining frames drop by the frames formed: 3006 - 1000.
    EXPECT_EQ(pCache->remainingFrames(), 2006);
    pCache->records().push_back(makeRecord(1000, 4000, 1));
    // 4000 frames would reach about 79818 ms; the formed duration stops at the link's 60000, and
    // no frames remain.
    EXPECT_EQ(pCache->formedDuration(), 60000);
    EXPECT_EQ(pCache->remainingFrames(), 0);
}

TEST_F(SynchroCacheFiles, DestructionSavesOnlyWhatIsUnsavedAndHasMedia)
{
    SynchroCache* pCache = newCache();
    pCache->records().push_back(makeRecord(0, 4, 1));
    const QString path = pCache->filePath();
    // The cache held a record, was never saved and its media exists, so its file is written.
    m_pLink.reset(); // deletes the cache, which saves itself
    EXPECT_TRUE(QFileInfo::exists(path));

    QFile::remove(path);
    m_pLink = std::make_unique<MediaLink>(m_pFile.get());
    newCache()->records().push_back(makeRecord(0, 4, 1));
    // The new cache is unsaved and holds a record, but its media is gone before the link deletes
    // it.
    QFile::remove(m_sMediaPath);
    m_pLink.reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "no media, no cache file";
}

TEST_F(SynchroCacheFiles, AFileThatDidNotLoadSurvivesTheEmptyCache)
{
    SynchroCache* pCache = newCache();
    pCache->records().push_back(makeRecord(0, 4, 1));
    ASSERT_TRUE(pCache->save());
    const QString path = pCache->filePath();
    QByteArray otherVersion = fileBytes(path);
    // Offset 10 is the version byte, so the file stays whole but cannot load.
    otherVersion[10] = 2;
    writeBytes(path, otherVersion);

    // The new cache replaces pCache; its failed load leaves it empty and unsaved.
    EXPECT_FALSE(newCache()->load());
    m_pLink.reset(); // the unsaved, empty cache is destroyed
    EXPECT_EQ(fileBytes(path), otherVersion);
}

} // namespace
