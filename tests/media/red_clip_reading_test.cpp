/*
 * Checks that a fake RED clip opens through avCustomIOContext as a single PCM_S32BE audio stream
 * with no video stream. The tests also check the stream information, start timecode and creation
 * time read from the clip's items. Samples decoded and resampled to 11025 Hz mono must match those
 * read from a WAV holding the same fakeRedSample signal. Clips that cannot be read give
 * CannotOpenFile or CannotReadMedia, and a clip without channels opens without audio. The fixture
 * points "R3DSDKPATH" at the fake runtime "ok" for every test.
 */
#include "media/av_custom_io_context.h"
#include "media/packets_buffer_reader.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_info.h"
#include "reader_test_support.h"
#include "red_test_support.h"

#include <QDataStream>

extern "C" {
#include <libavutil/channel_layout.h>
}

using redtest::writeClip;

namespace {

constexpr int kClipRate = 16000;
constexpr int kClipSeconds = 24;
// The tests compare clip and WAV at this rate, the one the fingerprint former reads at.
constexpr int kAnalysisRate = 11025;

QStringList clipItems(const QStringList& extra = {})
{
    // 16000 Hz for 24 s is 384000 samples, and 600 video frames at 25 also make 24 s. A timecode
    // of one hour at 25 fps is 90000 frames, the start the tests expect.
    return QStringList{"channels=2",
                       QString("samples=%1").arg(kClipRate * kClipSeconds),
                       QString("samplerate=%1").arg(kClipRate),
                       "sample_size=24",
                       "width=4096",
                       "height=2160",
                       "frames=600",
                       "video_rate=25",
                       "timecode_rate=25",
                       "timecode=01:00:00:00",
                       "gmt_date=20240102",
                       "gmt_time=030405"} +
           extra;
}

// A plain PCM WAV (signed 32-bit little-endian) holding the fake clip's signal.
QString signalWav()
{
    const QString sPath = testenv::makeTempDir(QStringLiteral("red-wav")) + "/signal.wav";
    const uint32_t uChannels = 2;
    const uint32_t uFrames = kClipRate * kClipSeconds;
    // 384000 frames of two 4-byte samples make 3,072,000 data bytes.
    const uint32_t uDataSize = uFrames * uChannels * 4;
    QFile file(sPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk and the
    // 8-byte data header, which add up to 36, plus the data.
    out << quint32(36 + uDataSize);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk holds PCM format 1, two channels, 16000 Hz, a byte rate of 128000, a block of
    // 8 bytes and 32 bits per sample.
    out << quint32(16) << quint16(1) << quint16(uChannels) << quint32(kClipRate) << quint32(kClipRate * uChannels * 4)
        << quint16(uChannels * 4) << quint16(32);
    out.writeRawData("data", 4);
    out << quint32(uDataSize);
    for (uint32_t uFrame = 0; uFrame < uFrames; ++uFrame) {
        for (uint32_t uChannel = 0; uChannel < uChannels; ++uChannel)
            out << qint32(fakeRedSample(uFrame, uChannel));
    }
    return sPath;
}

// Mono samples at the analysis rate of [iStartMs, iEndMs), read as the
// fingerprint former reads them.
std::vector<int16_t> readMono(MediaFile& file, int iStartMs, int iEndMs)
{
    PacketsBufferReader reader;
    reader.setDecode(true);
    reader.setResample(true);
    reader.resampler().setOutputFormat(kAnalysisRate, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
    // The IO stays acquired while the stream index is looked up and reader.setup runs, and it is
    // released before decoding starts.
    if (file.acquireIO() == 0 || !file.io()->mainStreams().second) {
        ADD_FAILURE() << "no audio stream";
        return {};
    }
    const int iStream = file.io()->mainStreams().second->index;
    EXPECT_TRUE(reader.setup(&file, 1.0, iStartMs, iEndMs, iStream));
    file.releaseIO();
    const std::vector<int16_t> samples = decodeAll(reader);
    // The read must reach the end of its range rather than stop early.
    EXPECT_EQ(reader.finish(), ReadEnd::Completed);
    return samples;
}

class RedClipReadingTest : public ::testing::Test {
protected:
    redtest::ScopedRuntimePath m_runtime{redtest::variantFolder("ok")};
};

} // namespace

TEST_F(RedClipReadingTest, OpensAClipAsOnePcmStreamWithTheClipsInformation)
{
    avCustomIOContext io;
    // 0 means the open succeeded.
    ASSERT_EQ(io.open(QFileInfo(writeClip(clipItems()))), 0);
    ASSERT_TRUE(io.isOpen());
    ASSERT_EQ(io.formatContext()->nb_streams, 1u);
    const AVStream* pAudio = io.mainStreams().second;
    ASSERT_NE(pAudio, nullptr);
    EXPECT_EQ(io.mainStreams().first, nullptr);
    EXPECT_EQ(pAudio->codecpar->codec_id, AV_CODEC_ID_PCM_S32BE);
    EXPECT_EQ(pAudio->codecpar->sample_rate, kClipRate);
    EXPECT_EQ(pAudio->codecpar->ch_layout.nb_channels, 2);

    MediaInfo info;
    io.readStreamInfo(info);
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.audioRate, kClipRate);
    EXPECT_EQ(info.audioBits, 24);
    // The duration is in milliseconds, and 384000 samples at 16000 Hz give 24000 ms.
    EXPECT_EQ(info.duration, kClipSeconds * 1000);
    EXPECT_EQ(info.channelSystem.channelCount(), 2);
    ASSERT_NE(info.videoFormat, nullptr);
    EXPECT_EQ(info.videoFormat->width, 4096);
    EXPECT_EQ(info.videoFormat->height, 2160);
    EXPECT_DOUBLE_EQ(info.videoFormat->frameRate, 25.0);
    EXPECT_EQ(info.startTimecode.start, 90000);
    EXPECT_EQ(info.startTimecode.rate.num, 25);

    // Starting from a different time shows that readCreationTime overwrites it with the clip's
    // gmt_date and gmt_time, read as UTC.
    QDateTime recordTime = QDateTime::fromString("2024-06-01T00:00:00Z", Qt::ISODate);
    io.readCreationTime(recordTime);
    EXPECT_EQ(recordTime, QDateTime::fromString("2024-01-02T03:04:05Z", Qt::ISODate));
}

TEST_F(RedClipReadingTest, ReadsTheSameSamplesAsAWavOfTheSignal)
{
    MediaFile red(writeClip(clipItems()));
    MediaFile wav(signalWav());
    for (int iStartMs : {0, 20000}) {
        SCOPED_TRACE(iStartMs);
        const std::vector<int16_t> fromRed = readMono(red, iStartMs, iStartMs + 2000);
        const std::vector<int16_t> fromWav = readMono(wav, iStartMs, iStartMs + 2000);
        // Reads end on packet boundaries, which differ between the two
        // containers, and the resampler's drain shapes the last samples.
        const size_t uCompared = size_t(kAnalysisRate * 2) - 32;
        ASSERT_GE(fromRed.size(), uCompared);
        ASSERT_GE(fromWav.size(), uCompared);
        EXPECT_TRUE(std::equal(fromRed.begin(), fromRed.begin() + long(uCompared), fromWav.begin()));
    }
}

TEST_F(RedClipReadingTest, ReportsClipsThatCannotBeReadAndOpensClipsWithoutAudio)
{
    {
        // The null path unsets "R3DSDKPATH" for this block only, overriding the fixture, so no
        // runtime can be found.
        redtest::ScopedRuntimePath noRuntime{QString()};
        avCustomIOContext io;
        EXPECT_EQ(io.open(QFileInfo(writeClip(clipItems()))), ErrorCode::CannotOpenFile);
        EXPECT_FALSE(io.isOpen());
    }
    {
        avCustomIOContext io;
        EXPECT_EQ(io.open(QFileInfo(writeClip({"garbage"}))), ErrorCode::CannotOpenFile);
    }
    {
        QStringList items = clipItems();
        items.removeAll(QString("samplerate=%1").arg(kClipRate));
        avCustomIOContext io;
        // A clip that loads but has no sample rate gives a different error than one that cannot be
        // opened at all.
        EXPECT_EQ(io.open(QFileInfo(writeClip(items))), ErrorCode::CannotReadMedia);
        EXPECT_FALSE(io.isOpen());
    }
    QStringList silent = clipItems();
    silent.replaceInStrings("channels=2", "channels=0");
    avCustomIOContext io;
    ASSERT_EQ(io.open(QFileInfo(writeClip(silent))), 0);
    EXPECT_TRUE(io.isOpen());
    EXPECT_EQ(io.mainStreams().second, nullptr);
    MediaInfo info;
    io.readStreamInfo(info);
    EXPECT_TRUE(info.valid);
    EXPECT_FALSE(info.hasAudio);
    // Without audio the duration comes from the video: 600 frames at 25 fps.
    EXPECT_EQ(info.duration, 24000); // 600 frames at 25
    ASSERT_NE(info.videoFormat, nullptr);
    EXPECT_EQ(info.videoFormat->width, 4096);
    // Starting from the current time shows that the creation time is still read from the clip when
    // there is no audio.
    QDateTime recordTime = QDateTime::currentDateTimeUtc();
    io.readCreationTime(recordTime);
    EXPECT_EQ(recordTime, QDateTime::fromString("2024-01-02T03:04:05Z", Qt::ISODate));
}
