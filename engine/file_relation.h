#pragma once

#include <cstdint>

// How two recordings a, b follow one another, seen from a. A series is a file
// chain (compareFiles) or a placed group (orderRelation). Positive values put
// a before b; the negation is the relation seen from b.
enum class FileRelation : int32_t {
    Unknown = -4,        // not computed yet (cache entries only)
    AfterUnrelated = -3, // b before a, different series
    AfterInSeries = -2,  // b before a in one series, not next to it
    DirectlyAfter = -1,  // a directly follows b
    Same = 0,            // one file, or equal base names
    DirectlyBefore = 1,  // b directly follows a
    BeforeInSeries = 2,  // a before b in one series, not next to it
    BeforeUnrelated = 3, // a before b, different series
};

// The relation seen from the other file.
inline FileRelation reversed(FileRelation eRelation)
{
    return static_cast<FileRelation>(-static_cast<int32_t>(eRelation));
}

// a comes before b.
inline bool isBefore(FileRelation eRelation)
{
    return static_cast<int32_t>(eRelation) > 0;
}
