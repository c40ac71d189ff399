/*
 * Implements the frame analyzer. loadSamples fills the sample buffer, and formWord runs the real
 * transform into the spectrum buffer, averages the spectrum into bands over edges fixed at
 * construction, and packs the band comparisons into a word. The edges are computed once from the
 * parameters and reused for every frame. computeBandMagnitudes and wordFromBands can also run on
 * their own, on a crafted spectrum or band array.
 */
#include "matching/fingerprint_frame_analyzer.h"

#include "model/settings/synchro_params.h"

#include <algorithm>
#include <cmath>

FingerprintFrameAnalyzer::FingerprintFrameAnalyzer(const SynchroParams& params)
    : m_iFftSize(params.fftSize), m_iBandCount(params.bandCount), m_bandEdges(computeBandEdges(params)),
      m_fft(params.fftSize), m_samples(params.fftSize, 0.0f), m_spectrum(params.fftSize, 0.0f),
      m_bands(std::max(params.bandCount, 0), 0.0f)
{
}

// Edges spaced evenly in log2 of the frequency between minFrequency and maxFrequency,
// computed in single precision step by step so that they come out as in stored files.
std::vector<int> FingerprintFrameAnalyzer::computeBandEdges(const SynchroParams& params)
{
    const int count = std::max(params.bandCount, 0);
    const float lo = log2f(float(params.minFrequency));
    const float hi = log2f(float(params.maxFrequency));
    const float step = (hi - lo) / float(count);
    const int halfSize = params.fftSize / 2;
    std::vector<int> edges(count + 1);
    float position = 0.0f;
    for (int i = 0; i <= count; ++i) {
        const float frequency = powf(2.0f, position + lo);
        // The factor halfSize / (sampleRate / 2) maps a frequency to a bin index. For example,
        // fftSize 2048, sampleRate 11025 and 300 Hz give 1024 * 300 / 5512.5 ≈ 55.7, which rounds
        // to 56.
        edges[i] = int(roundf(float(halfSize * frequency / (params.sampleRate * 0.5))));
        // At the low end the log spacing can be narrower than one bin, so each edge is pushed to
        // at least one past the previous one before the clamp below.
        if (i > 0 && edges[i] < edges[i - 1] + 1)
            edges[i] = edges[i - 1] + 1;
        position += step;
    }
    // Bands read spectrum positions up to 2 * edge + 1.
    const int maxEdge = (params.fftSize - 1) / 2;
    // After the clamp, several top edges can become equal, which leaves those bands empty;
    // computeBandMagnitudes gives an empty band the value 0.
    for (int& edge : edges)
        edge = std::min(edge, maxEdge);
    return edges;
}

void FingerprintFrameAnalyzer::loadSamples(const qint16* pSamples, int iCount)
{
    // Positions after count are zeroed, so a short final frame is padded with silence and nothing
    // from the previous frame remains.
    const int count = std::clamp(iCount, 0, m_iFftSize);
    float* pOut = m_samples.data();
    for (int i = 0; i < count; ++i)
        pOut[i] = float(pSamples[i] / 32767.0);
    std::fill(pOut + count, pOut + m_iFftSize, 0.0f);
}

quint32 FingerprintFrameAnalyzer::formWord()
{
    m_fft.forward(m_spectrum.data(), m_samples.data());
    // The transform must run first, because the bands read m_spectrum as it stands.
    computeBandMagnitudes();
    return wordFromBands(m_bands.data(), m_iBandCount);
}

void FingerprintFrameAnalyzer::computeBandMagnitudes()
{
    const float* f = m_spectrum.data();
    for (int b = 0; b < m_iBandCount; ++b) {
        const int first = m_bandEdges[b];
        const int end = m_bandEdges[b + 1];
        float sum = 0.0f;
        for (int k = first; k < end; ++k)
            sum += std::sqrt(f[2 * k] * f[2 * k] + f[2 * k + 1] * f[2 * k + 1]);
        // The mean magnitude per bin keeps wide high bands comparable with narrow low ones.
        m_bands[b] = end > first ? sum / float(end - first) : 0.0f;
    }
}

quint32 FingerprintFrameAnalyzer::wordFromBands(const float* pBands, int iBandCount)
{
    quint32 word = 0;
    int zeroBands = 0;
    // The loop starts at 1 and stops before 32, so bit 0 is left for the sound flag and bands from
    // 32 on are ignored.
    for (int b = 1; b < iBandCount && b < 32; ++b) {
        if (pBands[b] > pBands[b - 1])
            word |= quint32(1) << b;
        if (pBands[b] == 0.0f)
            ++zeroBands;
    }
    // zeroBands counts the zero bands among 1 .. min(count, 32) - 1, and the flag stays clear only
    // when all of them are zero. With bandCount 1, both sides are 0, so the word is always 0.
    if (zeroBands != std::min(iBandCount, 32) - 1)
        word |= 1u;
    return word;
}
