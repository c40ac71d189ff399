#pragma once

#include "media/read_end.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The decoded samples of the running read, growing while the decode task
// appends. Readers take mutex() while they look at the bytes; the decode task
// writes new samples past the end without the lock and publishes them with
// commit(), so readers only ever see finished samples. A commit takes the lock
// only to wake a reader that waits for what it brings, so a reader copying a
// frame never holds the decode task up.
class AudioSamplesBuffer {
public:
    AudioSamplesBuffer() = default;
    AudioSamplesBuffer(const AudioSamplesBuffer&) = delete;
    AudioSamplesBuffer& operator=(const AudioSamplesBuffer&) = delete;

    QMutex& mutex() const { return m_mutex; }
    // Under mutex(): the bytes so far (interleaved samples of bytesPerSample() bytes).
    const uint8_t* bytes() const { return m_data.get(); }
    int byteCount() const { return int(m_size.load()); }
    int sampleCount() const { return m_bytesPerSample > 0 ? int(m_size.load() / size_t(m_bytesPerSample)) : 0; }
    bool decodingLocked() const { return m_decoding; }

    // Fixed for one read.
    int bytesPerSample() const { return m_bytesPerSample; }
    int sampleRate() const { return m_sampleRate; }

    bool isDecoding() const;
    // While decoding, waits once for the next samples or the end of decoding.
    void waitForData();
    // Waits until at least iCount samples are there or decoding has ended;
    // returns the samples there.
    int waitForSamples(int iCount);
    // How the last read ended; valid once decoding has ended.
    ReadEnd::Kind readEnd() const;

    // --- the decode task
    // Empties the buffer for a read of that format, with room for uExpectedBytes; decoding starts.
    void beginDecoding(int iBytesPerSample, int iSampleRate, size_t uExpectedBytes);
    // Room for iBytes more past the end; the memory is the caller's until commit().
    uint8_t* appendSpace(size_t uBytes);
    // Publishes uBytes written into the last appendSpace() and wakes the waiting readers.
    void commit(size_t uBytes);
    void endDecoding(ReadEnd::Kind eEnd);
    // Waits until decoding has ended.
    void waitDecodeEnded();
    // Drops the samples (size 0); the memory stays for the next read.
    void clear();

private:
    mutable QMutex m_mutex;
    QWaitCondition m_dataReady;
    QWaitCondition m_decodeEnded;
    std::unique_ptr<uint8_t[]> m_data;
    // Written by the decode task only; a reader sees the bytes below it finished.
    std::atomic<size_t> m_size{0};
    size_t m_capacity = 0;
    int m_bytesPerSample = 0;
    int m_sampleRate = 0;
    bool m_decoding = false;
    ReadEnd::Kind m_readEnd = ReadEnd::Completed;
    // The fewest bytes a waiting reader waits for; kNobodyWaits when none waits.
    // Waiters store it before they look at m_size and commit() stores m_size
    // before it looks here (both sequentially consistent), so no wake-up is lost.
    static constexpr size_t kNobodyWaits = SIZE_MAX;
    std::atomic<size_t> m_wantedBytes{kNobodyWaits};

    // Under m_mutex: one wait, ended by the commit that reaches uBytes, the end of decoding or a spurious wake.
    void waitUntil(size_t uBytes);
};
