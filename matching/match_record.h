#pragma once

#include "matching/match_element.h"

#include <QVector>

// The used flag of a record: whether the current run computed or confirmed it.
enum class RecordUse : quint8 {
    Unused = 0,
    Used = 1,
};

// The comparison result of one pair of fingerprint caches.
struct MatchRecord {
    // Index of the first element of matches, the best-ranked one.
    static constexpr qint16 kTopMatch = 0;
    // Orientation values.
    static constexpr qint32 kAskedOrder = 1;
    static constexpr qint32 kReversedOrder = -1;

    QVector<MatchElement> matches; // best first
    qint16 level = 0;              // comparison level the matches were computed with
    quint8 used = 0;               // a RecordUse value
    // Set by every lookup: +1 when the record is stored in the asked order, -1 when reversed.
    // A stored shift times the orientation is the shift of the asked order.
    qint32 orientation = 1;
    qint16 bestIndex = 0; // index of the chosen element in matches

    bool isUsed() const { return used == static_cast<quint8>(RecordUse::Used); }
    void setUse(RecordUse eUse) { used = static_cast<quint8>(eUse); }

    bool hasValidBest() const { return bestIndex >= 0 && bestIndex < matches.size(); }
    // The element at the best index; only with hasValidBest().
    const MatchElement& best() const { return matches.at(bestIndex); }
};
