#pragma once

#include "timeline/clip_picture.h"

#include <QRunnable>

#include <condition_variable>
#include <functional>
#include <mutex>

// One rendering of a clip picture on the global thread pool. Its owner keeps
// it (no auto-deletion): it takes a queued task back with tryTake or waits
// for a running one before it drops it.
class ClipPictureTask : public QRunnable {
public:
    using StoreFn = std::function<void(QImage&& picture)>;

    ClipPictureTask(ClipPictureSnapshot snapshot, const std::atomic<bool>& bCancel, StoreFn store);

    QSize size() const { return m_snapshot.size; }
    void run() override;
    // Returns once run() has ended; only for a task that was started and not taken back.
    void waitDone();

private:
    ClipPictureSnapshot m_snapshot;
    const std::atomic<bool>& m_bCancel;
    StoreFn m_store;
    // Standard primitives, so that thread checkers see the hand-over.
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_bDone = false;
};
