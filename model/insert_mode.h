#pragma once

#include <cstdint>

// How insertClip places a clip that does not fit where it is asked.
enum class InsertMode : int32_t {
    Unchecked = 0, // place without any room test
    Overwrite = 1, // carve the interval out of the clips there
    Append = 2,    // put it after the last clip
    AsIs = 3,      // place it as asked, overlapping
    FitGap = 4,    // trim it into the free gap
    Push = 5,      // push the following clips right
    Refuse = 6,    // leave everything as it was
};

// What an insertion did.
enum class InsertOutcome : int32_t {
    Placed,       // placed where asked
    PlacedByRule, // did not fit; placed by the mode's rule
    Refused,      // did not fit; nothing changed (InsertMode::Refuse)
};

struct InsertResult {
    InsertOutcome outcome = InsertOutcome::Placed;
    int32_t orderPos = -1; // the clip's order position when Placed, else -1

    bool placed() const { return outcome == InsertOutcome::Placed; }
    bool refused() const { return outcome == InsertOutcome::Refused; }
    bool operator==(const InsertResult& other) const { return outcome == other.outcome && orderPos == other.orderPos; }
    bool operator!=(const InsertResult& other) const { return !(*this == other); }
};
