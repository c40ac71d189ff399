/*
 * Defines the destructor out of line; all table behaviour comes from MatchFileTable.
 */
#include "matching/match_clip_table.h"

MatchClipTable::~MatchClipTable() = default;
