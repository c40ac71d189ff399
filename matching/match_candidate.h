#pragma once

#include <QtGlobal>

// Votes gathered for one shift by the exact pass.
struct ShiftVote {
    quint16 votes = 0;
    float sum = 0;  // similarity sum
    float best = 0; // best similarity
};

// A shift that fragments voted for, before grading.
struct MatchCandidate {
    quint16 votes = 0;
    float sum = 0;       // similarity sum
    float best = 0;      // best similarity (maxRate)
    qint32 coverage = 0; // frames of fragments that could have voted for this shift (rough pass)
    qint32 shift = 0;    // frames: B's frame minus A's frame
    float area = 0;
    float weight = 0;
    float clarity = 0;

    float average() const { return sum / votes; }
};
