/*
 * Tests PeakCache on its own: how it attaches to a MediaFile and names its file, the binary layout
 * it writes, loading that layout back, and which files load refuses. The fixture writes a dummy
 * media file in a fresh temp folder and points the global cache root there with caching on. Each
 * merge is then saved at once, unless a test turns the global off. makeFile attaches a cache that
 * the file owns, and peaksOf finds it again by tag. Expected bytes follow QDataStream output: a
 * length-prefixed UTF-16 magic, a qint8 version, then big-endian 32-bit counts.
 */
#include "media/peak_cache.h"

#include "common/test_environment.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "peak_test_support.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A media file on disk with the peak cache root in a fresh folder; restores the global cache settings.
class PeakCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dir = testenv::makeTempDir(QStringLiteral("peak"));
        peakCacheRoot = dir + QStringLiteral("/cache/");
        peakCacheOn = true;
        // Saves go into a "peak" subfolder of the root; the unwritable-folder test shows that a
        // save fails when its folder is missing.
        QDir().mkpath(peakCacheRoot.path() + QStringLiteral("peak"));
        m_mediaPath = dir + QStringLiteral("/Clip 01.wav");
        QFile media(m_mediaPath);
        ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        // The media file has to exist for saveIfExists and loadIfExists, but its content is not
        // audio.
        media.write("not really audio");
    }

    // A file with its peak cache (owned by the file).
    std::unique_ptr<MediaFile> makeFile(const QString& sPath = QString()) const
    {
        auto file = std::make_unique<MediaFile>(sPath.isEmpty() ? m_mediaPath : sPath);
        // The cache attaches itself to the file, which owns it, so the returned unique_ptr frees
        // both.
        new PeakCache(file.get());
        return file;
    }
    static PeakCache* peaksOf(const std::unique_ptr<MediaFile>& file)
    {
        // qobject_cast gives null if no cache sits under the tag or if that cache is another type.
        return qobject_cast<PeakCache*>(file->cache(MediaFile::kPeakCacheTag));
    }

    static QByteArray readAll(const QString& sPath)
    {
        QFile file(sPath);
        // A missing or unreadable file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeAll(const QString& sPath, const QByteArray& bytes)
    {
        QFile file(sPath);
        // An ASSERT in a void helper only returns from the helper, and the calling test keeps
        // running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString m_mediaPath;

private:
    const CacheGlobalsGuard m_guard;
};

PeakSegment ramp(qint32 iStart, qint32 iEnd, quint8 uSeed)
{
    PeakSegment segment(iStart, iEnd);
    // Positive rises and negative falls from uSeed, wrapping in quint8; for example, ramp(0, 5, 1)
    // gives {1,254}, {2,253}, through {5,250}.
    for (size_t i = 0; i < segment.pairs.size(); ++i)
        segment.pairs[i] = PeakPair{static_cast<quint8>(uSeed + i), static_cast<quint8>(255 - uSeed - i)};
    return segment;
}

// The header of a ".peak" file: magic, version and stream count.
QByteArray header(qint8 iVersion, qint32 iStreamCount)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A QString streams as a 4-byte length followed by UTF-16, so for "peak" this header is 4 + 8
    // + 1 + 4 = 17 bytes.
    out << QStringLiteral("peak") << iVersion << iStreamCount;
    return bytes;
}

} // namespace

TEST_F(PeakCacheTest, RegistersWithItsFileAndNamesItsFileByTheCacheKey)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->mediaFile(), file.get());
    // The name is the file's cache key plus the extension, and the key starts with the lower-cased
    // media file name.
    EXPECT_EQ(cache->fileName(), file->cacheName() + ".peak");
    EXPECT_TRUE(cache->fileName().startsWith("clip 01.wav-"));
    EXPECT_EQ(cache->filePath(), peakCacheRoot.path() + "peak/" + cache->fileName());
    EXPECT_TRUE(cache->segments(0).empty());
    EXPECT_FALSE(cache->isSaved());
}

TEST_F(PeakCacheTest, EmptyCacheWritesTheBareHeader)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    ASSERT_TRUE(cache->save());
    EXPECT_TRUE(cache->isSaved());
    // Length of the magic text, "peak" in UTF-16 big-endian, version 1, no streams.
    const QByteArray expected = QByteArray::fromHex("00000008"
                                                    "007000650061006b"
                                                    "01"
                                                    "00000000");
    EXPECT_EQ(readAll(cache->filePath()).toHex(), expected.toHex());
    EXPECT_EQ(expected.size(), 17);
}

TEST_F(PeakCacheTest, SegmentBlocksFollowTheLayout)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    PeakSegment segment(7, 9);
    segment.pairs = {{1, 255}, {128, 2}};
    cache->addSegment(2, segment);
    ASSERT_TRUE(cache->save());
    // Stream index 2, one segment, start 7, end 9, two pairs, then each pair written as its
    // positive byte and then its negative byte.
    const QByteArray expected = header(1, 1) + QByteArray::fromHex("00000002"
                                                                   "00000001"
                                                                   "00000007"
                                                                   "00000009"
                                                                   "00000002"
                                                                   "01ff"
                                                                   "8002");
    EXPECT_EQ(readAll(cache->filePath()).toHex(), expected.toHex());
}

TEST_F(PeakCacheTest, SavedCacheLoadsBackEqual)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    QSignalSpy updated(cache, &BasicCache::updated);
    cache->addSegment(1, ramp(0, 25, 0));
    // Ticks 100 to 140 are far from ticks 0 to 25, so stream 1 keeps two segments, as checked
    // below.
    cache->addSegment(1, ramp(100, 140, 50));
    cache->addSegment(0, ramp(3, 4, 200));
    EXPECT_EQ(updated.count(), 3);
    // With caching on, every merge is written at once.
    EXPECT_TRUE(cache->isSaved());
    EXPECT_FALSE(cache->isBuilding());

    auto again = makeFile();
    PeakCache* loaded = peaksOf(again);
    ASSERT_TRUE(loaded->load());
    EXPECT_TRUE(loaded->isSaved());
    // Streams 0 and 1 come back in ascending order here, though stream 1 was added first.
    EXPECT_EQ(loaded->streamIndices(), (QList<int>{0, 1}));
    for (int stream : {0, 1, 7})
        EXPECT_EQ(loaded->segments(stream), cache->segments(stream)) << stream;
    EXPECT_EQ(loaded->segments(1).size(), 2u);
}

TEST_F(PeakCacheTest, MergeWithCachingOffLeavesTheCacheUnsaved)
{
    peakCacheOn = false;
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    cache->addSegment(0, ramp(0, 5, 1));
    EXPECT_FALSE(cache->isSaved());
    EXPECT_FALSE(QFile::exists(cache->filePath()));
    const QString path = cache->filePath();
    file.reset(); // caching off: nothing written on destruction either
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PeakCacheTest, DestructionSavesUnsavedPeaks)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    // Caching is off only for the merge, so the segment stays unsaved in memory; turning it back
    // on lets destruction write it.
    peakCacheOn = false;
    cache->addSegment(0, ramp(0, 5, 1));
    peakCacheOn = true;
    const QString path = cache->filePath();
    ASSERT_FALSE(QFile::exists(path));
    file.reset();
    auto again = makeFile();
    ASSERT_TRUE(peaksOf(again)->load());
    EXPECT_EQ(peaksOf(again)->segments(0), PeakSegmentDeque{ramp(0, 5, 1)});
}

TEST_F(PeakCacheTest, RejectedFilesLeaveTheCacheEmpty)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    cache->addSegment(0, ramp(0, 5, 1));
    ASSERT_TRUE(cache->save());
    const QByteArray valid = readAll(cache->filePath());

    QByteArray wrongMagic = valid;
    // Changes one byte inside the magic text.
    wrongMagic[11] = 'x';
    QByteArray hugeLength = valid;
    // Makes the magic's length prefix far larger than the file.
    hugeLength[0] = '\x7f';
    // Stream 0 with one segment from tick 0 to 5; the pair cases below append only a pair count,
    // or a count and pairs.
    const QByteArray segmentHeader = header(1, 1) + QByteArray::fromHex("0000000000000001"
                                                                        "0000000000000005");
    // Each huge length or count is larger than the bytes that follow could hold, and the mismatch
    // case gives 4 pairs for a 5-tick segment.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"version 2", header(2, 0)},
        {"foreign magic", wrongMagic},
        {"huge magic length", hugeLength},
        {"huge stream count", header(1, 0x7fffffff)},
        {"huge segment count", header(1, 1) + QByteArray::fromHex("000000007fffffff")},
        {"negative stream count", header(1, -5)}, // 17 bytes, nothing after the count
        {"negative segment count", header(1, 1) + QByteArray::fromHex("00000000ffffffff")},
        {"huge pair count", segmentHeader + QByteArray::fromHex("7fffffff")},
        {"negative pair count", segmentHeader + QByteArray::fromHex("ffffffff")},
        {"pair count other than the tick count", segmentHeader + QByteArray::fromHex("00000004"
                                                                                     "0102030405060708")},
        {"end before start", header(1, 1) + QByteArray::fromHex("00000000000000010000000500000000ffffffff")},
        {"empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        // With caching on, this merge also saves, so writeAll must run after it to leave the bad
        // bytes on disk; the failed load must then drop stream 3.
        cache->addSegment(3, ramp(0, 2, 9)); // something for the failed load to drop
        writeAll(cache->filePath(), c.bytes);
        EXPECT_FALSE(cache->load()) << c.name;
        EXPECT_TRUE(cache->streamIndices().isEmpty()) << c.name;
        EXPECT_FALSE(cache->isSaved()) << c.name;
    }
    // Every truncation of a valid file is refused.
    for (int size = 0; size < valid.size(); ++size) {
        // This loop adds no segment, so a non-empty cache after a refusal could only come from a
        // partial load.
        writeAll(cache->filePath(), valid.left(size));
        EXPECT_FALSE(cache->load()) << "truncated to " << size;
        EXPECT_TRUE(cache->streamIndices().isEmpty()) << "truncated to " << size;
    }
    writeAll(cache->filePath(), valid);
    // The unchanged bytes still load, so each refusal above comes from the edit alone.
    EXPECT_TRUE(cache->load());
}

TEST_F(PeakCacheTest, AFileThatDidNotLoadSurvivesTheEmptyCache)
{
    auto file = makeFile();
    const QString path = peaksOf(file)->filePath();
    writeAll(path, header(2, 0));
    EXPECT_FALSE(peaksOf(file)->load());
    file.reset(); // the unsaved, empty cache is destroyed
    // An empty, unsaved cache writes nothing when destroyed, so the refused file stays as it was.
    EXPECT_EQ(readAll(path), header(2, 0));
}

TEST_F(PeakCacheTest, NoStreamsLoadsEmpty)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    writeAll(cache->filePath(), header(1, 0));
    EXPECT_TRUE(cache->load());
    EXPECT_TRUE(cache->streamIndices().isEmpty());
    // A successful load counts as saved even when it holds no streams.
    EXPECT_TRUE(cache->isSaved());
}

TEST_F(PeakCacheTest, MissingMediaNeitherLoadsNorSaves)
{
    auto file = makeFile(QFileInfo(m_mediaPath).absolutePath() + "/gone.wav");
    PeakCache* cache = peaksOf(file);
    // The segment is merged unsaved, then caching is turned on, so only the IfExists calls could
    // write.
    peakCacheOn = false;
    cache->addSegment(0, ramp(0, 3, 1));
    peakCacheOn = true;
    EXPECT_FALSE(cache->saveIfExists());
    EXPECT_FALSE(QFile::exists(cache->filePath()));
    EXPECT_FALSE(cache->loadIfExists());
    EXPECT_TRUE(cache->streamIndices().isEmpty());
}

TEST_F(PeakCacheTest, UnwritableFolderFailsTheSaveAndKeepsTheFlag)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    ASSERT_TRUE(cache->save());
    // The root moves to a folder that does not exist, after a first save has set the flag.
    peakCacheRoot = QFileInfo(m_mediaPath).absolutePath() + "/no such folder/";
    // Keeps addSegment from saving, so the explicit save below is the one that fails.
    peakCacheOn = false;
    cache->addSegment(0, ramp(0, 3, 1));
    EXPECT_FALSE(cache->isSaved());
    EXPECT_FALSE(cache->save());
    EXPECT_FALSE(cache->isSaved());
}

TEST_F(PeakCacheTest, ClearDropsEverything)
{
    auto file = makeFile();
    PeakCache* cache = peaksOf(file);
    cache->addSegment(0, ramp(0, 3, 1));
    ASSERT_TRUE(cache->isSaved());
    cache->clear();
    EXPECT_TRUE(cache->segments(0).empty());
    EXPECT_FALSE(cache->isSaved());
}
