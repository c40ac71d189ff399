#pragma once

#include <QtGlobal>
#include <cstring>

// Bit distances between runs of 32-bit sub-fingerprint words: the inner loop of the
// comparator. Words are taken two at a time as 64-bit values, so one population count
// covers two word pairs; the library is built for the processor's popcount instruction.
class Hamming {
public:
    // Differing bits over the pairs (a[k], b[k]), k = 0 .. n - 1.
    static int distance(const quint32* pA, const quint32* pB, int n)
    {
        quint64 sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            sum0 += popcount(load64(pA + k) ^ load64(pB + k));
            sum1 += popcount(load64(pA + k + 2) ^ load64(pB + k + 2));
            sum2 += popcount(load64(pA + k + 4) ^ load64(pB + k + 4));
            sum3 += popcount(load64(pA + k + 6) ^ load64(pB + k + 6));
        }
        for (; k + 2 <= n; k += 2)
            sum0 += popcount(load64(pA + k) ^ load64(pB + k));
        if (k < n)
            sum1 += popcount(quint64(pA[k] ^ pB[k]));
        return int(sum0 + sum1 + sum2 + sum3);
    }

    // As distance, but a pair in which either word is 0 (silence, or a frame not formed) is
    // skipped. *pCounted tells whether any pair was counted.
    static int distanceSkippingZeros(const quint32* pA, const quint32* pB, int n, bool* pCounted)
    {
        quint64 sum = 0;
        bool bCounted = false;
        for (int k = 0; k < n; ++k) {
            const quint32 a = pA[k];
            const quint32 b = pB[k];
            const quint32 mask = (a != 0 && b != 0) ? ~quint32(0) : 0;
            sum += popcount(quint64((a ^ b) & mask));
            bCounted |= mask != 0;
        }
        *pCounted = bCounted;
        return int(sum);
    }

private:
    static quint64 load64(const quint32* p)
    {
        quint64 value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static int popcount(quint64 value) { return __builtin_popcountll(value); }
};
