/*
 * Runs an end-to-end check: a PacketsBufferReader decodes a real AAC track with the
 * MediaCacheManager's peak build observer attached. The test checks the peaks the observer built,
 * that they were saved, that a later partial read merges into them, and that a fresh manager
 * reloads them from disk. The medium is made with ffmpeg, so its loud and silent halves give known
 * peak levels. readAsFormerDoes sets up the reader, drains the whole range and returns how the
 * read ended.
 */
#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "media/av_custom_io_context.h"
#include "media/media_cache_manager.h"
#include "media/packets_buffer_reader.h"
#include "media/peak_cache.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/settings/cache_settings.h"
#include "peak_test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// One second of a sine at half scale, then one second of silence, as AAC in an MP4.
QString halfLoudThenSilentMp4()
{
    // The backslashes escape the commas inside the aevalsrc expression, so the filter graph parser
    // does not split it there.
    const QString wav = fixtures::ffmpeg(
        QStringLiteral("half-loud-then-silent.wav"),
        {"-f", "lavfi", "-i", "aevalsrc=if(lt(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=2", "-c:a", "pcm_s16le"});
    return fixtures::mp4WithAac(wav);
}

int audioStreamOf(MediaFile* pFile)
{
    // A zero from acquireIO is treated as failure, and -1 tells the caller there is no audio
    // stream.
    if (pFile->acquireIO() == 0)
        return -1;
    // The second of mainStreams is taken as the audio stream, and it may be null.
    const AVStream* pAudio = pFile->io()->mainStreams().second;
    const int index = pAudio ? pAudio->index : -1;
    // Each successful acquireIO is paired with this release.
    pFile->releaseIO();
    return index;
}

ReadEnd::Kind readAsFormerDoes(PacketsBufferReader& reader, MediaFile* pFile, int iStartMs, int iEndMs, int iStream)
{
    reader.setDecode(true);
    reader.setResample(true);
    // 11025 Hz mono 16-bit, the format the observer tests feed, so a 40 ms tick is 441 samples.
    reader.resampler().setOutputFormat(11025, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
    // A failed setup is reported as SeekFailed, and the reader is never started.
    if (!reader.setup(pFile, 1.0, iStartMs, iEndMs, iStream))
        return ReadEnd::SeekFailed;
    reader.start();
    // The former consumes the whole range before it finishes; finishing at once would stop the read.
    reader.samplesBuffer().waitForSamples(std::numeric_limits<int>::max());
    return reader.finish();
}

} // namespace

TEST(PeakRead, PeaksBuiltDuringAReadAreSavedAndReloadEqual)
{
    const CacheGlobalsGuard guard;
    CacheSettings settings;
    settings.folderPath = testenv::makeTempDir(QStringLiteral("peak-read")) + QStringLiteral("/");
    QDir().mkpath(settings.folderPath + QStringLiteral("peak"));
    const QString media = halfLoudThenSilentMp4();
    ASSERT_FALSE(media.isEmpty());

    PeakSegmentDeque built;
    {
        MediaCacheManager manager(settings);
        PacketsBufferReader reader;
        // The manager's observer receives the reader's begin, sample and end calls, so each read
        // builds peaks.
        reader.setReadObserver(manager.peakBuildObserver());
        MediaFile* file = manager.addFile(media);
        auto* peaks = qobject_cast<PeakCache*>(file->cache(MediaFile::kPeakCacheTag));
        ASSERT_NE(peaks, nullptr);
        const int stream = audioStreamOf(file);
        ASSERT_GE(stream, 0);

        EXPECT_FALSE(ReadEnd::isFailure(readAsFormerDoes(reader, file, 0, 2000, stream)));
        EXPECT_FALSE(peaks->isBuilding());
        built = peaks->segments(stream);
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].iStart, 0);
        // 0 to 2000 ms is ticks 0 to 50.
        EXPECT_EQ(built[0].iEnd, 50);
        // Half scale is about 127; the encoder's delay blurs the ticks around the 1 s edge.
        for (int tick = 1; tick < 23; ++tick) {
            EXPECT_NEAR(built[0].pairs[tick].uPositive, 127, 12) << tick;
            EXPECT_NEAR(built[0].pairs[tick].uNegative, 127, 12) << tick;
        }
        // Ticks 23 to 27, around the 1 s edge, are skipped; the rest of the second half must be
        // near silence.
        for (int tick = 28; tick < 50; ++tick)
            EXPECT_LE(built[0].pairs[tick].uPositive, 2) << tick;
        EXPECT_TRUE(peaks->isSaved());
        EXPECT_TRUE(QFile::exists(peaks->filePath()));

        // A later read of a part merges into the same segment.
        EXPECT_FALSE(ReadEnd::isFailure(readAsFormerDoes(reader, file, 400, 800, stream)));
        const PeakSegmentDeque merged = peaks->segments(stream);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].iEnd, 50);
        EXPECT_NEAR(merged[0].pairs[15].uPositive, 127, 12);
        built = merged;
    }

    // A new manager finds the ".peak" file of the same medium.
    {
        // The first manager, reader and file were destroyed at the end of the block above.
        MediaCacheManager manager(settings);
        MediaFile* file = manager.addFile(media);
        auto* peaks = qobject_cast<PeakCache*>(file->cache(MediaFile::kPeakCacheTag));
        ASSERT_NE(peaks, nullptr);
        EXPECT_TRUE(peaks->isSaved());
        EXPECT_EQ(peaks->segments(audioStreamOf(file)), built);
    }
}
