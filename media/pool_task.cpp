#include "media/pool_task.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <random>

namespace {

std::atomic<int> g_iMaxDelayUs{0};
QMutex g_delayMutex;
std::mt19937 g_delayRandom;

// The pause of one task; 0 while delays are off.
unsigned long nextDelayUs()
{
    const int iMax = g_iMaxDelayUs.load();
    if (iMax <= 0)
        return 0;
    QMutexLocker locker(&g_delayMutex);
    return static_cast<unsigned long>(g_delayRandom() % static_cast<uint32_t>(iMax + 1));
}

} // namespace

void startPoolTask(std::function<void()> task, int iPriority)
{
    // Drawn at the start, in the order of the starts, so one seed gives one set of pauses.
    const unsigned long uDelayUs = nextDelayUs();
    if (uDelayUs == 0) {
        QThreadPool::globalInstance()->start(std::move(task), iPriority);
        return;
    }
    QThreadPool::globalInstance()->start(
        [uDelayUs, task = std::move(task)] {
            QThread::usleep(uDelayUs);
            task();
        },
        iPriority);
}

void setPoolTaskDelays(uint32_t uSeed, int iMaxMicroseconds)
{
    QMutexLocker locker(&g_delayMutex);
    g_delayRandom.seed(uSeed);
    g_iMaxDelayUs.store(iMaxMicroseconds);
}
