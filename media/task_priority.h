#pragma once

// Priorities of the tasks on the global thread pool (QThreadPool::start):
// the tasks that feed a media read come before comparisons, so a read is
// never starved by a queue of comparison tasks.
namespace TaskPriority {
enum : int {
    Comparison = 0,
    ClipPicture = 5, // timeline clip pictures: shown now, cheap
    MediaRead = 10, // packet reader and decode tasks
};
} // namespace TaskPriority
