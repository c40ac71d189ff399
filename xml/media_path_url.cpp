#include "xml/media_path_url.h"

#include <QDir>
#include <QUrl>

QString mediaPathUrl(const QString& sPathText)
{
    // Qt counts a text starting with ":" as an absolute resource path, which has no
    // file URL; like any other text that is not a local path it stands as it is.
    if (sPathText.isEmpty() || sPathText.startsWith(QLatin1Char(':')) || !QDir::isAbsolutePath(sPathText))
        return sPathText;
    QUrl url = QUrl::fromLocalFile(sPathText);
    if (url.host().isEmpty())
        url.setHost(QStringLiteral("localhost"));
    return url.toString(QUrl::FullyEncoded);
}
