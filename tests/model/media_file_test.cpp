/*
 * Checks MediaFile and MediaLink against fake demuxer hooks and counting caches. The fixture swaps
 * in FakeIO through setIOHooks before each test, and restores the installed hooks and both global
 * cache flags afterwards. The tests cover reference-counted demuxer opening, cache keys from file
 * metadata, sort-key comparison, and what a new path does to caches, IO and linked MediaLinks.
 * They also cover how a MediaLink copies file info and derives its rate, speed and duration.
 */
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include "common/test_environment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Counts what the media objects ask of their caches.
struct CountingCache : BasicCache {
    // The counter lives outside the cache, so a deletion inside MediaFile can still be counted.
    int* pDeleted;
    int iLoads = 0;
    int iClears = 0;
    explicit CountingCache(int* pDeletedCounter) : pDeleted(pDeletedCounter) {}
    ~CountingCache() override { ++*pDeleted; }
    QString fileName() const override { return QStringLiteral("x.peak"); }
    QString filePath() const override { return fileName(); }
    MediaFile* mediaFile() const override { return nullptr; }
    bool loadIfExists() override
    {
        ++iLoads;
        return false;
    }
    bool saveIfExists() override { return false; }
    void clear() override { ++iClears; }
    bool load() override { return false; }
    bool save() override { return false; }
};

// Fake demuxer hooks: counts opens and closes; fails for files named "bad".
struct FakeIO {
    // The hooks are plain function pointers, so the counts live in static members and the
    // constructor resets them.
    static inline int iOpens = 0;
    static inline int iCloses = 0;
    static inline int iToken = 0;
    static avCustomIOContext* open(MediaFile& file, int* pError)
    {
        if (file.fileInfo().fileName() == QLatin1String("bad")) {
            *pError = -995;
            return nullptr;
        }
        ++iOpens;
        file.info()->valid = 1;
        file.info()->duration = 4321;
        // The returned address is only a non-null handle; the fake close never uses it.
        return reinterpret_cast<avCustomIOContext*>(&iToken);
    }
    static void close(avCustomIOContext*) { ++iCloses; }
};

struct MediaFileTest : ::testing::Test {
    // Members are initialised before the constructor body, so this captures the hooks in use
    // before the fakes replace them.
    const MediaIOHooks m_installed = MediaFile::ioHooks();

    MediaFileTest()
    {
        MediaIOHooks hooks;
        hooks.open = &FakeIO::open;
        hooks.close = &FakeIO::close;
        MediaFile::setIOHooks(hooks);
        FakeIO::iOpens = FakeIO::iCloses = 0;
    }
    ~MediaFileTest() override
    {
        MediaFile::setIOHooks(m_installed);
        peakCacheOn.store(false);
        synchroCacheOn.store(false);
    }
};

TEST_F(MediaFileTest, DemuxerStaysOpenWhileAnyUserHoldsIt)
{
    MediaFile file(QStringLiteral("/media/a.mov"));
    // acquireIO returns the new use count, and only the first call opens the file.
    EXPECT_EQ(file.acquireIO(), 1u);
    EXPECT_EQ(file.acquireIO(), 2u);
    EXPECT_EQ(FakeIO::iOpens, 1);
    EXPECT_EQ(file.info()->duration, 4321);
    file.releaseIO();
    EXPECT_NE(file.io(), nullptr);
    EXPECT_EQ(FakeIO::iCloses, 0);
    file.releaseIO();
    EXPECT_EQ(file.io(), nullptr);
    EXPECT_EQ(FakeIO::iCloses, 1);
    // An extra release at count 0 neither closes again nor drops the count below 0.
    file.releaseIO();
    EXPECT_EQ(FakeIO::iCloses, 1);
    EXPECT_EQ(file.ioUseCount(), 0u);

    MediaFile bad(QStringLiteral("/media/bad"));
    // A failed open returns 0 and leaves no handle.
    EXPECT_EQ(bad.acquireIO(), 0u);
    EXPECT_EQ(bad.lastIOError(), -995);
    EXPECT_EQ(bad.io(), nullptr);
    EXPECT_EQ(bad.ioUseCount(), 0u);

    // An open file is closed when it is deleted.
    {
        MediaFile open(QStringLiteral("/media/b.mov"));
        open.acquireIO();
    }
    EXPECT_EQ(FakeIO::iCloses, 2);
}

TEST_F(MediaFileTest, NoHooksMeansTheFileCannotBeOpened)
{
    // With empty hooks, opening fails with NoDecoders.
    MediaFile::setIOHooks(MediaIOHooks());
    MediaFile file(QStringLiteral("/media/a.mov"));
    EXPECT_EQ(file.acquireIO(), 0u);
    EXPECT_EQ(file.lastIOError(), ErrorCode::NoDecoders);
}

TEST_F(MediaFileTest, CacheNameRecordTimeAndDisplayName)
{
    struct Case {
        QString sName;
        int iSize;
        QDateTime modified;
        QString sKey;
    };
    // The key is the lower-cased file name, the modification time as yyyy_MM_dd-hh_mm_ss, and the
    // size in bytes. "Clip 01.MOV" of 1234 bytes gives "clip 01.mov-2024_03_05-07_08_09-1234".
    const Case cases[] = {
        {"Clip 01.MOV", 1234, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), "clip 01.mov-2024_03_05-07_08_09-1234"},
        {"A001_C002.MXF", 0, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), "a001_c002.mxf-2023_12_31-23_59_58-0"},
        {QString::fromUtf8("\xC3\x84t\xC3\xA9.WAV"), 7, QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5)),
         QString::fromUtf8("\xC3\xA4t\xC3\xA9.wav-1999_01_02-03_04_05-7")},
    };
    const QDir folder(testenv::makeTempDir(QStringLiteral("media")));
    for (const Case& c : cases) {
        const QString sPath = folder.filePath(c.sName);
        {
            QFile out(sPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(c.iSize, 'x'));
            out.flush();
            ASSERT_TRUE(out.setFileTime(c.modified, QFileDevice::FileModificationTime));
        }
        MediaFile file(QStringLiteral("file://localhost") + sPath);
        EXPECT_EQ(file.fileInfo().absoluteFilePath(), sPath);
        EXPECT_EQ(file.path(), QStringLiteral("file://localhost") + sPath);
        EXPECT_EQ(file.cacheName().toStdString(), c.sKey.toStdString());
        EXPECT_EQ(file.recordTime(), c.modified); // earlier than the file's creation
    }

    MediaFile::resetCounter();
    MediaFile first(QStringLiteral("/media/A001.mov"));
    MediaFile second(QStringLiteral("/media/A001.mov"));
    // Each name gets an apostrophe and a running number from the counter, reset just above, in
    // order of construction.
    EXPECT_EQ(first.displayName(), QStringLiteral("A001.mov'0"));
    EXPECT_EQ(second.displayName(), QStringLiteral("A001.mov'1"));
    EXPECT_FALSE(first.recordTime().isValid()); // no file, no time
}

TEST_F(MediaFileTest, CompareBySortKeys)
{
    MediaFile shortName(QStringLiteral("/m/A.mov"));
    MediaFile longName(QStringLiteral("/m/AB.mov"));
    shortName.setRecordTime(QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    longName.setRecordTime(QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    // Sort keys are tried in order, and the first one that separates the files decides. The same
    // pair gives -1 for {8, 7, 3} but 1 for {3} alone.
    EXPECT_EQ(shortName.compare(&longName, {8, 7, 3}), -1);
    EXPECT_EQ(longName.compare(&shortName, {8, 7, 3}), 1);
    EXPECT_EQ(shortName.compare(&longName, {3}), 1);
    EXPECT_EQ(shortName.compare(&longName, {5}), -1);
    EXPECT_EQ(shortName.compare(&longName, {9}), -1);
    EXPECT_EQ(shortName.compare(&shortName, {8, 7, 3, 2, 4}), 0);
    EXPECT_EQ(shortName.compare(&longName, {}), 1);
    EXPECT_EQ(shortName.compare(&shortName, {6}), 1);

    shortName.info()->duration = 10;
    longName.info()->duration = 20;
    EXPECT_EQ(shortName.compare(&longName, {2}), -1);
    // Start timecodes in ms; an unknown rate counts as 0.
    shortName.info()->startTimecode.start = 50;
    shortName.info()->startTimecode.rate = AVRational{25, 1};
    longName.info()->startTimecode.start = 99999;
    // longName has no rate, so its start counts as 0. shortName's 50 is then the larger, giving 1.
    EXPECT_EQ(shortName.compare(&longName, {4}), 1);
}

TEST_F(MediaFileTest, NewPathClearsCachesAndLinksFollow)
{
    int iDeleted = 0;
    MediaFile file(QStringLiteral("/media/old.mov"));
    auto* pPeaks = new CountingCache(&iDeleted);
    file.setCache(MediaFile::kPeakCacheTag, pPeaks);
    MediaLink link(&file);
    auto* pPrints = new CountingCache(&iDeleted);
    link.setCache(MediaLink::kFingerprintCacheTag, pPrints);
    EXPECT_EQ(link.cache(MediaLink::kFingerprintCacheTag), pPrints);
    file.info()->valid = 1;
    file.acquireIO();

    QSignalSpy fileChanged(&file, &MediaFile::changed);
    QSignalSpy linkUpdated(&link, &MediaLink::updated);
    peakCacheOn.store(true);
    synchroCacheOn.store(true);
    // A new path emits changed once and MediaLink::updated once. It clears the peak cache and
    // closes the open demuxer. It also resets valid. Both caches reload only because their global
    // flags are on.
    file.setFilePath(QStringLiteral("/media/new.mov"));
    EXPECT_EQ(fileChanged.count(), 1);
    EXPECT_EQ(linkUpdated.count(), 1);
    EXPECT_EQ(pPeaks->iClears, 1);
    EXPECT_EQ(pPeaks->iLoads, 1);
    EXPECT_EQ(pPrints->iLoads, 1);
    EXPECT_EQ(file.io(), nullptr);
    EXPECT_EQ(file.ioUseCount(), 0u);
    EXPECT_EQ(file.info()->valid, 0);
    EXPECT_EQ(file.fileInfo().fileName(), QStringLiteral("new.mov"));

    peakCacheOn.store(false);
    synchroCacheOn.store(false);
    file.setFilePath(QStringLiteral("/media/third.mov"));
    // With the flags off, the next path change reloads neither cache, but the link is still
    // notified.
    EXPECT_EQ(pPeaks->iLoads, 1);
    EXPECT_EQ(pPrints->iLoads, 1);
    EXPECT_EQ(linkUpdated.count(), 2);

    file.setCache(MediaFile::kPeakCacheTag, new CountingCache(&iDeleted)); // replaces and deletes the old one
    EXPECT_EQ(iDeleted, 1);
    // Delete mode destroys the attached cache and leaves the tag empty.
    file.reset(MediaFile::CacheReset::Delete);
    EXPECT_EQ(iDeleted, 2);
    EXPECT_EQ(file.cache(MediaFile::kPeakCacheTag), nullptr);
}

TEST_F(MediaFileTest, LinkTakesWhatTheFileKnows)
{
    static const VideoFormat fileFormat{1920, 1080, 50.0, 1, 1.0f};
    static const VideoFormat linkFormat{1920, 1080, 25.0, 1, 1.0f};
    MediaFile file(QStringLiteral("/media/a.mov"));
    MediaLink link(&file);
    link.info.duration = 5000;
    link.info.audioBits = 24;
    MediaInfo& source = *file.info();
    source.hasAudio = 1;
    source.audioRate = 48000;
    source.channelSystem.init(3, ChannelRouting::Renumber, 2);
    source.videoFormat = &fileFormat;

    // valid is still 0, so the file's values are not copied yet.
    link.updateFromFile(0x1F, MediaLink::InfoCopy::KnownOnly); // not read yet: nothing
    EXPECT_EQ(link.info.audioRate, 0);

    source.valid = 1;
    // KnownOnly copies only values the file actually has. Its zero duration and audio bits leave
    // the link's 5000 and 24 in place.
    link.updateFromFile(0x1F, MediaLink::InfoCopy::KnownOnly);
    EXPECT_EQ(link.info.duration, 5000); // the file's 0 does not replace it
    EXPECT_EQ(link.info.audioBits, 24);
    EXPECT_EQ(link.info.audioRate, 48000);
    EXPECT_EQ(link.info.hasAudio, 1);
    EXPECT_EQ(link.info.channelSystem.layoutId, 3);
    EXPECT_EQ(link.info.videoFormat, &fileFormat);

    // All copies the selected parts even when they are zero.
    link.updateFromFile(MediaInfoPart::Duration | MediaInfoPart::Audio, MediaLink::InfoCopy::All);
    EXPECT_EQ(link.info.duration, 0);
    EXPECT_EQ(link.info.audioBits, 0);

    // Rates: a link conformed to 25 fps from a 50 fps file plays at half speed.
    link.info.videoFormat = &linkFormat;
    source.duration = 10000;
    EXPECT_DOUBLE_EQ(link.frameRate(), 25.0);
    EXPECT_DOUBLE_EQ(link.speedRatio(), 0.5);
    // The link's duration is 0 after the All copy, so it is derived from the file's: 10000 / 0.5 =
    // 20000.
    EXPECT_EQ(link.durationMs(), 20000);
    link.info.videoFormat = nullptr;
    // Without a link format, the file's 50 fps is used and the speed ratio is 1.
    EXPECT_DOUBLE_EQ(link.frameRate(), 50.0);
    EXPECT_DOUBLE_EQ(link.speedRatio(), 1.0);
    link.info.duration = 700;
    // A nonzero link duration is returned as is.
    EXPECT_EQ(link.durationMs(), 700);

    auto* pGone = new MediaFile(QStringLiteral("/media/gone.mov"));
    MediaLink left(pGone);
    delete pGone;
    // The link does not keep a deleted file; its file pointer becomes null and its duration 0.
    EXPECT_EQ(left.file(), nullptr);
    EXPECT_EQ(left.durationMs(), 0);

    MediaLink orphan(nullptr);
    EXPECT_DOUBLE_EQ(orphan.frameRate(), 0.0);
    EXPECT_EQ(orphan.durationMs(), 0);
}

} // namespace
