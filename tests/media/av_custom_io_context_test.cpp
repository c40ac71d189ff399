/*
 * Exercises avCustomIOContext from opening a file through reading its stream info and creation
 * time to seeking packets, plus the streamtime and mediainfo helpers it relies on. Media fixtures
 * are generated with ffmpeg from sine tones and a 25 fps test pattern. Each case builds a fresh
 * avCustomIOContext and calls open before anything else. The seek test calls seekPacketTime and
 * then seekPacket for each target, then reads on with av_read_frame to see where the demuxer was
 * left.
 */
#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "media/av_custom_io_context.h"
#include "media/media_info_reading.h"
#include "media/stream_time.h"
#include "model/constants.h"
#include "model/media_info.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Two AAC audio streams from separate sine sources with different frequencies and sample rates,
// and no video, so the open table expects no main video stream; "-ac:0 2" makes only the first
// output stream stereo.
QString twoAudioStreamsMp4()
{
    return fixtures::ffmpeg(QStringLiteral("two-audio.mp4"),
                            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2", "-f", "lavfi",
                             "-i", "sine=frequency=500:sample_rate=44100:duration=2", "-map", "0:a", "-map", "1:a",
                             "-ac:0", "2", "-c:a", "aac"});
}

// A 64x36 H.264 test pattern plus a 2-second PCM tone. -shortest cuts the endless testsrc to the
// tone, which gives the 2000 ms duration checked later. -metadata writes the creation_time tag
// that readCreationTime reads back.
QString movWithCreationTime()
{
    return fixtures::ffmpeg(QStringLiteral("created.mov"), {"-f",
                                                            "lavfi",
                                                            "-i",
                                                            "sine=frequency=1000:sample_rate=48000:duration=2",
                                                            "-f",
                                                            "lavfi",
                                                            "-i",
                                                            "testsrc=size=64x36:rate=25",
                                                            "-map",
                                                            "1:v",
                                                            "-map",
                                                            "0:a",
                                                            "-shortest",
                                                            "-c:v",
                                                            "libx264",
                                                            "-preset",
                                                            "ultrafast",
                                                            "-c:a",
                                                            "pcm_s16le",
                                                            "-metadata",
                                                            "creation_time=2020-01-02T03:04:05Z"});
}

// One row of the open table: a label for SCOPED_TRACE, a factory that builds the file only inside
// the loop, the code open must return (0 for success), and whether a main video and a main audio
// stream must be found.
struct OpenCase {
    const char* name;
    std::function<QString()> makeFile;
    int expected;
    bool hasVideo;
    bool hasAudio;
};

} // namespace

TEST(AvCustomIOContextTest, OpensMediaFilesAndRefusesOthers)
{
    // Built once and captured by reference, so the wav, mp4, mov and mp3 rows all derive from the
    // same tone.
    const QString sTone = fixtures::sineWav(1000, 2);
    // Files that cannot be opened at all (empty, missing, the R3D-named file of 'x' bytes) must
    // give CannotOpenFile. A text file that opens but holds no media gives CannotReadMedia
    // instead.
    const std::vector<OpenCase> cases = {
        {"empty file", [] { return testenv::writeTempFile("empty.wav", {}); }, ErrorCode::CannotOpenFile, false, false},
        {"missing file", [] { return testenv::makeTempDir() + "/missing.wav"; }, ErrorCode::CannotOpenFile, false,
         false},
        {"text file", [] { return testenv::writeTempFile("notes.txt", QByteArray("not media at all\n").repeated(50)); },
         ErrorCode::CannotReadMedia, false, false},
        {"RED clip (no runtime)", [] { return testenv::writeTempFile("clip.R3D", QByteArray(4096, 'x')); },
         ErrorCode::CannotOpenFile, false, false},
        {"wav", [&] { return sTone; }, 0, false, true},
        {"mp4 h264+aac", [&] { return fixtures::mp4WithAac(sTone); }, 0, true, true},
        {"mov h264+pcm", [&] { return fixtures::movWithPcm(sTone); }, 0, true, true},
        {"mp3", [&] { return fixtures::mp3(sTone); }, 0, false, true},
        {"two audio streams", [] { return twoAudioStreamsMp4(); }, 0, false, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        avCustomIOContext io;
        // ASSERT ends the loop at the first wrong code; each row uses its own context, so no state
        // carries over.
        ASSERT_EQ(io.open(QFileInfo(c.makeFile())), c.expected);
        // A failed open must leave isOpen false and both main stream pointers null, which the
        // hasVideo/hasAudio false flags check.
        EXPECT_EQ(io.isOpen(), c.expected == 0);
        EXPECT_EQ(io.mainStreams().first != nullptr, c.hasVideo);
        EXPECT_EQ(io.mainStreams().second != nullptr, c.hasAudio);
    }
}

TEST(AvCustomIOContextTest, ReadsStreamInfoOfWav)
{
    avCustomIOContext io;
    // The expectations below read these arguments as a 2-second, 48 kHz, stereo tone.
    ASSERT_EQ(io.open(QFileInfo(fixtures::sineWav(1000, 2, 48000, 2))), 0);
    MediaInfo info;
    io.readStreamInfo(info);
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(info.hasAudio);
    // Duration is in milliseconds: 2 s gives 2000.
    EXPECT_EQ(info.duration, 2000);
    EXPECT_EQ(info.audioRate, 48000);
    EXPECT_EQ(info.audioBits, 16);
    // Same id that mediainfo::channelLayoutId returns for AV_CH_LAYOUT_STEREO further down.
    EXPECT_EQ(info.channelSystem.layoutId, 3);
    EXPECT_EQ(info.channelSystem.channelCount(), 2);
    EXPECT_EQ(info.videoFormat, nullptr);
    // Audio only: the timecode counts at 25 frames per second.
    EXPECT_EQ(info.startTimecode.rate.num, 25);
    EXPECT_EQ(info.startTimecode.rate.den, 1);
    EXPECT_EQ(info.startTimecode.start, 0);
}

TEST(AvCustomIOContextTest, ReadsStreamInfoAndCreationTimeOfMov)
{
    avCustomIOContext io;
    ASSERT_EQ(io.open(QFileInfo(movWithCreationTime())), 0);
    MediaInfo info;
    io.readStreamInfo(info);
    // ASSERT, not EXPECT, because the following lines dereference videoFormat.
    ASSERT_NE(info.videoFormat, nullptr);
    EXPECT_EQ(info.videoFormat->width, 64);
    EXPECT_EQ(info.videoFormat->height, 36);
    EXPECT_DOUBLE_EQ(info.videoFormat->frameRate, 25.0);
    EXPECT_EQ(info.videoFormat->fieldDominance, FieldDominance::None);
    // The mono PCM track gives id 4, the value channelLayoutId maps AV_CH_LAYOUT_MONO to.
    EXPECT_EQ(info.channelSystem.layoutId, 4);
    EXPECT_EQ(info.duration, 2000);
    // With video present, the timecode rate follows the 25 fps picture rate.
    EXPECT_EQ(info.startTimecode.rate.num, 25);

    // Equal formats share one pooled record.
    VideoFormat same = *info.videoFormat;
    // Comparing pointers, not values: an equal VideoFormat must come back as the very record info
    // already points to.
    EXPECT_EQ(mediainfo::pooledVideoFormat(same), info.videoFormat);

    const QDateTime created(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Starts later than the file's tag, so readCreationTime must replace it with the tag.
    QDateTime later = QDateTime::currentDateTimeUtc();
    io.readCreationTime(later);
    EXPECT_EQ(later, created);
    // Starts before the file's tag, so it must stay as it was: readCreationTime keeps the earlier
    // of the two times.
    QDateTime earlier(QDate(2019, 5, 5), QTime(1, 1, 1), Qt::UTC);
    const QDateTime kept = earlier;
    io.readCreationTime(earlier);
    EXPECT_EQ(earlier, kept);
}

TEST(StreamTimeTest, ConvertsMillisecondsAndTimestamps)
{
    // 90 kHz time base; one millisecond is 90 ticks.
    const AVRational mpeg{1, 90000};
    // 3003 ticks are 33.37 ms, reported as 33.
    EXPECT_EQ(streamtime::timestampToMs(3003, mpeg), 33);
    const int iOffset = 33;
    // The offset is added: (0 + 33) ms × 90 = 2970 ticks; with 1000 ms below, 1033 × 90 = 92970.
    EXPECT_EQ(streamtime::msToTimestamp(0, mpeg, &iOffset, 0), 2970);
    EXPECT_EQ(streamtime::msToTimestamp(1000, mpeg, &iOffset, 0), 92970);
    // With no offset, the last argument is added as the stream start: 500 × 90 + 3003 = 48003.
    EXPECT_EQ(streamtime::msToTimestamp(500, mpeg, nullptr, 3003), 48003);
    // An unset start (AV_NOPTS_VALUE) counts as 0: 500 × 90 = 45000.
    EXPECT_EQ(streamtime::msToTimestamp(500, mpeg, nullptr, AV_NOPTS_VALUE), 45000);
    EXPECT_EQ(streamtime::msToTimestamp(1, AVRational{1, 48000}, nullptr, 0), 48);
    const int iNegative = -21;
    // Negative offsets work too: -21 ms × 48 ticks per ms = -1008.
    EXPECT_EQ(streamtime::msToTimestamp(0, AVRational{1, 48000}, &iNegative, 0), -1008);
    // -1024 ticks at 48 kHz are -21.33 ms, reported as -21.
    EXPECT_EQ(streamtime::timestampToMs(-1024, AVRational{1, 48000}), -21);
}

TEST(MediaInfoReadingTest, MapsLayoutsFieldOrdersAndRates)
{
    EXPECT_EQ(mediainfo::channelLayoutId(AV_CH_LAYOUT_STEREO, 2), 3);
    EXPECT_EQ(mediainfo::channelLayoutId(AV_CH_LAYOUT_MONO, 1), 4);
    EXPECT_EQ(mediainfo::channelLayoutId(AV_CH_LAYOUT_5POINT1, 6), 1551);
    EXPECT_EQ(mediainfo::channelLayoutId(AV_CH_LAYOUT_7POINT1, 8), 1599);
    // A layout the mapping does not know gives 0.
    EXPECT_EQ(mediainfo::channelLayoutId(AV_CH_LAYOUT_5POINT1_BACK, 6), 0);
    // A zero mask falls back on the channel count: 2 channels get the stereo id and 1 channel the
    // mono id.
    EXPECT_EQ(mediainfo::channelLayoutId(0, 2), 3);
    EXPECT_EQ(mediainfo::channelLayoutId(0, 1), 4);

    // Progressive and unknown both count as no field dominance.
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_PROGRESSIVE), FieldDominance::None);
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_UNKNOWN), FieldDominance::None);
    // Following FFmpeg's enum, the field that is displayed first decides: TT and BT show the top
    // field first, BB and TB the bottom field first.
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_TT), FieldDominance::UpperFirst);
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_BT), FieldDominance::UpperFirst);
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_BB), FieldDominance::LowerFirst);
    EXPECT_EQ(mediainfo::fieldDominance(AV_FIELD_TB), FieldDominance::LowerFirst);

    // Held in int32_t so they can be passed as the third argument of videoFrameRate.
    const int32_t upper = FieldDominance::UpperFirst;
    const int32_t none = FieldDominance::None;
    EXPECT_DOUBLE_EQ(mediainfo::videoFrameRate({50, 1}, {25, 1}, upper), 25.0); // field rate stated
    // Without field dominance, the first rate (50) is taken as the frame rate.
    EXPECT_DOUBLE_EQ(mediainfo::videoFrameRate({50, 1}, {25, 1}, none), 50.0);
    // A zero first rate falls back on the second: 24000/1001, about 23.976.
    EXPECT_DOUBLE_EQ(mediainfo::videoFrameRate({0, 1}, {24000, 1001}, none), 24000.0 / 1001.0);
    // An unset second rate (0/0) leaves the first, even when interlaced.
    EXPECT_DOUBLE_EQ(mediainfo::videoFrameRate({25, 1}, {0, 0}, upper), 25.0);
    // Interlaced 59.94 fields per second give 29.97 frames per second, the second rate.
    EXPECT_DOUBLE_EQ(mediainfo::videoFrameRate({60000, 1001}, {30000, 1001}, upper), 30000.0 / 1001.0);
}

// Every landing must cover the asked time, whatever the container's seeking does.
TEST(AvCustomIOContextTest, SeekPacketTimeLandsOnTheCoveringPacket)
{
    // A 6-second tone, so every target below lies inside the file except the past-the-end seek.
    const QString sTone = fixtures::sineWav(440, 6);
    // MPEG-TS and raw ADTS seek coarsely (by byte estimates), the others by index.
    const QString sTs = fixtures::ffmpeg(QStringLiteral("tone.ts"), {"-i", sTone, "-c:a", "aac"});
    // The .aac extension makes ffmpeg write a raw ADTS stream.
    const QString sAdts = fixtures::ffmpeg(QStringLiteral("tone.aac"), {"-i", sTone, "-c:a", "aac"});
    const QStringList files = {
        sTone, fixtures::mp4WithAac(sTone), fixtures::movWithPcm(sTone), fixtures::mp3(sTone), sTs, sAdts};
    for (const QString& sFile : files) {
        SCOPED_TRACE(sFile.toStdString());
        avCustomIOContext io;
        ASSERT_EQ(io.open(QFileInfo(sFile)), 0);
        // Each fixture has an audio stream, so mainStreams().second is not null here.
        const int iStream = io.mainStreams().second->index;
        io.decodeOnlyStream(iStream);
        // One packet is reused for every seek; PacketPtr owns it.
        av::PacketPtr packet(av_packet_alloc());
        // The list repeats 2500 and jumps back from 5800 to 10, so seeks must also work backwards
        // and give the same result twice.
        for (int iMs : {0, 1, 999, 2500, 4321, 5800, 2500, 10}) {
            SCOPED_TRACE(iMs);
            const int64_t iTarget = io.msToTimestamp(iMs, iStream);
            ASSERT_EQ(io.seekPacketTime(iStream, iTarget, packet.get()), 0);
            EXPECT_EQ(packet->stream_index, iStream);
            // Covering means dts ≤ target < dts + duration. Duration is raised to at least 1, so a
            // zero-length packet only covers its own dts.
            if (iTarget >= packet->dts) {
                EXPECT_LT(iTarget, packet->dts + std::max<int64_t>(packet->duration, 1));
            } else {
                // Only a time before the stream's first packet lands after it.
                EXPECT_LE(iMs, 40);
            }
            int64_t iPositioned = iTarget;
            // Saved before seekPacket reuses the packet.
            const int64_t iCovering = packet->dts;
            ASSERT_EQ(io.seekPacket(iStream, iPositioned, packet.get()), 0);
            // The next packets start at the covering one (coarse formats: a little before it).
            do {
                av_packet_unref(packet.get());
                // Other streams' packets (the mp4 and mov fixtures also hold video) are skipped
                // until one from the audio stream arrives.
                ASSERT_GE(av_read_frame(io.formatContext(), packet.get()), 0);
            } while (packet->stream_index != iStream);
            EXPECT_LE(packet->dts, iCovering);
            // msToTimestamp(1000) minus msToTimestamp(0) is exactly one second of ticks, with any
            // stream start offset cancelled; at 90 kHz this allows a landing up to 90000 ticks
            // before the covering packet.
            EXPECT_GE(packet->dts, iCovering - io.msToTimestamp(1000, iStream) + io.msToTimestamp(0, iStream));
            av_packet_unref(packet.get());
        }
        // 60 s is far past the 6-second file, so seekPacket must report GeneralError.
        int64_t iPastEnd = io.msToTimestamp(60000, iStream);
        EXPECT_EQ(io.seekPacket(iStream, iPastEnd, packet.get()), ErrorCode::GeneralError);
    }
}
