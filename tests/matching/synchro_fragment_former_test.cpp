/*
 * Tests SynchroFragmentFormer, which forms fingerprint words for a media link through a
 * PacketsBufferReader and fills a SynchroCache with records, silent ranges and the audio stream
 * index. formMissingRanges forms only frames the cache lacks and stops at the last whole frame of
 * the media. It writes back the range it covered, which the tests show as from - 1 (not below 0)
 * up to to + 1. The fixture switches the global cache saving off and restores it afterwards.
 * openMedia builds a fresh file, link and cache, deleting the previous link and its caches. A
 * replaceable random source sets each frame's jitter, and one test uses it to request a stop
 * mid-forming.
 */
#include "matching/synchro_fragment_former.h"

#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "matching/synchro_cache.h"
#include "media/packets_buffer_reader.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/settings/synchro_params.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace {

// 5 s of a 440 Hz tone at 11025 Hz (no rate conversion), exactly silent over [2 s, 3 s).
QString toneWithSilenceWav()
{
    return fixtures::ffmpeg(QStringLiteral("tone-silence-11025.wav"),
                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*440*t)*(lt(t,2)+gte(t,3))':s=11025:d=5"),
                             QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
}

class SynchroFragmentFormerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bSavedOn = synchroCacheOn.load();
        m_sSavedRoot = synchroCacheRoot.path();
        // Saving is off so forming writes no cache files, except in the test that turns it on.
        synchroCacheOn.store(false);
        m_pReader = std::make_unique<PacketsBufferReader>();
        m_pFormer = std::make_unique<SynchroFragmentFormer>(&m_params, m_pReader.get());
    }

    void TearDown() override
    {
        // The link goes before the file it refers to, and the former before the reader it was
        // given at construction.
        m_pLink.reset();
        m_pFile.reset();
        m_pFormer.reset();
        m_pReader.reset();
        synchroCacheOn.store(m_bSavedOn);
        synchroCacheRoot = m_sSavedRoot;
    }

    SynchroCache* openMedia(const QString& sPath)
    {
        // Resetting the old link first deletes its caches while the old file still exists;
        // pointers and references into them go stale.
        m_pLink.reset();
        m_pFile = std::make_unique<MediaFile>(sPath);
        m_pLink = std::make_unique<MediaLink>(m_pFile.get());
        return new SynchroCache(m_pLink.get());
    }

    // Every frame at its nominal place: r % hop - hop / 2 = 0.
    void switchJitterOff()
    {
        const quint32 middle = m_params.hopSize / 2;
        m_pFormer->setRandomSource([middle] { return middle; });
    }

    SynchroParams m_params;
    std::unique_ptr<PacketsBufferReader> m_pReader;
    std::unique_ptr<SynchroFragmentFormer> m_pFormer;
    std::unique_ptr<MediaFile> m_pFile;
    std::unique_ptr<MediaLink> m_pLink;
    bool m_bSavedOn = false;
    QString m_sSavedRoot;
};

TEST_F(SynchroFragmentFormerTest, SilenceInTheMiddleAndAtTheEnd)
{
    SynchroCache* pCache = openMedia(toneWithSilenceWav());
    switchJitterOff();
    FrameRange range{0, 300};
    // The range comes back ending at 301, though the record stops where the media ends.
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, range));
    EXPECT_EQ(range.from, 0);
    EXPECT_EQ(range.to, 301);

    // 5000 ms hold 250 whole frames; the range is cut there.
    ASSERT_EQ(pCache->records().size(), 1u);
    const FingerprintRecord& record = pCache->records()[0];
    EXPECT_EQ(record.from, 0);
    // 5000 / 19.9546 is about 250.6, so 250 whole frames fit.
    EXPECT_EQ(record.to, 250);
    // Frame n reads samples [220 n, 220 n + 2048): frames 101..141 lie inside the
    // silence [22050, 33075); frames from 242 on lie past the last sample.
    for (int n = 0; n < 250; ++n) {
        // With a 220-sample hop, frames 101 to 141 fit inside the silence [22050, 33075), while
        // frames 100 and 142 reach outside it. Frame 241 ends at 55068, but frame 242 ends at
        // 55288, past the 55125 samples.
        const bool silent = (n >= 101 && n <= 141) || n >= 242;
        EXPECT_EQ(record.words[std::size_t(n)] == 0, silent) << "frame " << n;
        if (!silent) {
            // A sounding frame has bit 0 set, which keeps it apart from the zero word of silence.
            EXPECT_EQ(record.words[std::size_t(n)] & 1u, 1u) << "frame " << n;
        }
    }
    // 101, 142 and 242 frames last about 2015.4, 2833.6 and 4829.0 ms, taken as 2015, 2834 and
    // 4829; the last range ends at the 5000 ms duration.
    const std::vector<SilentRange> expected{{2015, 2834}, {4829, 5000}};
    EXPECT_EQ(std::vector<SilentRange>(pCache->silentRanges().begin(), pCache->silentRanges().end()), expected);
    EXPECT_EQ(pCache->audioStreamIndex(), 0);
}

TEST_F(SynchroFragmentFormerTest, FormsOnlyTheGapTheCacheLacks)
{
    SynchroCache* pCache = openMedia(fixtures::speechLikeWav(8.0, 5));
    // Frames 0..149 hold a marker word, so any reforming of them would show.
    pCache->records().push_back({0, 150, std::vector<quint32>(150, 0xA5A5A5A5u)});
    FrameRange range{100, 200};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, range));
    EXPECT_EQ(range.from, 99);
    EXPECT_EQ(range.to, 201);
    ASSERT_EQ(pCache->records().size(), 1u);
    const FingerprintRecord& record = pCache->records()[0];
    EXPECT_EQ(record.from, 0);
    // The new frames 150..200 join the existing record instead of forming a second one.
    EXPECT_EQ(record.to, 201);
    ASSERT_EQ(record.words.size(), 201u);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(record.words[std::size_t(i)], 0xA5A5A5A5u) << "frame " << i << " was formed again";
    // Copied now, since openMedia below deletes this cache and leaves record dangling.
    const std::vector<quint32> gap(record.words.begin() + 150, record.words.end());
    // Nothing left to form: a second call reads nothing.
    FrameRange again{100, 200};
    EXPECT_TRUE(m_pFormer->formMissingRanges(pCache, again));
    EXPECT_EQ(pCache->records().size(), 1u);

    // The gap holds what a fresh forming of the same frames gives: real words, no
    // false silence at its end.
    SynchroCache* pFresh = openMedia(m_pFile->fileInfo().filePath());
    // Widened to start at 150, so it covers the same frames as the gap.
    FrameRange fresh{151, 200};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pFresh, fresh));
    ASSERT_EQ(pFresh->records().size(), 1u);
    EXPECT_EQ(pFresh->records()[0].from, 150);
    EXPECT_EQ(gap, pFresh->records()[0].words);
    EXPECT_TRUE(std::none_of(gap.begin(), gap.end(), [](quint32 w) { return w == 0; }));
}

TEST_F(SynchroFragmentFormerTest, RangesAtAndBeyondTheEnd)
{
    SynchroCache* pCache = openMedia(fixtures::speechLikeWav(2.0, 6));
    FrameRange beyond{500, 600};
    // A 2 s clip has 100 frames, so this range lies past the end: the call succeeds and forms
    // nothing.
    EXPECT_TRUE(m_pFormer->formMissingRanges(pCache, beyond));
    EXPECT_TRUE(pCache->records().empty());

    FrameRange tail{90, 1000};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, tail));
    ASSERT_EQ(pCache->records().size(), 1u);
    EXPECT_EQ(pCache->records()[0].from, 89);
    EXPECT_EQ(pCache->records()[0].to, 100); // floor(2000 / 19.95...)
    // Frames 89 to 99: 100 - 89.
    EXPECT_EQ(pCache->formedFrames(), 11);
}

TEST_F(SynchroFragmentFormerTest, StopLeavesNoRecordAndIsClearedByTheNextForming)
{
    // 120 s of AAC in MP4, long enough that forming is still running when the stop comes.
    SynchroCache* pCache = openMedia(fixtures::mp4WithAac(fixtures::speechLikeWav(120.0, 8)));
    // The stop arrives with the first frame, while the decoder is still at work.
    bool stopped = false;
    // The first call of the random source requests the stop, so it arrives while forming is under
    // way.
    m_pFormer->setRandomSource([&] {
        if (!stopped) {
            stopped = true;
            m_pFormer->requestStop();
        }
        return 110u;
    });
    FrameRange range{0, 6000};
    // A stopped forming fails, keeps no partial record and leaves the former idle.
    EXPECT_FALSE(m_pFormer->formMissingRanges(pCache, range));
    EXPECT_TRUE(pCache->records().empty());
    EXPECT_FALSE(m_pFormer->isBusy());

    // A stop requested while idle does not carry over: the next forming runs to the end, 51 frames
    // for [0, 50].
    m_pFormer->requestStop();
    m_pFormer->setRandomSource(nullptr);
    FrameRange small{0, 50};
    EXPECT_TRUE(m_pFormer->formMissingRanges(pCache, small));
    EXPECT_EQ(pCache->formedFrames(), 51);
}

TEST_F(SynchroFragmentFormerTest, MissingMediaFails)
{
    SynchroCache* pCache = openMedia(testenv::makeTempDir(QStringLiteral("gone")) + QStringLiteral("/none.wav"));
    FrameRange range{0, 10};
    EXPECT_FALSE(m_pFormer->formMissingRanges(pCache, range));
    EXPECT_TRUE(pCache->records().empty());
}

TEST_F(SynchroFragmentFormerTest, ProgressReachesTheFormedDuration)
{
    std::atomic<qint32> progress{1000};
    // An external target: forming adds the formed duration to its current value, here 1000.
    m_pFormer->setProgressTarget(&progress, 500);
    EXPECT_TRUE(m_pFormer->progressTargetIsExternal());
    int reports = 0;
    QObject::connect(m_pFormer.get(), &SynchroFragmentFormer::progressUpdated, [&] { ++reports; });
    SynchroCache* pCache = openMedia(fixtures::speechLikeWav(4.0, 9));
    FrameRange range{0, 150};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, range));
    // 151 frames from 0 ms: the end is ceil(151 * 19.95...) = 3014 ms.
    EXPECT_EQ(progress.load(), 1000 + 3014);
    // The expected count is one report per 25 frames formed (151 / 25 = 6), plus one.
    EXPECT_EQ(reports, 151 / 25 + 1);
    // Passing a null pointer makes the target non-external again.
    m_pFormer->setProgressTarget(nullptr, 60000);
    EXPECT_FALSE(m_pFormer->progressTargetIsExternal());
}

// Words of a fixed signal with the default seeded jitter: they change only when the
// forming itself (or the decoder) changes, which would invalidate stored ".dat" files.
TEST_F(SynchroFragmentFormerTest, GoldenWords)
{
    SynchroCache* pCache = openMedia(fixtures::speechLikeWav(3.0, 42));
    FrameRange range{0, 100};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, range));
    ASSERT_EQ(pCache->records().size(), 1u);
    const std::vector<quint32>& words = pCache->records()[0].words;
    ASSERT_EQ(words.size(), 101u);
    // The first eight words are compared outright, and a hash covers all 101.
    const std::vector<quint32> first(words.begin(), words.begin() + 8);
    const std::vector<quint32> golden{0x182346ABu, 0x1804533Bu, 0x182492FBu, 0x1928A6DFu,
                                      0x1884AB5Bu, 0x18AC2255u, 0x1814226Du, 0x182522D5u};
    EXPECT_EQ(first, golden);
    quint32 hash = 2166136261u; // FNV-1a over all words pins the rest
    for (quint32 word : words) {
        // Xor, then multiply, for each word; the quint32 product wraps modulo 2^32.
        hash = (hash ^ word) * 16777619u;
    }
    EXPECT_EQ(hash, 1446776760u);
}

TEST_F(SynchroFragmentFormerTest, DatFileRoundTripOfADecodedFile)
{
    const QString root = testenv::makeTempDir(QStringLiteral("cache-root")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("dat")));
    // Saving is on for this test alone, into a fresh root; TearDown restores both globals.
    synchroCacheRoot = root;
    synchroCacheOn.store(true);

    SynchroCache* pCache = openMedia(fixtures::mp4WithAac(fixtures::speechLikeWav(6.0, 12)));
    FrameRange range{0, 400};
    ASSERT_TRUE(m_pFormer->formMissingRanges(pCache, range));
    // Forming saved the cache file by itself.
    EXPECT_TRUE(pCache->isSaved());
    ASSERT_TRUE(QFileInfo::exists(pCache->filePath()));
    // Copied by value, since the new cache on the same link replaces pCache.
    const std::deque<FingerprintRecord> formed = pCache->records();
    const std::deque<SilentRange> silences = pCache->silentRanges();

    SynchroCache* pLoaded = new SynchroCache(m_pLink.get());
    // loadIfExists reads the file the first cache wrote.
    ASSERT_TRUE(pLoaded->loadIfExists());
    ASSERT_EQ(pLoaded->records().size(), formed.size());
    EXPECT_EQ(pLoaded->records()[0].from, formed[0].from);
    EXPECT_EQ(pLoaded->records()[0].to, formed[0].to);
    EXPECT_EQ(pLoaded->records()[0].words, formed[0].words);
    EXPECT_EQ(pLoaded->silentRanges(), silences);
    EXPECT_EQ(pLoaded->audioStreamIndex(), 1); // the audio stream follows the video stream
}

} // namespace
