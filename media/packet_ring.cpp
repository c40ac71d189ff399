#include "media/packet_ring.h"

#include <algorithm>
#include <climits>

namespace {
constexpr int kReturnBatch = PacketRing::kSlotCount / 2;
} // namespace

PacketRing::PacketRing()
{
    for (av::PacketPtr& slot : m_slots)
        slot.reset(av_packet_alloc());
}

void PacketRing::begin()
{
    QMutexLocker locker(&m_mutex);
    m_filled = std::make_unique<QSemaphore>(0);
    m_free = std::make_unique<QSemaphore>(kSlotCount);
    m_writeCount = 0;
    m_acquired = 0;
    m_acquiring = false;
    m_returned = -1;
    m_running = true;
    m_stop = false;
    m_timedOut = false;
    for (Consumer& consumer : m_consumers)
        consumer = Consumer();
}

void PacketRing::stop()
{
    QMutexLocker locker(&m_mutex);
    if (m_running) {
        m_stop = true;
        m_free->release(); // a reader waiting for a slot wakes and sees the stop
        while (m_running)
            m_readerFinished.wait(&m_mutex);
    }
    m_stop = true;
    while (!m_consumers.isEmpty())
        m_consumersGone.wait(&m_mutex);
    m_filled.reset();
    m_free.reset();
}

bool PacketRing::stopRequested() const
{
    return m_stop.load();
}

int PacketRing::writeCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_writeCount;
}

bool PacketRing::acquireFreeSlot()
{
    m_free->acquire();
    return !stopRequested();
}

void PacketRing::publish()
{
    {
        QMutexLocker locker(&m_mutex);
        ++m_writeCount;
    }
    m_filled->release();
}

void PacketRing::endWriting()
{
    QMutexLocker locker(&m_mutex);
    m_running = false;
    m_readerFinished.wakeAll();
    // The first consumer waiting at the end position takes this permit, finds
    // nothing written there and leaves; the others at that position follow it.
    // Under the lock: once the reader counts as finished, stop() may delete the
    // semaphore, and the next begin() may put a new one in its place.
    m_filled->release();
}

int PacketRing::registerConsumer()
{
    QMutexLocker locker(&m_mutex);
    m_consumers.insert(++m_consumerCounter, Consumer());
    return m_consumerCounter;
}

AVPacket* PacketRing::take(int iConsumer)
{
    QMutexLocker locker(&m_mutex);
    auto found = m_consumers.find(iConsumer);
    if (found == m_consumers.end())
        return nullptr;
    const int iNext = found->position + 1;
    if (found->passed < found->position) {
        found->passed = found->position;
        if (const int iSlots = takePassedSlots()) {
            // Handed back outside the lock: the reader it wakes takes the lock at once.
            locker.unlock();
            m_free->release(iSlots);
            locker.relock();
        }
    }
    while (iNext >= m_acquired && !m_timedOut) {
        if (m_acquiring) {
            m_acquireDone.wait(&m_mutex);
            continue;
        }
        m_acquiring = true;
        QSemaphore* pFilled = m_filled.get();
        locker.unlock();
        const bool bTaken = pFilled->tryAcquire(1, m_waitTimeoutMs);
        locker.relock();
        m_acquiring = false;
        if (bTaken)
            ++m_acquired;
        else
            m_timedOut = true;
        m_acquireDone.wakeAll();
    }
    if (iNext >= m_acquired || iNext >= m_writeCount)
        return nullptr;
    found = m_consumers.find(iConsumer); // the table may have grown meanwhile
    found->position = iNext;
    return m_slots[size_t(iNext % kSlotCount)].get();
}

void PacketRing::releaseConsumer(int iConsumer)
{
    QMutexLocker locker(&m_mutex);
    if (!m_consumers.remove(iConsumer))
        return;
    if (m_consumers.isEmpty()) {
        const int iLast = m_writeCount - 1;
        if (m_free && iLast > m_returned)
            m_free->release(iLast - m_returned);
        m_returned = std::max(m_returned, iLast);
        m_consumersGone.wakeAll();
        return;
    }
    if (const int iSlots = takePassedSlots())
        m_free->release(iSlots); // under the lock: stop() deletes the semaphore once the last consumer has left
}

int PacketRing::takePassedSlots()
{
    int iPassed = INT_MAX;
    for (const Consumer& consumer : qAsConst(m_consumers))
        iPassed = std::min(iPassed, consumer.passed);
    // Slots go back half a ring at a time: the reader then fills that many per
    // wake-up while the consumers still have the other half to work on. It
    // cannot starve: it only waits when every slot is out, and a consumer only
    // waits once it has passed every slot written.
    if (iPassed == INT_MAX || iPassed - m_returned < kReturnBatch || !m_free)
        return 0;
    const int iSlots = iPassed - m_returned;
    m_returned = iPassed;
    return iSlots;
}

int PacketRing::consumerCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_consumers.size();
}

bool PacketRing::timedOut() const
{
    QMutexLocker locker(&m_mutex);
    return m_timedOut;
}

int PacketRing::freeSlots() const
{
    QMutexLocker locker(&m_mutex);
    return m_free ? m_free->available() : 0;
}
