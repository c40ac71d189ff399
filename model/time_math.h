#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Model times are signed 32-bit milliseconds; this value means "no limit"
// (a clip's unknown full duration, a sequence's latest end).
constexpr int32_t kNoTimeLimit = std::numeric_limits<int32_t>::max();

inline int32_t clampToInt32(int64_t iValue)
{
    if (iValue > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (iValue < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(iValue);
}

// NaN counts as 0.
inline int32_t clampToInt32(double dValue)
{
    if (std::isnan(dValue))
        return 0;
    if (dValue >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (dValue <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(dValue);
}

// Sums of times (a start plus a duration) can pass 32 bits near the limit.
inline int32_t addClamped(int32_t iA, int32_t iB)
{
    return clampToInt32(static_cast<int64_t>(iA) + iB);
}
