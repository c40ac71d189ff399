#pragma once

#include <stdint.h>

// The audio of every fake RED clip, one 32-bit sample per frame and channel:
// noise from a hash of the frame index, so any shift or mixed-up channel
// shows. Shared by the fake runtime and the tests that check its output.
static inline int32_t fakeRedSample(uint64_t uFrame, uint32_t uChannel)
{
    uint64_t x = uFrame * 0x9E3779B97F4A7C15ull + (uint64_t)(uChannel + 1) * 0xD1B54A32D192ED03ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // A quarter of full scale: mixing channels never clips.
    return (int32_t)(uint32_t)(x >> 32) / 4;
}
