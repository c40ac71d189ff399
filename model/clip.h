#pragma once

#include "model/basic_clip.h"
#include "model/channel_system.h"

#include <QString>

#include <cstdint>
#include <vector>

class Sequence;
class Track;
class SequenceSettings;

namespace ClipType {
enum : int32_t { Plain = 0, Video = 1, Audio = 2 };
} // namespace ClipType

// A clip of the imported editing model. Linked clips (the video and audio
// parts of one recording) keep each other alive as a group: a clip whose
// last reference goes stays while a clip of its link group is still
// referenced, and the group dies with its last referenced clip.
// When Clip::updateChannelSystem takes the channel system of the media.
enum class ChannelRefresh : uint8_t {
    Never = 0,
    WhenUnset = 1, // only while it was never set and the media file has been read
    Always = 2,
};

class Clip : public BasicClipT<Sequence, Track, Clip, SequenceSettings> {
public:
    int32_t type = ClipType::Plain;
    QString label;                  // colour label of an exported result
    Clip* master = this;            // the clip a copy was made from (itself for an original)
    std::vector<Clip*> linkedClips; // not owned; at most 65535
    uint8_t written = 0;            // scratch flag of the FCPXML writer
    // The audio channels the clip carries (used by audio clips): for each
    // channel of its track, the source channel of the media.
    ChannelSystem channelSystem;

    Clip() = default;
    // A new clip on no track with the source's media, timing, type, label,
    // master and channels; links are never copied.
    Clip(const Clip& other);
    ~Clip() override;

    // Type 1 makes a VideoClip, type 2 an AudioClip, anything else a plain
    // clip of type 0. Null when memory runs out.
    static Clip* create(int32_t iType);

    void release() override;

    void linkWith(Clip* pOther);
    bool isLinkedTo(const Clip* pOther) const;
    Clip* linkedClipOfType(int32_t iType) const;
    // Breaks every link; partners only the links kept alive die. Returns the
    // count afterwards (0 when the clip was deleted).
    int32_t unlinkAll();

    void setLabel(const QString& sLabel) { label = sLabel; }

    // Refreshes the channel system from the media as eRefresh says and returns it.
    ChannelSystem& updateChannelSystem(ChannelRefresh eRefresh);

private:
    // Deletes the clip's link group when no clip of it is referenced.
    static void collectGroup(Clip* pStart);
};

class VideoClip : public Clip {
public:
    VideoClip() { type = ClipType::Video; }
    // A copy of any clip (its type stays the source's).
    explicit VideoClip(const Clip& other) : Clip(other) {}
};

class AudioClip : public Clip {
public:
    AudioClip();
    // A copy of any clip, with its channel system (its type stays the source's).
    explicit AudioClip(const Clip& other) : Clip(other) {}
};
