/*
 * Checks R3DAudioBridge, which serves a clip's audio to libavformat as a byte stream through the
 * static read and seek callbacks, with the bridge passed as the opaque pointer. The stream is an
 * AU header of kHeader bytes followed by interleaved frames of big-endian 32-bit samples. Each
 * bridge is opened on a key=value clip file from writeClip, and the fixture points "R3DSDKPATH" at
 * the fake runtime variant "ok". holdsSignal compares the bytes returned with fakeRedSample for a
 * given first frame. Later tests tie the lifetime of R3dSdkLoader::instance to living bridges and
 * open many bridges at once from several threads.
 */
#include "media/r3d_audio_bridge.h"
#include "media/r3d_sdk_loader.h"
#include "red_test_support.h"

#include <QStringList>
#include <atomic>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

using redtest::bigEndian32;
using redtest::writeClip;

namespace {

// The header is 28 bytes, which is also the data offset written into it.
constexpr int kHeader = R3DAudioBridge::kHeaderSize;

QStringList stereoClip(const QString& sExtra = QString())
{
    // 480000 stereo frames of 4-byte samples make 3,840,000 data bytes, or 3,840,028 bytes with
    // the header.
    QStringList items = {"channels=2", "samples=480000", "samplerate=48000"};
    if (!sExtra.isEmpty())
        items << sExtra;
    return items;
}

// Whether the bytes hold the fake's frames from uFirstFrame on, uChannels each.
bool holdsSignal(const uint8_t* pBytes, size_t uBytes, uint64_t uFirstFrame, uint32_t uChannels)
{
    // Bytes are checked in steps of 4, and a partial sample at the end is ignored. Sample index s
    // belongs to frame uFirstFrame + s / uChannels, on channel s % uChannels. For example, byte 12
    // in stereo is sample 3, which is channel 1 of the second frame.
    for (size_t i = 0; i + 4 <= uBytes; i += 4) {
        const uint64_t uSample = i / 4;
        const int32_t iExpected = fakeRedSample(uFirstFrame + uSample / uChannels, uint32_t(uSample % uChannels));
        if (int32_t(bigEndian32(pBytes + i)) != iExpected)
            return false;
    }
    return true;
}

class R3DAudioBridgeTest : public ::testing::Test {
protected:
    redtest::ScopedRuntimePath m_runtime{redtest::variantFolder("ok")};
};

} // namespace

TEST_F(R3DAudioBridgeTest, BuildsTheAuHeader)
{
    // The rate field is simply the rate in hex: 0xBB80 is 48000 and 0x17700 is 96000.
    for (const auto& [iRate, uRateField] : {std::pair<int, uint32_t>{48000, 0x0000BB80}, {96000, 0x00017700}}) {
        SCOPED_TRACE(iRate);
        R3DAudioBridge bridge;
        ASSERT_TRUE(bridge.open(writeClip({"channels=2", "samples=480000", QString("samplerate=%1").arg(iRate)})));
        EXPECT_EQ(bridge.totalSize(), 3840028);
        // AVSEEK_SIZE reports the total size, header included.
        EXPECT_EQ(R3DAudioBridge::seek(&bridge, 0, AVSEEK_SIZE), 3840028);
        uint8_t header[kHeader];
        ASSERT_EQ(R3DAudioBridge::read(&bridge, header, kHeader), kHeader);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(header), 4), QByteArray(".snd"));
        EXPECT_EQ(bigEndian32(header + 4), 28u);
        // In AU, 0xFFFFFFFF in the size field means the data size is unknown, and encoding 5 is
        // 32-bit linear PCM.
        EXPECT_EQ(bigEndian32(header + 8), 0xFFFFFFFFu);
        EXPECT_EQ(bigEndian32(header + 12), 5u);
        EXPECT_EQ(bigEndian32(header + 16), uRateField);
        EXPECT_EQ(bigEndian32(header + 20), 2u);
        EXPECT_EQ(bigEndian32(header + 24), 0u);
    }
}

TEST_F(R3DAudioBridgeTest, ReadsHeaderAndWholeFrames)
{
    struct ReadCase {
        const char* name;
        int64_t position;
        int size;
        int expected;
    };
    const int64_t iLastFrame = kHeader + (480000 - 1) * 8;
    // Reads return header bytes plus only whole 8-byte frames. For example, 1 MiB from 0 leaves
    // 1048548 bytes after the header, which holds 131068 whole frames (1048544 bytes), so the read
    // returns 1048572. A read that cannot return even one frame returns AVERROR_EOF instead of 0.
    const std::vector<ReadCase> cases = {
        {"1 MiB from 0: header and 131068 frames", 0, 1 << 20, 1048572},
        {"inside the header", 20, 10, 8},
        {"header, no whole frame behind it", 0, 30, 28},
        {"shorter than a frame", kHeader, 5, AVERROR_EOF},
        {"two frames", kHeader + 16, 16, 16},
        {"the last frame", iLastFrame, 100, 8},
    };
    R3DAudioBridge bridge;
    ASSERT_TRUE(bridge.open(writeClip(stereoClip())));
    std::vector<uint8_t> buffer(1 << 20);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(R3DAudioBridge::seek(&bridge, c.position, SEEK_SET), c.position);
        ASSERT_EQ(R3DAudioBridge::read(&bridge, buffer.data(), c.size), c.expected);
        if (c.expected <= 0)
            continue;
        // Splits the returned bytes into the header part and the frame part, so the frames are
        // compared starting at frame (position + header part - kHeader) / 8.
        const int iHeaderPart = c.position < kHeader ? std::min<int>(kHeader - int(c.position), c.size) : 0;
        const int64_t iDataStart = c.position + iHeaderPart - kHeader;
        EXPECT_TRUE(holdsSignal(buffer.data() + iHeaderPart, size_t(c.expected - iHeaderPart),
                                uint64_t(std::max<int64_t>(iDataStart, 0)) / 8, 2));
    }
    // After the last frame the stream ends.
    EXPECT_EQ(R3DAudioBridge::read(&bridge, buffer.data(), 100), AVERROR_EOF);
}

TEST_F(R3DAudioBridgeTest, SeeksOnlyToFramesInsideTheStream)
{
    R3DAudioBridge bridge;
    ASSERT_TRUE(bridge.open(writeClip(stereoClip())));
    const int64_t iTotal = bridge.totalSize();
    const struct {
        int64_t offset;
        int whence;
        int64_t expected;
    } cases[] = {
        {-8, SEEK_SET, -1},          {29, SEEK_SET, -1},
        {iTotal, SEEK_SET, -1},      {iTotal - 8, SEEK_SET | AVSEEK_FORCE, iTotal - 8},
        {12, SEEK_SET, 12},          {kHeader + 8, SEEK_END, kHeader + 8},
        {0, 3, -1},                  {0, AVSEEK_SIZE, iTotal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " whence " << c.whence);
        EXPECT_EQ(R3DAudioBridge::seek(&bridge, c.offset, c.whence), c.expected);
    }
}

TEST_F(R3DAudioBridgeTest, CopiesOnlyTheFramesAskedForWhenTheRuntimeClaimsMore)
{
    R3DAudioBridge bridge;
    // With over_report the fake runtime says it delivered more than was asked for. The bridge must
    // still copy only what fits.
    ASSERT_TRUE(bridge.open(writeClip(stereoClip("over_report=5000"))));
    std::vector<uint8_t> buffer(1000, 0xEE);
    ASSERT_EQ(R3DAudioBridge::seek(&bridge, kHeader, SEEK_SET), kHeader);
    // 100 bytes hold 12 whole frames (96 bytes). The 0xEE in byte 96 proves nothing was written
    // past them.
    ASSERT_EQ(R3DAudioBridge::read(&bridge, buffer.data(), 100), 96);
    EXPECT_TRUE(holdsSignal(buffer.data(), 96, 0, 2));
    EXPECT_EQ(buffer[96], 0xEE);
    // The position moved by what was copied.
    ASSERT_EQ(R3DAudioBridge::read(&bridge, buffer.data(), 8), 8);
    // The second read starts at frame 12, so the position advanced by the 96 bytes actually
    // copied.
    EXPECT_TRUE(holdsSignal(buffer.data(), 8, 12, 2));
}

TEST_F(R3DAudioBridgeTest, ServesOnlyTheHeaderOfAClipWithoutAudio)
{
    R3DAudioBridge bridge;
    ASSERT_TRUE(bridge.open(writeClip({"channels=0", "samples=480000", "samplerate=48000"})));
    // With no channels the stream is only the header.
    EXPECT_EQ(bridge.totalSize(), kHeader);
    uint8_t buffer[100];
    EXPECT_EQ(R3DAudioBridge::read(&bridge, buffer, sizeof(buffer)), kHeader);
    EXPECT_EQ(bigEndian32(buffer + 20), 0u);
    EXPECT_EQ(R3DAudioBridge::read(&bridge, buffer, sizeof(buffer)), AVERROR_EOF);
    // kHeader equals the total size here, and seeking to the end of the stream is refused.
    EXPECT_EQ(R3DAudioBridge::seek(&bridge, kHeader, SEEK_SET), -1);
}

TEST_F(R3DAudioBridgeTest, RefusesClipsItCannotServe)
{
    const struct {
        const char* name;
        QStringList items;
    } cases[] = {
        {"unparsable", {"this is no clip"}},
        {"256 channels", {"channels=256", "samples=10", "samplerate=48000"}},
        {"size beyond 64 bits", {"channels=255", "samples=9223372036854775807", "samplerate=48000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        R3DAudioBridge bridge;
        EXPECT_FALSE(bridge.open(writeClip(c.items)));
        EXPECT_FALSE(bridge.isOpen());
        uint8_t buffer[64];
        // A bridge whose open failed still answers read calls, with AVERROR_EOF.
        EXPECT_EQ(R3DAudioBridge::read(&bridge, buffer, sizeof(buffer)), AVERROR_EOF);
    }
    R3DAudioBridge missing;
    EXPECT_FALSE(missing.open(testenv::makeTempDir() + "/missing.R3D"));
}

TEST_F(R3DAudioBridgeTest, KeepsTheRuntimeLoadedWhileABridgeLives)
{
    const QString sClip = writeClip(stereoClip());
    auto first = std::make_unique<R3DAudioBridge>();
    R3DAudioBridge* pSecond = new R3DAudioBridge;
    ASSERT_TRUE(first->open(sClip));
    ASSERT_TRUE(pSecond->open(sClip));
    // The first bridge goes away while the second is still open, so the loader must stay loaded
    // for the second one.
    first.reset();
    ASSERT_NE(R3dSdkLoader::instance(), nullptr);
    std::vector<uint8_t> buffer(4096);
    // kHeader + 800 is frame 100, and the 4096 bytes that follow hold frames 100 to 611.
    ASSERT_EQ(R3DAudioBridge::seek(pSecond, kHeader + 800, SEEK_SET), kHeader + 800);
    ASSERT_EQ(R3DAudioBridge::read(pSecond, buffer.data(), 4096), 4096);
    EXPECT_TRUE(holdsSignal(buffer.data(), 4096, 100, 2));
    delete pSecond;
    // Once the last bridge is gone, both the loader instance and the runtime mapping are gone.
    EXPECT_EQ(R3dSdkLoader::instance(), nullptr);
    EXPECT_FALSE(redtest::runtimeMapped());

    R3DAudioBridge next;
    // Constructing a bridge loads the runtime again, before open is called.
    EXPECT_NE(R3dSdkLoader::instance(), nullptr);
    EXPECT_TRUE(next.open(sClip));
}

TEST_F(R3DAudioBridgeTest, ManyThreadsOpenReadAndClose)
{
    const QString sClip = writeClip(stereoClip());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int iThread = 0; iThread < 8; ++iThread) {
        threads.emplace_back([&, iThread] {
            std::vector<uint8_t> buffer(64 * 1024);
            for (int iRound = 0; iRound < 20; ++iRound) {
                R3DAudioBridge bridge;
                // Every thread and round reads from its own frame. The highest start is 159 * 997
                // = 158523, and 64 KiB is 8192 frames, so every read stays inside the 480000
                // frames.
                const int64_t iFrame = (iThread * 20 + iRound) * 997;
                const bool bOk = bridge.open(sClip) &&
                                 R3DAudioBridge::seek(&bridge, kHeader + iFrame * 8, SEEK_SET) >= 0 &&
                                 R3DAudioBridge::read(&bridge, buffer.data(), int(buffer.size())) == int(buffer.size()) &&
                                 holdsSignal(buffer.data(), buffer.size(), uint64_t(iFrame), 2);
                // Failures are counted atomically, so one count gathers the results of all
                // threads.
                failures += bOk ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(R3dSdkLoader::instance(), nullptr);
}
