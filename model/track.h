#pragma once

#include "model/basic_track.h"
#include "model/channel_system.h"
#include "model/clip.h"

#include <cstdint>

class Sequence;
class SequenceSettings;

namespace TrackKind {
enum : uint32_t { Common = 0, Video = 1, Audio = 2 };
} // namespace TrackKind

// A track of the imported editing model.
class Track : public BasicTrackT<Sequence, Track, Clip, SequenceSettings> {
public:
    explicit Track(uint32_t uKind = TrackKind::Common) : BasicTrackT(uKind) {}
};

class VideoTrack : public Track {
public:
    VideoTrack() : Track(TrackKind::Video) {}
};

// Whether AudioTrack::updateChannelSystem may narrow the track's channels.
enum class TrackChannels {
    FollowWidestClip, // the widest clip's system, even with fewer channels than now
    KeepLarger,       // a clip with fewer channels than the track has is not taken
};

class AudioTrack : public Track {
public:
    // Mono: one channel.
    ChannelSystem channelSystem;

    AudioTrack();

    // Takes the channel system of the clip with the most channels (the first
    // such clip in clip order, each refreshed with ChannelRefresh::WhenUnset).
    void updateChannelSystem(TrackChannels eUpdate);
};
