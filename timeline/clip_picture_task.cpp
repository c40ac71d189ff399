#include "timeline/clip_picture_task.h"

ClipPictureTask::ClipPictureTask(ClipPictureSnapshot snapshot, const std::atomic<bool>& bCancel, StoreFn store)
    : m_snapshot(std::move(snapshot)), m_bCancel(bCancel), m_store(std::move(store))
{
    setAutoDelete(false);
}

void ClipPictureTask::run()
{
    QImage picture = renderPicture(m_snapshot, m_bCancel);
    if (!picture.isNull() && !m_bCancel.load())
        m_store(std::move(picture));
    // The last touch of this object: the owner may delete it from here on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
    m_doneChanged.notify_all();
}

void ClipPictureTask::waitDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneChanged.wait(lock, [this] { return m_bDone; });
}
