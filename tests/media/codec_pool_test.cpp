/*
 * Checks that CodecPool keeps one decoder cell per codec and reconfigures it for a stream with
 * different parameters, and that Resampler scales its effective output rate by the speed ratio.
 * OpenedStream opens a file and picks its main audio stream. The pool cases pass its format
 * context and stream index to openDecoder and compare the Cell pointers that come back.
 */
#include "common/media_fixtures.h"
#include "media/av_custom_io_context.h"
#include "media/codec_pool.h"
#include "media/resampler.h"

#include <gtest/gtest.h>

namespace {
// A constructor cannot ASSERT, so open failures are only EXPECTed; iStream stays -1 when no audio
// stream is found.
struct OpenedStream {
    avCustomIOContext io;
    int iStream = -1;
    explicit OpenedStream(const QString& sFile)
    {
        EXPECT_EQ(io.open(QFileInfo(sFile)), 0);
        if (io.mainStreams().second)
            iStream = io.mainStreams().second->index;
    }
};
} // namespace

TEST(CodecPoolTest, ReusesADecoderPerCodecAndReopensOnAnotherConfiguration)
{
    CodecPool pool;
    OpenedStream firstAac(fixtures::mp4WithAac(fixtures::sineWav(1000, 1)));
    OpenedStream secondAac(fixtures::mp4WithAac(fixtures::noiseWav(1, 5)));
    OpenedStream pcm(fixtures::sineWav(1000, 1));
    OpenedStream otherAac(fixtures::mp4WithAac(fixtures::sineWav(1000, 1, 44100, 2), 44100));

    CodecPool::Cell* pFirst = pool.openDecoder(firstAac.io.formatContext(), firstAac.iStream);
    ASSERT_NE(pFirst, nullptr);
    AVCodecContext* pContext = pFirst->context.get();
    CodecPool::Cell* pPcm = pool.openDecoder(pcm.io.formatContext(), pcm.iStream);
    ASSERT_NE(pPcm, nullptr);
    // PCM is a different codec, so it gets its own cell.
    EXPECT_NE(pPcm, pFirst);
    // A second AAC stream with the same configuration gets the first cell back.
    EXPECT_EQ(pool.openDecoder(secondAac.io.formatContext(), secondAac.iStream), pFirst);
    EXPECT_EQ(pFirst->context.get(), pContext); // same configuration: flushed, not reopened
    // contextFor finds the cell already bound to that stream without opening anything.
    EXPECT_EQ(pool.contextFor(secondAac.io.formatContext(), secondAac.iStream), pFirst);

    // Same codec at 44.1 kHz stereo: still the one AAC cell, but its context now reports the new
    // rate and channel count.
    CodecPool::Cell* pOther = pool.openDecoder(otherAac.io.formatContext(), otherAac.iStream);
    ASSERT_EQ(pOther, pFirst);
    EXPECT_EQ(pOther->context->sample_rate, 44100);
    EXPECT_EQ(pOther->context->ch_layout.nb_channels, 2);
}

TEST(CodecPoolTest, FailsForAStreamWithoutDecoder)
{
    CodecPool pool;
    OpenedStream video(fixtures::mp4WithAac(fixtures::sineWav(1000, 1)));
    // An index past the file's streams and a null format context both give null rather than a
    // cell.
    EXPECT_EQ(pool.openDecoder(video.io.formatContext(), 99), nullptr);
    EXPECT_EQ(pool.openDecoder(nullptr, 0), nullptr);
}

TEST(ResamplerTest, AppliesTheSpeedRatioToTheOutputRate)
{
    Resampler resampler;
    resampler.setOutputFormat(11025, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(resampler.effectiveRate(), 11025);
    // 16-bit samples take 2 bytes.
    EXPECT_EQ(resampler.bytesPerSample(), 2);
    resampler.setSpeedRatio(1.001);
    // The rate is divided by the ratio: 11025 / 1.001 = 11013.99, rounded to 11014; below, 11025 /
    // 0.96 = 11484.375 gives 11484.
    EXPECT_EQ(resampler.effectiveRate(), 11014);
    resampler.setSpeedRatio(24.0 / 25.0);
    EXPECT_EQ(resampler.effectiveRate(), 11484); // 11484.375
    resampler.setSpeedRatio(1.0);
    EXPECT_EQ(resampler.effectiveRate(), 11025);
}
