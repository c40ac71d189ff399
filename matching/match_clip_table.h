#pragma once

#include "matching/match_file_table.h"

// The match table of one comparison pass (rough or exact), owned by the Matcher.
class MatchClipTable : public MatchFileTable {
public:
    MatchClipTable() = default;
    ~MatchClipTable() override;
};
