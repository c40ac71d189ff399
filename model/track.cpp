#include "model/track.h"

#include "model/sequence.h"

AudioTrack::AudioTrack() : Track(TrackKind::Audio)
{
    channelSystem.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
}

void AudioTrack::updateChannelSystem(TrackChannels eUpdate)
{
    const ChannelSystem* pWidest = nullptr;
    for (Clip* pClip : clips()) {
        const ChannelSystem& clipChannels = pClip->updateChannelSystem(ChannelRefresh::WhenUnset);
        if (!pWidest || clipChannels.channelCount() > pWidest->channelCount())
            pWidest = &clipChannels;
    }
    // Clips that state no channels tell nothing: the track keeps its own rather than
    // being left with none, which nothing could be written or heard on.
    if (!pWidest || pWidest->channelCount() == 0)
        return;
    if (eUpdate == TrackChannels::KeepLarger && pWidest->channelCount() < channelSystem.channelCount())
        return;
    channelSystem = *pWidest;
}
