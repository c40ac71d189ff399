#include "media/packet_ring.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// A reader that puts iCount packets with dts 0, 1, 2... into the ring.
std::thread startWriter(PacketRing& ring, int iCount)
{
    return std::thread([&ring, iCount] {
        for (int i = 0; i < iCount; ++i) {
            if (!ring.acquireFreeSlot())
                break;
            AVPacket* pSlot = ring.writeSlot();
            av_packet_unref(pSlot);
            pSlot->dts = i;
            pSlot->stream_index = 0;
            ring.publish();
        }
        ring.endWriting();
    });
}

// Takes every packet; checks the order and that the reader is never more than
// the ring's slots ahead. Returns the dts values seen.
std::vector<int64_t> consumeAll(PacketRing& ring, int iConsumer, unsigned uSeed)
{
    std::mt19937 random(uSeed);
    std::vector<int64_t> seen;
    while (const AVPacket* pPacket = ring.take(iConsumer)) {
        const int iPosition = int(seen.size());
        EXPECT_LE(ring.writeCount(), iPosition + PacketRing::kSlotCount);
        seen.push_back(pPacket->dts);
        if (random() % 3 == 0)
            QThread::usleep(random() % 300);
    }
    ring.releaseConsumer(iConsumer);
    return seen;
}

std::vector<int64_t> sequence(int iCount)
{
    std::vector<int64_t> values;
    for (int i = 0; i < iCount; ++i)
        values.push_back(i);
    return values;
}

} // namespace

TEST(PacketRingTest, OneConsumerSeesEveryPacketInOrder)
{
    PacketRing ring;
    const int iConsumer = ring.registerConsumer();
    ring.begin();
    std::thread writer = startWriter(ring, 10);
    EXPECT_EQ(consumeAll(ring, iConsumer, 1), sequence(10));
    writer.join();
    ring.stop();
    EXPECT_EQ(ring.writeCount(), 10);
    EXPECT_EQ(ring.consumerCount(), 0);
    EXPECT_FALSE(ring.timedOut());
}

TEST(PacketRingTest, ConsumersAtTheirOwnPaceEachSeeEveryPacket)
{
    PacketRing ring;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(ring.registerConsumer());
    ring.begin();
    std::vector<std::vector<int64_t>> seen(ids.size());
    std::vector<std::thread> consumers;
    for (size_t i = 0; i < ids.size(); ++i)
        consumers.emplace_back([&, i] { seen[i] = consumeAll(ring, ids[i], unsigned(i) + 7); });
    std::thread writer = startWriter(ring, 200);
    for (std::thread& consumer : consumers)
        consumer.join();
    writer.join();
    ring.stop();
    for (const auto& values : seen)
        EXPECT_EQ(values, sequence(200));
}

TEST(PacketRingTest, AConsumerLeavingEarlyHandsItsSlotsBack)
{
    PacketRing ring;
    const int iDecoder = ring.registerConsumer();
    const int iFirstOnly = ring.registerConsumer();
    ring.begin();
    std::thread writer = startWriter(ring, 50);
    const AVPacket* pFirst = ring.take(iFirstOnly);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->dts, 0);
    ring.releaseConsumer(iFirstOnly);
    EXPECT_EQ(consumeAll(ring, iDecoder, 3), sequence(50));
    writer.join();
    ring.stop();
    // Consumer ids keep counting over reads.
    EXPECT_EQ(ring.registerConsumer(), 2);
}

TEST(PacketRingTest, AWaitWithoutPacketsTimesOut)
{
    PacketRing ring;
    ring.setWaitTimeoutMs(50);
    const int iFirst = ring.registerConsumer();
    const int iSecond = ring.registerConsumer();
    ring.begin();
    std::atomic<bool> bSecondLeft{false};
    std::thread second([&] {
        EXPECT_EQ(ring.take(iSecond), nullptr);
        bSecondLeft = true;
        ring.releaseConsumer(iSecond);
    });
    EXPECT_EQ(ring.take(iFirst), nullptr);
    EXPECT_TRUE(ring.timedOut());
    ring.releaseConsumer(iFirst);
    second.join();
    EXPECT_TRUE(bSecondLeft);
    ring.endWriting();
    ring.stop();
}

TEST(PacketRingTest, StopWakesAReaderWaitingForASlot)
{
    PacketRing ring;
    ring.registerConsumer(); // never takes: the ring fills up
    const int iLate = ring.registerConsumer();
    ring.begin();
    std::thread writer = startWriter(ring, 1000);
    while (ring.writeCount() < PacketRing::kSlotCount)
        QThread::msleep(1);
    std::thread stopper([&] { ring.stop(); });
    // stop() waits for the consumers: once it has asked the reader to end, the idle one leaves.
    while (!ring.stopRequested())
        QThread::msleep(1);
    ring.releaseConsumer(0);
    ring.releaseConsumer(iLate);
    stopper.join();
    writer.join();
    EXPECT_LE(ring.writeCount(), PacketRing::kSlotCount + 1);
}

// A read stopped the moment its reader reports its end: the reader's last
// signal must not reach the semaphores stop() deletes. The reader runs at idle
// priority on the test's CPU, so the woken stopper overtakes it right there.
TEST(PacketRingTest, StopRightAfterTheReaderEndsLeavesItNothingDeleted)
{
    cpu_set_t oldCpus;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(oldCpus), &oldCpus), 0);
    cpu_set_t oneCpu;
    CPU_ZERO(&oneCpu);
    CPU_SET(sched_getcpu(), &oneCpu);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(oneCpu), &oneCpu), 0);
    PacketRing ring;
    for (int iRound = 0; iRound < 100; ++iRound) {
        ring.begin();
        std::thread reader([&ring] {
            const sched_param idle{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
            ring.endWriting();
        });
        ring.stop(); // no consumers: returns once the reader has reported its end
        reader.join();
    }
    pthread_setaffinity_np(pthread_self(), sizeof(oldCpus), &oldCpus);
}
