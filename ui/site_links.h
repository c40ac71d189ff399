#pragma once

#include <QString>
#include <QUrl>

// The product web site's base address, a text translated in "appCommon" (a
// translation may point to a local site), without a trailing "/".
QString siteBaseAddress();

// The base address followed by sPath ("/help/2.x", "/download"); an invalid
// URL when the result is not a full http(s) address with a host, so that a
// bad translation never opens a local file or a program.
QUrl siteUrl(const QString& sPath = QString());

// Opens the address in the desktop's browser when it is a full http(s)
// address; returns false (and opens nothing) otherwise.
bool openWebLink(const QUrl& url);
