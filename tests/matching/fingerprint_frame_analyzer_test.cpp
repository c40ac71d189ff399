#include "matching/fingerprint_frame_analyzer.h"

#include "model/settings/synchro_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(FingerprintFrameAnalyzer, BandEdgesOfTheDefaultParameters)
{
    const SynchroParams params;
    FingerprintFrameAnalyzer analyzer(params);
    const std::vector<int> expected{9,   10,  12,  14,  16,  18,  21,  25,  29,  33,  38,  44,  51,  59,  69,  80, 92,
                                    107, 123, 143, 165, 191, 221, 256, 296, 342, 396, 459, 531, 614, 710, 822, 951};
    EXPECT_EQ(analyzer.bandEdges(), expected);
}

TEST(FingerprintFrameAnalyzer, WordsFromCraftedBands)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> bands;
        quint32 word;
    };
    std::vector<float> rising(32), falling(32), equal(32, 2.0f), zeros(32, 0.0f), onlyBandZero(32, 0.0f),
        alternating(32), withNan(32, 1.0f);
    for (int b = 0; b < 32; ++b) {
        rising[b] = float(b + 1);
        falling[b] = float(32 - b);
        alternating[b] = (b % 2) ? 1.0f : 0.0f;
    }
    onlyBandZero[0] = 5.0f;
    withNan[3] = nan;
    withNan[4] = 2.0f;
    const std::vector<Case> cases{
        {"rising sets every bit", rising, 0xFFFFFFFFu},
        {"falling keeps only the sound bit", falling, 0x00000001u},
        {"equal bands keep only the sound bit", equal, 0x00000001u},
        {"all zero is the silent word", zeros, 0x00000000u},
        {"band 0 alone does not count as sound", onlyBandZero, 0x00000000u},
        {"odd bands above even ones", alternating, 0xAAAAAAABu},
        // NaN compares false both ways: bits 3 and 4 stay clear.
        {"a NaN band sets no bit", withNan, 0x00000001u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FingerprintFrameAnalyzer::wordFromBands(c.bands.data(), 32), c.word) << c.name;
}

// Band b averages sqrt(f[2k]^2 + f[2k+1]^2) over its bins k, taking the array positions
// as they stand: above position fftSize/2 they hold the negated imaginary parts.
TEST(FingerprintFrameAnalyzer, BandValuesPairArrayPositions)
{
    const SynchroParams params;
    FingerprintFrameAnalyzer analyzer(params);
    const std::vector<int>& edges = analyzer.bandEdges();
    float* f = analyzer.spectrum();
    std::fill(f, f + params.fftSize, 0.0f);

    const int lowK = edges[5]; // pair (2k, 2k+1) = real parts of bins 2k and 2k+1
    f[2 * lowK] = 3.0f;
    f[2 * lowK + 1] = -4.0f;
    const int highK = edges[29] + 3; // pair beyond fftSize/2: stored imaginary parts
    ASSERT_GT(2 * highK, params.fftSize / 2);
    f[2 * highK] = 6.0f;
    f[2 * highK + 1] = 8.0f;
    // The modulus of bin lowK would sit at positions lowK and fftSize/2 + lowK; here
    // position lowK = 2 * 9 belongs to the pair of k = 9, the only bin of band 0.
    ASSERT_EQ(lowK, 18);
    ASSERT_EQ(edges[0], 9);
    ASSERT_EQ(edges[1], 10);
    f[lowK] = 100.0f;

    analyzer.computeBandMagnitudes();
    const float* bands = analyzer.bandValues();
    for (int b = 0; b < params.bandCount; ++b) {
        float expected = 0.0f;
        if (b == 0)
            expected = 100.0f;
        else if (b == 5)
            expected = 5.0f / float(edges[6] - edges[5]);
        else if (b == 29)
            expected = 10.0f / float(edges[30] - edges[29]);
        EXPECT_FLOAT_EQ(bands[b], expected) << "band " << b;
    }
}

TEST(FingerprintFrameAnalyzer, SilenceAndSoundFromSamples)
{
    const SynchroParams params;
    FingerprintFrameAnalyzer analyzer(params);

    std::vector<qint16> samples(params.fftSize, 0);
    analyzer.loadSamples(samples.data(), int(samples.size()));
    EXPECT_EQ(analyzer.formWord(), 0u);

    for (int i = 0; i < params.fftSize; ++i)
        samples[i] = qint16(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / params.sampleRate));
    analyzer.loadSamples(samples.data(), int(samples.size()));
    EXPECT_EQ(analyzer.formWord() & 1u, 1u);

    // A single quiet sample at the start of a short frame is still sound.
    const qint16 one = 1;
    analyzer.loadSamples(&one, 1);
    EXPECT_EQ(analyzer.formWord() & 1u, 1u);
}

} // namespace
