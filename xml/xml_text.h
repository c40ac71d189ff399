#pragma once

#include <QString>

// Text as an XML 1.0 document can hold it: every character the standard does not allow
// (control characters other than tab, line feed and carriage return, unpaired surrogates,
// U+FFFE and U+FFFF) becomes U+FFFD, the replacement character. File names decoded from
// a URL may hold them, and a stream writer refuses the whole document over one.
QString xmlText(const QString& sText);
