#pragma once

#include "model/settings/cache_settings.h"

#include <QString>
#include <cstdint>

// Fingerprint parameters: read by the fingerprint former, the fingerprint caches and the comparator.
struct SynchroParams {
    uint16_t sampleRate = 11025;             // Hz of the fingerprint audio
    uint16_t fftSize = 2048;                 // samples per transform
    uint16_t hopSize = 220;                  // samples from one frame to the next
    double frameStepMs = 19.954648526077097; // 220 / 11025 s, stored rather than recomputed
    int32_t bandCount = 32;                  // bands, and bits per word
    uint16_t minFrequency = 48;              // lowest band edge, Hz
    uint16_t maxFrequency = 5120;            // highest band edge, Hz
    // The applied cache settings: copies of caches.save and caches.folderPath. The match caches lie
    // in cacheFolder + "ml/".
    uint8_t useCaches = 1;
    QString cacheFolder = defaultCacheFolderPath();
};

inline void setSynchroParamsDefaults(SynchroParams& params)
{
    params = SynchroParams();
}
