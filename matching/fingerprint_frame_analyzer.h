#pragma once

#include "matching/ffft/fft_real.h"

#include <QtGlobal>
#include <vector>

struct SynchroParams;

// Turns one frame of mono 16-bit audio into one 32-bit sub-fingerprint word:
// the frame's spectrum (no window function) is summed into logarithmically spaced
// bands, and bit b (1 .. bandCount-1) says that band b exceeds band b-1; bit 0 says
// that the frame has any sound. The word 0 marks exact digital silence.
//
// The band rule pairs the spectrum array's positions 2k and 2k+1 as they stand in the
// transform's output layout (below position fftSize/2 these are the real parts of two
// neighbouring bins). Stored fingerprints and the comparison thresholds depend on it.
//
// Holds all buffers of a frame; one analyzer serves one thread at a time.
class FingerprintFrameAnalyzer {
public:
    explicit FingerprintFrameAnalyzer(const SynchroParams& params);

    FingerprintFrameAnalyzer(const FingerprintFrameAnalyzer&) = delete;
    FingerprintFrameAnalyzer& operator=(const FingerprintFrameAnalyzer&) = delete;

    int fftSize() const { return m_iFftSize; }
    int bandCount() const { return m_iBandCount; }
    // bandCount + 1 strictly increasing bin indices; band b spans [edge[b], edge[b+1]).
    const std::vector<int>& bandEdges() const { return m_bandEdges; }

    // Fills the transform input with iCount samples scaled to [-1, 1] (sample / 32767)
    // and zeros after them; iCount is clamped to [0, fftSize].
    void loadSamples(const qint16* pSamples, int iCount);
    // Transform of the loaded samples, band values and the word of the frame.
    quint32 formWord();

    // The transform output; writable so that tests can craft a spectrum.
    float* spectrum() { return m_spectrum.data(); }
    // Band values of the current spectrum into bandValues().
    void computeBandMagnitudes();
    const float* bandValues() const { return m_bands.data(); }

    static quint32 wordFromBands(const float* pBands, int iBandCount);

private:
    static std::vector<int> computeBandEdges(const SynchroParams& params);

    int m_iFftSize;
    int m_iBandCount;
    std::vector<int> m_bandEdges;
    ffft::FFTReal<float> m_fft;
    std::vector<float> m_samples;
    std::vector<float> m_spectrum;
    std::vector<float> m_bands;
};
