#pragma once

#include "model/channel_system.h"
#include "model/media_info.h"
#include "model/time_math.h"
#include "model/video_format.h"

#include <QString>

#include <cstdint>

// Name, formats, stored length and limits of a sequence.
class BasicSequenceSettings {
public:
    QString name = QStringLiteral("Sequence");
    const VideoFormat* videoFormat = nullptr; // pooled; null without a video format
    uint8_t hasAudio = 0;
    ChannelSystem channelSystem;
    uint8_t audioBits = 0;
    int32_t audioRate = 0;
    QString renderFormat;
    QString renderColorSpace;
    // Stored length in ms; a sequence is as long as the larger of this and
    // its latest clip end.
    int32_t duration = kDefaultDuration;
    int32_t maxEnd = kNoTimeLimit; // the latest time a clip end may reach
    AVTimecode startTimecode = defaultTimecode();

    static constexpr int32_t kDefaultDuration = 60000;

    BasicSequenceSettings() = default;
    BasicSequenceSettings(const BasicSequenceSettings&) = default;
    BasicSequenceSettings& operator=(const BasicSequenceSettings&) = default;
    virtual ~BasicSequenceSettings() = default;

    // Name "Sequence", duration 60000, no end limit; nothing else.
    virtual void reset();

    // The sequence's frame rate; 0 without a video format.
    double frameRate() const { return videoFormat ? videoFormat->frameRate : 0.0; }
};

// Settings of an imported sequence. They start, and reset, with the stored length 0:
// an imported sequence, and the export made from it, is as long as its clips.
class SequenceSettings : public BasicSequenceSettings {
public:
    SequenceSettings() { SequenceSettings::reset(); }
    void reset() override;
};
