/*
 * Gives the translated site address and opens only valid http or https addresses that have a host,
 * comparing the scheme in lower case.
 */
#include "ui/web_link.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

QString appSiteAddress()
{
    return QCoreApplication::translate("appCommon", "https://morvanta.example/");
}

bool openWebLink(const QString& sAddress)
{
    const QUrl url(sAddress, QUrl::TolerantMode);
    const QString sScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (sScheme != QLatin1String("https") && sScheme != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}
