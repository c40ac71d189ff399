#pragma once

#include <QString>

// Checks for the values that go into SMTP commands and mail headers: anything that could end a
// command line or smuggle in a second address or header is refused.

// One address: one "@" with text on both sides, and no blank, control character or any of
// ( ) < > [ ] : ; \ , " (each could make one header field name more than one mailbox).
bool isSingleMailAddress(const QString& sAddress);

// A plain host name or IPv4 literal: dot-separated labels of letters, digits and "-".
bool isPlainHostName(const QString& sHost);
