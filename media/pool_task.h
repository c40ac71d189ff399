#pragma once

#include <cstdint>
#include <functional>

// Starts a task of the media reads or the comparisons on the global thread
// pool at the given priority (TaskPriority).
void startPoolTask(std::function<void()> task, int iPriority);

// Tests only: every task started by startPoolTask first sleeps a random time
// of up to iMaxMicroseconds, drawn from a generator seeded with uSeed, so that
// the tasks end in another order than they were started. 0 turns it off; the
// program never turns it on.
void setPoolTaskDelays(uint32_t uSeed, int iMaxMicroseconds);
