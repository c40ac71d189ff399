#pragma once

#include "matching/ffft/sin_cos_oscillator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ffft {

// Forward Fourier transform of real samples: radix 2, decimation in time, with the
// input read through a bit-reversal table. Twiddle factors come from a cosine table
// for the passes up to 12 and from recursive oscillators above, so the tables stay
// small for long transforms.
//
// Output layout for N samples (not normalised), X[k] = sum x[n] exp(-2 pi i k n / N):
//   pOut[k]         = Re X[k]    for k = 0 .. N/2   (pOut[N/2] is the Nyquist term)
//   pOut[N/2 + k]   = -Im X[k]   for k = 1 .. N/2 - 1
//
// A transform writes the object's work buffer: one object serves one thread at a time.
template <class DataT> class FFTReal {
public:
    explicit FFTReal(int iLength);
    virtual ~FFTReal() = default;

    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    int length() const { return m_iLength; }

    // pOut and pIn are distinct arrays of length() values; pIn is left unchanged.
    void forward(DataT* pOut, const DataT* pIn);

private:
    // The passes up to this one take their twiddle factors from the cosine table.
    static constexpr int kTablePassLimit = 12;

    void firstPasses(DataT* pDest, const DataT* pIn) const;
    static void thirdPass(DataT* pDest, const DataT* pSrc, int iLength);
    void combinePass(DataT* pDest, const DataT* pSrc, int iPass);
    static void tableButterflies(DataT* __restrict d, const DataT* __restrict pEven, const DataT* __restrict pOdd,
                                 const DataT* __restrict pCos, int iHalf);
    static void butterfly(DataT* d, const DataT* pEven, const DataT* pOdd, int i, int iHalf, DataT cosValue,
                          DataT sinValue);
    const DataT* cosineLevel(int iLevel) const { return m_cosTable.data() + ((1 << (iLevel - 1)) - 4); }

    int m_iLength;
    int m_iBits;
    std::vector<int> m_bitReversal;
    std::vector<DataT> m_cosTable;
    std::vector<DataT> m_work;
    std::vector<SinCosOscillator> m_oscillators;
};

template <class DataT> FFTReal<DataT>::FFTReal(int iLength) : m_iLength(iLength), m_iBits(0)
{
    assert(iLength > 0 && (iLength & (iLength - 1)) == 0);
    while ((1 << m_iBits) < iLength)
        ++m_iBits;

    m_bitReversal.resize(iLength);
    for (int c = 0; c < iLength; ++c) {
        int reversed = 0;
        for (int bit = 0; bit < m_iBits; ++bit)
            reversed |= ((c >> bit) & 1) << (m_iBits - 1 - bit);
        m_bitReversal[c] = reversed;
    }

    if (m_iBits > 3) {
        m_cosTable.resize((std::size_t(1) << (m_iBits - 1)) - 4);
        for (int level = 3; level < m_iBits; ++level) {
            const int count = 1 << (level - 1);
            DataT* pLevel = m_cosTable.data() + (count - 4);
            const double step = M_PI / double(1 << level);
            for (int i = 0; i < count; ++i)
                pLevel[i] = static_cast<DataT>(std::cos(i * step));
        }
    }

    m_work.resize(iLength);

    for (int k = 0; k < m_iBits - kTablePassLimit; ++k)
        m_oscillators.emplace_back((M_PI / 2.0) / std::ldexp(1.0, kTablePassLimit + k));
}

template <class DataT> void FFTReal<DataT>::forward(DataT* pOut, const DataT* pIn)
{
    assert(pOut != pIn && pOut != m_work.data() && pIn != m_work.data());
    if (m_iLength == 1) {
        pOut[0] = pIn[0];
        return;
    }
    if (m_iLength == 2) {
        pOut[0] = pIn[0] + pIn[1];
        pOut[1] = pIn[0] - pIn[1];
        return;
    }
    if (m_iLength == 4) {
        const DataT sum02 = pIn[0] + pIn[2];
        const DataT sum13 = pIn[1] + pIn[3];
        pOut[1] = pIn[0] - pIn[2];
        pOut[3] = pIn[1] - pIn[3];
        pOut[0] = sum02 + sum13;
        pOut[2] = sum02 - sum13;
        return;
    }

    // Each pass writes the other array; starting from the parity of the pass count
    // makes the last pass land in pOut.
    DataT* pDest = (m_iBits & 1) ? m_work.data() : pOut;
    DataT* pSrc = (m_iBits & 1) ? pOut : m_work.data();

    firstPasses(pDest, pIn);
    std::swap(pDest, pSrc);
    thirdPass(pDest, pSrc, m_iLength);
    for (int pass = 3; pass < m_iBits; ++pass) {
        std::swap(pDest, pSrc);
        combinePass(pDest, pSrc, pass);
    }
}

// Passes 1 and 2: a four-point transform per group, read in bit-reversed order.
template <class DataT> void FFTReal<DataT>::firstPasses(DataT* pDest, const DataT* pIn) const
{
    const int* pRev = m_bitReversal.data();
    for (int c = 0; c < m_iLength; c += 4) {
        const DataT x0 = pIn[pRev[c]];
        const DataT x1 = pIn[pRev[c + 1]];
        const DataT x2 = pIn[pRev[c + 2]];
        const DataT x3 = pIn[pRev[c + 3]];
        const DataT sum01 = x0 + x1;
        const DataT sum23 = x2 + x3;
        pDest[c + 1] = x0 - x1;
        pDest[c + 3] = x2 - x3;
        pDest[c] = sum01 + sum23;
        pDest[c + 2] = sum01 - sum23;
    }
}

// Pass 3: four-point halves into eight-point blocks; the only twiddle is sqrt(2)/2.
template <class DataT> void FFTReal<DataT>::thirdPass(DataT* pDest, const DataT* pSrc, int iLength)
{
    const DataT half = static_cast<DataT>(M_SQRT1_2);
    for (int c = 0; c < iLength; c += 8) {
        const DataT* s = pSrc + c;
        DataT* d = pDest + c;
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2];
        d[6] = s[6];
        DataT v = (s[5] - s[7]) * half;
        d[1] = s[1] + v;
        d[3] = s[1] - v;
        v = (s[5] + s[7]) * half;
        d[5] = v + s[3];
        d[7] = v - s[3];
    }
}

// Combines blocks of 2^iPass values (each an even/odd half) into blocks of 2^(iPass+1).
// Within a block of size n: [0] DC, [1 .. n/2-1] real parts, [n/2] Nyquist,
// [n/2+1 .. n-1] negated imaginary parts.
template <class DataT> void FFTReal<DataT>::combinePass(DataT* pDest, const DataT* pSrc, int iPass)
{
    const int half = 1 << iPass;   // size of each input block
    const int quarter = half >> 1; // its Nyquist position
    const int block = half << 1;   // size of each output block

    for (int c = 0; c < m_iLength; c += block) {
        const DataT* pEven = pSrc + c;
        const DataT* pOdd = pEven + half;
        DataT* d = pDest + c;

        d[0] = pEven[0] + pOdd[0];
        d[half] = pEven[0] - pOdd[0];
        d[quarter] = pEven[quarter];
        d[half + quarter] = pOdd[quarter];

        if (iPass <= kTablePassLimit) {
            tableButterflies(d, pEven, pOdd, cosineLevel(iPass), half);
        } else {
            SinCosOscillator& osc = m_oscillators[iPass - (kTablePassLimit + 1)];
            osc.restart();
            for (int i = 1; i < quarter; ++i) {
                osc.step();
                butterfly(d, pEven, pOdd, i, half, static_cast<DataT>(osc.cosValue()),
                          static_cast<DataT>(osc.sinValue()));
            }
        }
    }
}

// All butterflies of one block with factors from the cosine table. For float, four
// bins at a time with SSE: the same operations in the same order per bin, so the
// result is bit for bit that of the scalar loop.
template <class DataT>
void FFTReal<DataT>::tableButterflies(DataT* __restrict d, const DataT* __restrict pEven, const DataT* __restrict pOdd,
                                      const DataT* __restrict pCos, int iHalf)
{
    const int quarter = iHalf >> 1;
    int i = 1;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<DataT, float>) {
        // Bins 1..3 scalar; from 4 on the count (quarter - 4) is a multiple of 4.
        for (; i < std::min(4, quarter); ++i)
            butterfly(d, pEven, pOdd, i, iHalf, pCos[i], pCos[quarter - i]);
        for (; i < quarter; i += 4) {
            const __m128 cosValue = _mm_loadu_ps(pCos + i);
            const __m128 sinReversed = _mm_loadu_ps(pCos + quarter - i - 3);
            const __m128 sinValue = _mm_shuffle_ps(sinReversed, sinReversed, _MM_SHUFFLE(0, 1, 2, 3));
            const __m128 er = _mm_loadu_ps(pEven + i);
            const __m128 eni = _mm_loadu_ps(pEven + quarter + i);
            const __m128 orr = _mm_loadu_ps(pOdd + i);
            const __m128 oni = _mm_loadu_ps(pOdd + quarter + i);
            const __m128 tr = _mm_sub_ps(_mm_mul_ps(orr, cosValue), _mm_mul_ps(oni, sinValue));
            const __m128 tni = _mm_add_ps(_mm_mul_ps(oni, cosValue), _mm_mul_ps(orr, sinValue));
            const __m128 low = _mm_sub_ps(er, tr);
            const __m128 high = _mm_sub_ps(tni, eni);
            _mm_storeu_ps(d + i, _mm_add_ps(er, tr));
            _mm_storeu_ps(d + iHalf - i - 3, _mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 1, 2, 3)));
            _mm_storeu_ps(d + iHalf + i, _mm_add_ps(eni, tni));
            _mm_storeu_ps(d + 2 * iHalf - i - 3, _mm_shuffle_ps(high, high, _MM_SHUFFLE(0, 1, 2, 3)));
        }
        return;
    }
#endif
    for (; i < quarter; ++i)
        butterfly(d, pEven, pOdd, i, iHalf, pCos[i], pCos[quarter - i]);
}

// Bins i and half - i of a combined block from bin i of its even and odd halves.
template <class DataT>
inline void FFTReal<DataT>::butterfly(DataT* d, const DataT* pEven, const DataT* pOdd, int i, int iHalf, DataT cosValue,
                                      DataT sinValue)
{
    const int quarter = iHalf >> 1;
    // E[i] = er - j*eni, O[i] = orr - j*oni (the halves store negated imaginary parts).
    const DataT er = pEven[i];
    const DataT eni = pEven[quarter + i];
    const DataT orr = pOdd[i];
    const DataT oni = pOdd[quarter + i];
    // t = W^i * O[i], W = cos - j*sin.
    const DataT tr = orr * cosValue - oni * sinValue;
    const DataT tni = oni * cosValue + orr * sinValue; // -Im t
    d[i] = er + tr;
    d[iHalf - i] = er - tr;
    d[iHalf + i] = eni + tni;
    d[2 * iHalf - i] = tni - eni;
}

} // namespace ffft
