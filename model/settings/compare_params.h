#pragma once

#include <cstdint>

// Thresholds of one comparison pass (the rough pass or the exact pass).
struct ComparePassParams {
    int32_t minStretchMs = 0;  // rough pass: an audible stretch must be longer than this
    int32_t minFragmentMs = 0; // lower bound of the fragment length
    int32_t maxFragmentMs = 0; // upper bound of the fragment length
    float minRate = 0;         // least similarity of a hit, least mean similarity of a candidate
    uint8_t minVotes = 0;      // least votes of a candidate; fragments per group of the rough pass
    float minGrade = 0;        // least grade of a kept match
    float minArea = 0;         // least area of a graded candidate
    float minClarity = 0;      // least clarity of a graded candidate
    uint16_t groupSpanSec = 0; // rough pass: seconds of audible stretch per fragment group
    int32_t shiftStep = 0;     // frames between the shifts tried
    uint16_t maxMatches = 0;   // most matches kept per pair
};

// Every threshold of the clip comparison. Mode 0 uses the rough block, mode 1 the exact block.
struct CompareParams {
    uint16_t level = 4; // a cached match counts only when its level is at least this
    ComparePassParams rough = {3000, 750, 3000, 0.675f, 4, 0.5f, 0.25f, 0.33f, 600, 2, 3};
    ComparePassParams exact = {2600, 650, 2000, 0.66f, 4, 0.5f, 0.25f, 0.1f, 600, 1, 1};
    uint8_t tail = 9;
    int32_t stopMatchMinMs = 30000; // a clip must be longer than this to end a rough round early
    float stopMatchMinGrade = 0.6f; // least grade of the match that ends a rough round early
    float engineMinGrade = 0.5f;    // least grade when the engine checks a pair's rough results
    float strongMatchGrade = 0.6f;  // grade from which a match counts as strong
};

inline void defaultCompareParams(CompareParams& params)
{
    params = CompareParams();
}
