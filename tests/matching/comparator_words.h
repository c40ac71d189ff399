#pragma once

#include "matching/comparator_clip.h"
#include "matching/synchro_cache.h"

#include <QtGlobal>
#include <memory>
#include <random>
#include <vector>

// Seeded word arrays and caches holding them, for comparisons without media.
namespace comparewords {

constexpr double kFrameStepMs = 19.954648526077097;

// Frames of iSeconds of fingerprint time.
inline qint32 framesOf(double dSeconds)
{
    return qint32(dSeconds * 1000 / kFrameStepMs);
}

// Words as the former makes them for sound: random bands, bit 0 (sound) set.
inline std::vector<quint32> randomWords(std::size_t uCount, quint32 uSeed)
{
    std::mt19937 random(uSeed);
    std::vector<quint32> words(uCount);
    for (quint32& word : words)
        word = random() | 1u;
    return words;
}

// Flips the given share of the bits 1 .. 31 of every word.
inline void flipBits(std::vector<quint32>& words, double dShare, quint32 uSeed)
{
    std::mt19937 random(uSeed);
    std::bernoulli_distribution flip(dShare);
    for (quint32& word : words) {
        for (int bit = 1; bit < 32; ++bit) {
            if (flip(random))
                word ^= 1u << bit;
        }
    }
}

// A cache without a media link holding one record over [0, words.size()).
inline std::unique_ptr<SynchroCache> cacheWith(std::vector<quint32> words)
{
    auto pCache = std::make_unique<SynchroCache>(nullptr);
    FingerprintRecord record;
    record.from = 0;
    record.to = qint32(words.size());
    record.words = std::move(words);
    pCache->records().push_back(std::move(record));
    return pCache;
}

// The clip that uses the whole of the cache's words.
inline ComparatorClip clipOver(const SynchroCache* pCache, qint32 iStartMs = 0)
{
    ComparatorClip clip;
    clip.pCache = pCache;
    const FingerprintRecord& record = pCache->records().front();
    clip.durationMs = qint32(record.to * kFrameStepMs);
    clip.startMs = iStartMs;
    return clip;
}

} // namespace comparewords
