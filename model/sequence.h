#pragma once

#include "model/basic_sequence.h"
#include "model/clip.h"
#include "model/sequence_settings.h"
#include "model/track.h"

// A sequence of the imported editing model (or the export target built from
// a synchronization result).
class Sequence : public BasicSequenceT<Sequence, Track, Clip, SequenceSettings> {
public:
    // The imported sequence this one stands for: itself for an imported one,
    // the source of an exported result.
    Sequence* origin = this;

    // Copies the given settings; without any, the settings are reset, which
    // leaves the stored length 0.
    explicit Sequence(const SequenceSettings* pSettings = nullptr);

    Sequence* sourceKey() const { return origin; }

    // The repairs of a freshly imported sequence, in their order: every audio
    // track takes its clips' widest channel system, then the three fixes.
    void repairAfterImport();

    // Merges runs of mono audio tracks that carry the channels of one
    // multi-channel recording into one track.
    void fixBrokenNativeMonoAudioTracks();
    // Links clips that are the same piece of the same recording on different
    // tracks.
    void fixBrokenNativeLinks();
    // Splits a multi-channel layout given to each of several linked audio
    // clips into consecutive mono channels.
    void fixChannelSystems();

private:
    bool monoTracksMatch(AudioTrack* pFirst, AudioTrack* pOther) const;
    void mergeMonoTracks(uint32_t uFirst, uint32_t uCount);
    double clipFrameRate(const Clip* pClip) const;
};
