/*
 * Checks PacketsBufferReader reading a time range of one audio stream from a MediaFile into 16-bit
 * samples, usually mono at 11025 Hz. A read goes setup, optionally registerConsumer and
 * takePacket, then start, then waiting or stop, then finish. finish returns a ReadEnd kind,
 * empties the sample buffer and gives back the file's IO. Signal measures the samples' RMS and
 * zero-crossing frequency. RecordingObserver records each ReadObserver callback and can hold the
 * decoding thread inside samplesRead. The last cases compare alignment across containers by
 * cross-correlation and run many randomly stopped reads under a watchdog.
 */
#include "common/media_fixtures.h"
#include "media/av_custom_io_context.h"
#include "media/packets_buffer_reader.h"
#include "media/read_observer.h"
#include "reader_test_support.h"
#include "model/media_file.h"

#include <QThread>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// The analysis rate every mono read is resampled to.
constexpr int kRate = 11025;

struct Signal {
    std::vector<int16_t> samples;
    double rms() const
    {
        double dSum = 0.0;
        for (int16_t v : samples)
            dSum += double(v) * double(v);
        // An empty signal gives 0 instead of dividing by zero.
        return samples.empty() ? 0.0 : std::sqrt(dSum / double(samples.size()));
    }
    // Copies the samples from index uFirst on; an index past the end gives an empty signal.
    Signal from(size_t uFirst) const
    {
        Signal rest;
        if (uFirst < samples.size())
            rest.samples.assign(samples.begin() + long(uFirst), samples.end());
        return rest;
    }
    // Frequency from the rising zero crossings.
    double frequency(int iRate) const
    {
        int iCrossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            iCrossings += samples[i - 1] < 0 && samples[i] >= 0;
        // One rising crossing per cycle: 1000 crossings in 11025 samples at 11025 Hz give 1000 Hz.
        return double(iCrossings) * iRate / double(samples.size());
    }
};

// Decode and resample to mono signed 16-bit at kRate.
void prepareMonoRead(PacketsBufferReader& reader)
{
    reader.setDecode(true);
    reader.setResample(true);
    reader.resampler().setOutputFormat(kRate, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16);
}

// Reads the range as the fingerprint former does and returns the samples.
Signal readRange(PacketsBufferReader& reader, MediaFile& file, int iStartMs, int iEndMs, ReadEnd::Kind* pEnd,
                 int iStream = -1, double dSpeedRatio = 1.0)
{
    // With no stream given, the IO is acquired just to find the main audio stream. The use count
    // must be 1, so nobody else holds it, and it is released again before setup.
    Signal signal;
    if (iStream < 0) {
        EXPECT_EQ(file.acquireIO(), 1u);
        iStream = file.io()->mainStreams().second->index;
        file.releaseIO();
    }
    EXPECT_TRUE(reader.setup(&file, dSpeedRatio, iStartMs, iEndMs, iStream));
    signal.samples = decodeAll(reader);
    *pEnd = reader.finish();
    return signal;
}

class RecordingObserver : public ReadObserver {
public:
    bool readBegins(const ReadFormat& format) override
    {
        m_format = format;
        ++m_begun;
        return true;
    }
    // Flags that samples arrived, then blocks while m_hold is set, so the decoding thread stalls
    // inside this callback.
    void samplesRead(const int16_t* pSamples, int iCount) override
    {
        m_samples.insert(m_samples.end(), pSamples, pSamples + iCount);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_gotSamples = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_hold; });
    }
    void readEnded(ReadEnd::Kind eEnd) override { m_ends.push_back(eEnd); }

    // Notifies so that a samplesRead blocked on the old value checks again.
    void hold(bool bHold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = bHold;
        m_changed.notify_all();
    }
    void waitForSamples()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_gotSamples; });
    }

    ReadFormat m_format;
    int m_begun = 0;
    std::vector<int16_t> m_samples;
    std::vector<ReadEnd::Kind> m_ends;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_gotSamples = false;
};

} // namespace

TEST(PacketsBufferReaderTest, ReadsARangeOfAToneAtTheAnalysisRate)
{
    const QString sTone = fixtures::sineWav(1000, 8);
    for (const QString& sFile :
         {sTone, fixtures::mp4WithAac(sTone), fixtures::movWithPcm(sTone), fixtures::mp3(sTone)}) {
        SCOPED_TRACE(sFile.toStdString());
        MediaFile file(sFile);
        PacketsBufferReader reader;
        prepareMonoRead(reader);
        ReadEnd::Kind eEnd = ReadEnd::ReadError;
        // 2000 to 5000 ms: 3 s, at least 33075 samples.
        const Signal signal = readRange(reader, file, 2000, 5000, &eEnd);
        EXPECT_EQ(eEnd, ReadEnd::Completed);
        // The covering packets reach a little past both ends of the range.
        EXPECT_GE(int(signal.samples.size()), 3 * kRate);
        // Up to 2205 extra samples (0.2 s) from the packets that cover the ends.
        EXPECT_LE(int(signal.samples.size()), 3 * kRate + kRate / 5);
        // A decoder starting after a seek may need a few frames (MP3's bit reservoir) to sound.
        const Signal settled = signal.from(kRate / 10);
        EXPECT_NEAR(settled.frequency(kRate), 1000.0, 10.0);
        // 4096 / √2 ≈ 2896.
        EXPECT_NEAR(settled.rms(), 4096.0 / std::sqrt(2.0), 150.0); // the source's amplitude is 1/8
        // finish released the IO the read acquired.
        EXPECT_EQ(file.ioUseCount(), 0u);
        EXPECT_EQ(file.io(), nullptr);
        EXPECT_EQ(reader.samplesBuffer().sampleCount(), 0); // emptied by finish
    }
}

// The former's view of a read: the samples from media time iStartMs on, found
// from the first packet's decoding time.
Signal readFromMediaTime(MediaFile& file, int iStartMs, int iEndMs)
{
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    // The IO is held for the whole read and released only after finish.
    EXPECT_EQ(file.acquireIO(), 1u);
    const int iStream = file.io()->mainStreams().second->index;
    EXPECT_TRUE(reader.setup(&file, 1.0, iStartMs, iEndMs, iStream));
    // Registered before start so this consumer receives the very first packet.
    const int iConsumer = reader.registerConsumer();
    reader.start();
    const AVPacket* pFirst = reader.takePacket(iConsumer);
    // With no packet, the skip is measured from dts 0.
    const int64_t iFirstDts = pFirst ? pFirst->dts : 0;
    // Released at once so the reader does not keep waiting on this consumer.
    reader.releaseConsumer(iConsumer);
    const AVRational timeBase = reader.timeBase();
    // Stream ticks between the asked start and the first packet, turned into samples at kRate. For
    // example, 1050 ticks of a 1/90000 base give 1050 × 11025 / 90000 = 128.6, so 129 samples are
    // skipped.
    const double dSkip =
        double(file.io()->msToTimestamp(iStartMs, iStream) - iFirstDts) * kRate * timeBase.num / timeBase.den;
    // If the first packet starts after the asked time, the skip is negative and clamps to 0.
    const int iSkip = std::max(0, int(std::ceil(dSkip)));
    AudioSamplesBuffer& buffer = reader.samplesBuffer();
    // Enough samples for the skip plus the range: for 1000 ms, 11025 more.
    buffer.waitForSamples(iSkip + (iEndMs - iStartMs) * kRate / 1000);
    Signal signal;
    {
        // The buffer is locked while its bytes are copied, since the decoder may still be
        // appending.
        QMutexLocker locker(&buffer.mutex());
        const auto* pSamples = reinterpret_cast<const int16_t*>(buffer.bytes());
        // min keeps the start inside the buffer when fewer samples than the skip arrived.
        signal.samples.assign(pSamples + std::min(iSkip, buffer.sampleCount()), pSamples + buffer.sampleCount());
    }
    reader.finish();
    file.releaseIO();
    return signal;
}

// Lag (in samples) at which b best matches a.
int bestLag(const Signal& a, const Signal& b, int iMaxLag)
{
    int iBest = 0;
    // Far below any real sum, so the first lag always replaces it.
    double dBest = -1e300;
    const int iLength = int(std::min(a.samples.size(), b.samples.size())) - iMaxLag;
    for (int iLag = -iMaxLag; iLag <= iMaxLag; ++iLag) {
        double dSum = 0.0;
        for (int i = iMaxLag; i < iLength; ++i)
            dSum += double(a.samples[size_t(i)]) * double(b.samples[size_t(i + iLag)]);
        if (dSum > dBest) {
            dBest = dSum;
            iBest = iLag;
        }
    }
    return iBest;
}

// The same media time gives the same sound in every container and codec,
// whether a read starts at the beginning or in the middle of the file.
TEST(PacketsBufferReaderTest, AlignsEveryFormatOnTheSameMediaTime)
{
    const QString sNoise = fixtures::speechLikeWav(6, 11);
    MediaFile wav(sNoise);
    MediaFile aac(fixtures::mp4WithAac(sNoise));
    MediaFile pcmMov(fixtures::movWithPcm(sNoise));
    MediaFile mp3(fixtures::mp3(sNoise));
    // A read from the start and one from the middle of the file.
    for (int iStartMs : {0, 2345}) {
        SCOPED_TRACE(iStartMs);
        const Signal reference = readFromMediaTime(wav, iStartMs, iStartMs + 1000);
        for (MediaFile* pFile : {&aac, &pcmMov, &mp3}) {
            SCOPED_TRACE(pFile->fileInfo().fileName().toStdString());
            const Signal other = readFromMediaTime(*pFile, iStartMs, iStartMs + 1000);
            // The wav read is the reference; each other format must match it within 2 samples
            // (about 0.18 ms at 11025 Hz) in a ±300-sample search.
            EXPECT_NEAR(bestLag(reference, other, 300), 0, 2);
        }
    }
}

TEST(PacketsBufferReaderTest, DecodesEachStreamOfAFileWithTwoConfigurations)
{
    const QString sFile = fixtures::ffmpeg(QStringLiteral("two-tones.mp4"),
                                           {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3",
                                            "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=3",
                                            "-map", "0:a", "-map", "1:a", "-ac:0", "2", "-c:a", "aac"});
    MediaFile file(sFile);
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    // The same reader reads stream 0, then stream 1 with its other rate and channel count, then
    // stream 0 again.
    for (const auto& [iStream, dFrequency] : {std::pair{0, 1000.0}, std::pair{1, 500.0}, std::pair{0, 1000.0}}) {
        SCOPED_TRACE(iStream);
        ReadEnd::Kind eEnd = ReadEnd::ReadError;
        const Signal signal = readRange(reader, file, 500, 2500, &eEnd, iStream);
        EXPECT_EQ(eEnd, ReadEnd::Completed);
        // 2000 ms of range: 22050 samples, within ±2205.
        EXPECT_NEAR(double(signal.samples.size()), 2.0 * kRate, kRate / 5.0);
        EXPECT_NEAR(signal.frequency(kRate), dFrequency, dFrequency / 100.0);
        EXPECT_GT(signal.rms(), 2000.0);
    }
}

TEST(PacketsBufferReaderTest, KeepsChannelZeroWithoutResampling)
{
    // The tone is only in the left channel; the right channel is silent.
    const QString sFile =
        fixtures::ffmpeg(QStringLiteral("left-tone.wav"),
                         {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t)|0:s=48000:d=2", "-c:a", "pcm_s16le"});
    MediaFile file(sFile);
    PacketsBufferReader reader;
    reader.setDecode(true);
    reader.setResample(false);
    ReadEnd::Kind eEnd = ReadEnd::ReadError;
    const Signal signal = readRange(reader, file, 0, 1000, &eEnd);
    EXPECT_EQ(eEnd, ReadEnd::Completed);
    // No resampling, so the samples stay at the source's 48 kHz: about 48000 for one second.
    EXPECT_NEAR(double(signal.samples.size()), 48000.0, 4800.0);
    EXPECT_NEAR(signal.frequency(48000), 1000.0, 10.0);
    EXPECT_NEAR(signal.rms(), 0.5 * 32767 / std::sqrt(2.0), 300.0); // not mixed with the silent channel
}

TEST(PacketsBufferReaderTest, ScalesTheRangeAndRateBySpeedRatio)
{
    MediaFile file(fixtures::sineWav(1000, 4));
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    RecordingObserver observer;
    reader.setReadObserver(&observer);
    ReadEnd::Kind eEnd = ReadEnd::ReadError;
    const Signal faster = readRange(reader, file, 1000, 2000, &eEnd, -1, 1.25);
    // The ratio divides the rate and multiplies the range: 11025 / 1.25 = 8820, and 1000–2000 ms
    // becomes 1250–2500 ms.
    EXPECT_EQ(observer.m_format.iSampleRate, 8820);
    EXPECT_EQ(observer.m_format.iStartMs, 1250);
    EXPECT_EQ(observer.m_format.iEndMs, 2500);
    // The observer receives exactly the samples the reader produced.
    EXPECT_EQ(observer.m_samples, faster.samples);
    // 1.25 s of media at 8820 Hz: about 11025 samples.
    EXPECT_NEAR(double(faster.samples.size()), 1.25 * 8820, 8820 / 10.0);
    const Signal slow = readRange(reader, file, 1000, 2000, &eEnd, -1, 1.001);
    EXPECT_EQ(observer.m_format.iSampleRate, 11014);
    const Signal normal = readRange(reader, file, 1000, 2000, &eEnd, -1, 1.0);
    EXPECT_EQ(observer.m_format.iSampleRate, 11025);
    EXPECT_EQ(observer.m_format.iStartMs, 1000);
    // One readBegins and one readEnded per read.
    EXPECT_EQ(observer.m_begun, 3);
    EXPECT_EQ(observer.m_ends, std::vector<ReadEnd::Kind>(3, ReadEnd::Completed));
    // Measured at each read's own rate, the tone stays at 1000 Hz.
    EXPECT_NEAR(faster.frequency(8820), 1000.0, 10.0);
    EXPECT_NEAR(slow.frequency(11014), 1000.0, 10.0);
    EXPECT_NEAR(normal.frequency(kRate), 1000.0, 10.0);
}

TEST(PacketsBufferReaderTest, RefusesReadsThatCannotBeSetUp)
{
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    MediaFile missing(QStringLiteral("/nonexistent/clip.mov"));
    // A missing file fails setup and leaves no IO held.
    EXPECT_FALSE(reader.setup(&missing, 1.0, 0, 1000, 0));
    EXPECT_EQ(missing.ioUseCount(), 0u);

    MediaFile movie(fixtures::mp4WithAac(fixtures::sineWav(1000, 1)));
    EXPECT_FALSE(reader.setup(&movie, 1.0, 500, 500, 1)); // empty range
    // Stream 0 of this mp4 is the video stream.
    EXPECT_FALSE(reader.setup(&movie, 1.0, 0, 500, 0));   // the video stream
    EXPECT_EQ(movie.ioUseCount(), 0u);
    EXPECT_EQ(reader.finish(), ReadEnd::Completed); // nothing to finish
}

TEST(PacketsBufferReaderTest, ReportsARangeBehindTheEndAsFailure)
{
    MediaFile file(fixtures::sineWav(1000, 2));
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    // Setup succeeds even though the range lies far past the 2-second file.
    ASSERT_TRUE(reader.setup(&file, 1.0, 60000, 61000, 0));
    reader.start();
    reader.samplesBuffer().waitForSamples(1);
    const ReadEnd::Kind eEnd = reader.finish();
    // The seek past the end fails, and that counts as a failure.
    EXPECT_EQ(eEnd, ReadEnd::SeekFailed);
    EXPECT_TRUE(ReadEnd::isFailure(eEnd));

    ReadEnd::Kind eShort = ReadEnd::ReadError;
    // A range that starts inside the file and runs past its end ends with EndOfFile, which is not
    // a failure.
    readRange(reader, file, 1000, 5000, &eShort); // the file ends at 2 s
    EXPECT_EQ(eShort, ReadEnd::EndOfFile);
    EXPECT_FALSE(ReadEnd::isFailure(eShort));
}

TEST(PacketsBufferReaderTest, StopsInTheMiddleOfARead)
{
    MediaFile file(fixtures::sineWav(1000, 60));
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    RecordingObserver observer;
    observer.hold(true); // the decode task waits in the observer: the read cannot finish meanwhile
    reader.setReadObserver(&observer);
    ASSERT_TRUE(reader.setup(&file, 1.0, 0, 60000, 0));
    reader.start();
    // Wait until the decoding thread sits blocked in the observer.
    observer.waitForSamples();
    // stop runs on its own thread because it may wait for the decoding task, which stays blocked
    // until hold is lifted.
    std::thread stopper([&] { reader.stop(); });
    // Gives stop time to be requested before the decoding thread is let go.
    QThread::msleep(20);
    observer.hold(false);
    stopper.join();
    EXPECT_EQ(reader.finish(), ReadEnd::Stopped);
    EXPECT_EQ(observer.m_ends, std::vector<ReadEnd::Kind>{ReadEnd::Stopped});
    // Fewer than 10 s of the 60-second range arrived, so the read really ended early.
    EXPECT_LT(observer.m_samples.size(), size_t(10 * kRate));
    EXPECT_EQ(file.ioUseCount(), 0u);
}

// Many reads of random ranges, each stopped after a random amount of samples,
// must never hang: a watchdog ends the process if they do.
TEST(PacketsBufferReaderTest, ManyStoppedReadsNeverDeadlock)
{
    const QString sTone = fixtures::sineWav(700, 20);
    std::vector<std::unique_ptr<MediaFile>> files;
    for (const QString& sFile : {sTone, fixtures::mp4WithAac(sTone), fixtures::mp3(sTone)})
        files.push_back(std::make_unique<MediaFile>(sFile));
    std::atomic<bool> bDone{false};
    // Polls every 100 ms for up to 1200 rounds, so the rounds have 120 s in total.
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !bDone; ++i)
            QThread::msleep(100);
        if (!bDone) {
            fprintf(stderr, "reads deadlocked\n");
            std::abort();
        }
    });
    PacketsBufferReader reader;
    prepareMonoRead(reader);
    // A fixed seed makes every run do the same rounds.
    std::mt19937 random(20240305);
    for (int iRound = 0; iRound < 60; ++iRound) {
        MediaFile& file = *files[random() % files.size()];
        // Starts within the first 18 s, and the end can fall past the 20-second files, which gives
        // EndOfFile and not a failure.
        const int iStart = int(random() % 18000);
        const int iEnd = iStart + 1 + int(random() % 6000);
        ASSERT_EQ(file.acquireIO(), 1u);
        const int iStream = file.io()->mainStreams().second->index;
        ASSERT_TRUE(reader.setup(&file, 1.0, iStart, iEnd, iStream));
        const bool bFirstPacket = random() % 2 == 0;
        // In half the rounds a consumer takes the first packet before releasing.
        const int iConsumer = bFirstPacket ? reader.registerConsumer() : -1;
        reader.start();
        if (bFirstPacket) {
            reader.takePacket(iConsumer);
            reader.releaseConsumer(iConsumer);
        }
        // Each round ends one of three ways: finish at once, wait for up to 19999 samples first,
        // or stop first.
        switch (random() % 3) {
        case 0:
            break; // finish at once
        case 1:
            reader.samplesBuffer().waitForSamples(int(random() % 20000));
            break;
        default:
            reader.stop();
            break;
        }
        const ReadEnd::Kind eEnd = reader.finish();
        EXPECT_FALSE(ReadEnd::isFailure(eEnd)) << "round " << iRound;
        // Gives back the IO acquired at the start of the round.
        file.releaseIO();
        EXPECT_EQ(file.ioUseCount(), 0u);
    }
    bDone = true;
    watchdog.join();
}
