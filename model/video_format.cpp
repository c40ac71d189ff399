/*
 * Keeps one shared record for each distinct VideoFormat value in a pool that lives for the whole
 * process and is guarded by a mutex. Callers can then compare formats by pointer.
 */
#include "video_format.h"

#include <deque>
#include <memory>
#include <mutex>

namespace {

// Records are added and never removed, so a handed-out pointer stays valid.
struct VideoFormatPool {
    std::mutex mutex;
    std::deque<std::unique_ptr<VideoFormat>> records;
};

VideoFormatPool& videoFormatPool()
{
    static VideoFormatPool pool;
    return pool;
}

} // namespace

const VideoFormat* internVideoFormat(const VideoFormat& format)
{
    VideoFormatPool& pool = videoFormatPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // Linear scan under the lock, so each lookup costs time in proportion to the number of
    // distinct formats seen so far.
    for (const auto& record : pool.records) {
        if (*record == format)
            return record.get();
    }
    pool.records.push_back(std::make_unique<VideoFormat>(format));
    return pool.records.back().get();
}
