#pragma once

#include <QString>
#include <QUrl>

// Whether a "lastAppVersion" text is one we announce: three dotted numbers, optionally a blank and
// one short word of letters, digits, ".", "-" and "_".
bool isAnnounceableVersion(const QString& sVersion);

// The popup's rich text that announces sNewVersion (already checked): the message, the "What's
// new?" link to the product site and the download link on the origin of the update address.
QString updateNoticeHtml(const QString& sNewVersion, const QUrl& updateUrl);
