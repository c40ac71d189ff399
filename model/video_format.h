#pragma once

#include <cstdint>

namespace FieldDominance {
enum : int32_t { Unknown = 0, None = 1, UpperFirst = 2, LowerFirst = 3 };
} // namespace FieldDominance

// A video format. Shared records come from a pool (internVideoFormat for XML,
// the media reader's own pool for probed media): equal formats are one record,
// so holders compare pointers and never change or delete a pooled record.
struct VideoFormat {
    uint16_t width = 0;
    uint16_t height = 0;
    double frameRate = 0.0;
    int32_t fieldDominance = FieldDominance::Unknown;
    float pixelAspect = 0.0f;

    bool operator==(const VideoFormat& other) const
    {
        return width == other.width && height == other.height && frameRate == other.frameRate &&
               fieldDominance == other.fieldDominance && pixelAspect == other.pixelAspect;
    }
    bool operator!=(const VideoFormat& other) const { return !(*this == other); }
};

// The one shared record equal to format (all fields compared exactly); a copy
// is added to the pool when none is equal. Thread-safe; records live until exit.
const VideoFormat* internVideoFormat(const VideoFormat& format);
