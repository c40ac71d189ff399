/*
 * Implements the samples buffer shared by one decode task and its readers. A reader holds m_mutex
 * and waits on m_dataReady after storing the byte count it needs in m_wantedBytes. The decode task
 * writes into appendSpace() memory, publishes it with commit(), and takes the lock only to swap in
 * grown memory or to wake readers once the size reaches the smallest count wanted. endDecoding()
 * wakes every waiter.
 */
#include "media/audio_samples_buffer.h"

#include <algorithm>
#include <cstring>

bool AudioSamplesBuffer::isDecoding() const
{
    QMutexLocker locker(&m_mutex);
    return m_decoding;
}

void AudioSamplesBuffer::waitUntil(size_t uBytes)
{
    // Keeps the smallest request among waiters, so commit() wakes at the earliest size any of them
    // needs; the size is checked only after this store, so a commit in between is not missed.
    m_wantedBytes.store(std::min(m_wantedBytes.load(), uBytes));
    if (m_size.load() < uBytes)
        m_dataReady.wait(&m_mutex);
}

void AudioSamplesBuffer::waitForData()
{
    QMutexLocker locker(&m_mutex);
    if (m_decoding)
        waitUntil(m_size.load() + 1);
}

int AudioSamplesBuffer::waitForSamples(int iCount)
{
    QMutexLocker locker(&m_mutex);
    // Converts samples to bytes, e.g. 100 samples of 2 bytes wait for 200 bytes; a negative count
    // waits for nothing.
    const size_t uWanted = size_t(std::max(iCount, 0)) * size_t(std::max(m_bytesPerSample, 0));
    // Loops because a wake may come from another waiter's smaller target or be spurious.
    while (m_decoding && m_size.load() < uWanted)
        waitUntil(uWanted);
    return sampleCount();
}

ReadEnd::Kind AudioSamplesBuffer::readEnd() const
{
    QMutexLocker locker(&m_mutex);
    return m_readEnd;
}

void AudioSamplesBuffer::beginDecoding(int iBytesPerSample, int iSampleRate, size_t uExpectedBytes)
{
    QMutexLocker locker(&m_mutex);
    m_size.store(0);
    m_bytesPerSample = iBytesPerSample;
    m_sampleRate = iSampleRate;
    m_decoding = true;
    m_readEnd = ReadEnd::Completed;
    m_wantedBytes.store(kNobodyWaits);
    if (uExpectedBytes > m_capacity) {
        m_data.reset(new uint8_t[uExpectedBytes]);
        m_capacity = uExpectedBytes;
    }
}

uint8_t* AudioSamplesBuffer::appendSpace(size_t uBytes)
{
    // Only the decode task changes the size or the memory, so it may read them unlocked.
    const size_t uSize = m_size.load(std::memory_order_relaxed);
    if (uSize + uBytes > m_capacity) {
        // Grows by at least half: size 900, capacity 1000, 200 more gives max(1100, 1500) = 1500
        // bytes.
        const size_t uCapacity = std::max(uSize + uBytes, m_capacity + m_capacity / 2);
        std::unique_ptr<uint8_t[]> data(new uint8_t[uCapacity]);
        // The swap is locked so that a reader holding the mutex never reads freed memory.
        QMutexLocker locker(&m_mutex);
        if (uSize > 0)
            std::memcpy(data.get(), m_data.get(), uSize);
        m_data = std::move(data);
        m_capacity = uCapacity;
    }
    return m_data.get() + uSize;
}

void AudioSamplesBuffer::commit(size_t uBytes)
{
    if (uBytes == 0)
        return;
    const size_t uSize = m_size.load(std::memory_order_relaxed) + uBytes;
    m_size.store(uSize);
    // Below every waiter's target, commit() takes no lock.
    if (uSize < m_wantedBytes.load())
        return;
    QMutexLocker locker(&m_mutex);
    m_wantedBytes.store(kNobodyWaits); // the readers it wakes state again what they wait for
    m_dataReady.wakeAll();
}

void AudioSamplesBuffer::endDecoding(ReadEnd::Kind eEnd)
{
    QMutexLocker locker(&m_mutex);
    m_decoding = false;
    m_readEnd = eEnd;
    m_dataReady.wakeAll();
    m_decodeEnded.wakeAll();
}

void AudioSamplesBuffer::waitDecodeEnded()
{
    QMutexLocker locker(&m_mutex);
    while (m_decoding)
        m_decodeEnded.wait(&m_mutex);
}

void AudioSamplesBuffer::clear()
{
    QMutexLocker locker(&m_mutex);
    m_size.store(0);
}
