#pragma once

#include "media/av_holders.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <memory>

// The packet slots between the one reader task and its consumers.
// The reader fills a slot only after taking a `free` permit and announces it
// with a `filled` permit; each consumer follows the ring at its own position.
// The first consumer to reach a position takes its `filled` permit, the others
// wait until that is done; a slot goes back to the reader when every consumer
// has passed it (or left).
class PacketRing {
public:
    // Deep enough that the reader and the decode task wake each other once per
    // half ring, not per packet: a wake-up can cost more than decoding a packet.
    static constexpr int kSlotCount = 32;
    static constexpr int kDefaultWaitMs = 30 * 60 * 1000;

    PacketRing();
    PacketRing(const PacketRing&) = delete;
    PacketRing& operator=(const PacketRing&) = delete;

    // --- one read
    // Fresh permits and counters; the reader counts as running from here.
    void begin();
    // Asks the reader to end and waits until it has; then waits until every consumer has left.
    void stop();
    bool stopRequested() const;
    int writeCount() const;

    // --- the reader
    // Waits for a slot to fill; false when the read is being stopped.
    bool acquireFreeSlot();
    // The slot the reader fills next (its old packet still in it).
    AVPacket* writeSlot() { return m_slots[size_t(m_writeCount % kSlotCount)].get(); }
    // The packet in writeSlot() is ready for the consumers.
    void publish();
    // The reader is done: consumers waiting for more packets leave.
    void endWriting();

    // --- consumers
    // A new consumer at position -1; ids count up over the life of the ring.
    int registerConsumer();
    // The consumer's next packet, valid until its next take or its release;
    // null when the read has ended or the wait for the reader timed out.
    AVPacket* take(int iConsumer);
    void releaseConsumer(int iConsumer);
    int consumerCount() const;
    bool timedOut() const;
    void setWaitTimeoutMs(int iMs) { m_waitTimeoutMs = iMs; }

    // Free slots the reader may fill now (for diagnostics and tests).
    int freeSlots() const;

private:
    struct Consumer {
        int position = -1; // last position taken
        int passed = -1;   // last position it is done with
    };
    // The slots every consumer is done with, counted as handed back; the caller
    // releases that many `free` permits. Under m_mutex.
    int takePassedSlots();

    std::array<av::PacketPtr, kSlotCount> m_slots;
    std::unique_ptr<QSemaphore> m_filled;
    std::unique_ptr<QSemaphore> m_free;

    mutable QMutex m_mutex; // positions, counts and flags below
    QWaitCondition m_acquireDone;
    QWaitCondition m_consumersGone;
    QWaitCondition m_readerFinished;
    QHash<int, Consumer> m_consumers;
    int m_consumerCounter = -1;
    int m_writeCount = 0;
    int m_acquired = 0; // positions whose `filled` permit has been taken
    bool m_acquiring = false;
    int m_returned = -1; // highest position handed back to the reader
    bool m_running = false;
    std::atomic<bool> m_stop{false}; // written under m_mutex, polled by the reader without it
    bool m_timedOut = false;
    int m_waitTimeoutMs = kDefaultWaitMs;
};
