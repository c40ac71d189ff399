#pragma once

#include <QtGlobal>
#include <cstddef>

// One graded match of two clips. The shift is in ms: A's media time t lies against B's
// media time t + shift. The layout is that of the ".ml" files (36 bytes, little-endian).
struct MatchElement {
    qint32 shift = 0;    // ms
    float grade = 0;     // overall quality of the match
    float matchRate = 0; // mean similarity of the voting fragments
    quint16 count = 0;   // fragments that voted for this shift
    quint16 padding = 0; // stored as zero
    float area = 0;      // share of the compared material covered
    float maxRate = 0;   // best single-fragment similarity
    float clarity = 0;   // how much the shift stands out of the others
    float advVotes = 0;  // vote advantage over the next candidate
    float advRate = 0;   // rate advantage over the next candidate

    static constexpr int kStoredSize = 36;

    // Explicit little-endian image, whatever the host order; the padding is written as zeros.
    void toBytes(char* pOut) const;
    static MatchElement fromBytes(const char* pIn);
};

static_assert(sizeof(MatchElement) == MatchElement::kStoredSize, "MatchElement is stored as 36 bytes");
static_assert(offsetof(MatchElement, count) == 12 && offsetof(MatchElement, area) == 16 &&
                  offsetof(MatchElement, advRate) == 32,
              "MatchElement field offsets are those of the match files");
