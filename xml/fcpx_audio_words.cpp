/*
 * Turns a channel layout id and a sample rate into the words an FCPXML file declares. Layouts are
 * looked up in channelLayouts and rates in kRateWords.
 */
#include "xml/fcpx_audio_words.h"

#include "model/constants.h"

#include <cstdlib>

namespace {

struct RateWord {
    int32_t hz;
    const char* word;
};

// Every version declares the same sample rates.
const RateWord kRateWords[] = {
    {32000, "32k"}, {44100, "44.1k"},   {48000, "48k"},   {88200, "88.2k"},
    {96000, "96k"}, {176400, "176.4k"}, {192000, "192k"},
};

const AppVersion kMonoVersion(1, 4, 0);

} // namespace

QString fcpxAudioLayoutWord(int32_t iLayoutId, const AppVersion& version)
{
    // Ids below 1, and ids not found in channelLayouts, give an empty word.
    if (iLayoutId < 1)
        return QString();
    const auto it = channelLayouts.find(iLayoutId);
    if (it == channelLayouts.end())
        return QString();
    const QString& sWord = it->second.kind;
    if (sWord == QLatin1String("mono") && version < kMonoVersion)
        return QStringLiteral("stereo");
    return sWord;
}

QString fcpxAudioRateWord(int32_t iHz)
{
    const RateWord* pNearest = &kRateWords[0];
    for (const RateWord& rate : kRateWords) {
        // The strict comparison keeps the earlier, lower rate on a tie: 46050 Hz lies 1950 Hz from
        // both 44.1k and 48k and gives "44.1k". The 64-bit difference cannot overflow.
        if (std::llabs(int64_t(rate.hz) - iHz) < std::llabs(int64_t(pNearest->hz) - iHz))
            pNearest = &rate;
    }
    return QLatin1String(pNearest->word);
}
