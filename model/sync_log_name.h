#pragma once

#include <QString>

// A sequence name made safe as one path component of a log folder: path
// separators, characters Windows refuses and control characters become "_",
// leading dots go (no "." or ".." and no hidden folder), at most 100
// characters; "sequence" when nothing is left.
QString syncLogName(const QString& sName);
