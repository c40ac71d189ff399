#include "xml/media_path_url.h"

#include <QDir>
#include <QUrl>

QString mediaPathUrl(const QString& sPathText)
{
    if (sPathText.isEmpty() || !QDir::isAbsolutePath(sPathText))
        return sPathText;
    QUrl url = QUrl::fromLocalFile(sPathText);
    if (url.host().isEmpty())
        url.setHost(QStringLiteral("localhost"));
    return url.toString(QUrl::FullyEncoded);
}
