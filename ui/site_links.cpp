/*
 * Builds addresses on the translated site base and opens only full http or https addresses with a
 * host. isWebAddress performs this check both when an address is built and when it is opened.
 */
#include "ui/site_links.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString sScheme = url.scheme();
    return url.isValid() && (sScheme == QLatin1String("https") || sScheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace

QString siteBaseAddress()
{
    QString sBase = QCoreApplication::translate("appCommon", "https://morvanta.example/").trimmed();
    // Every trailing slash is removed, so the base followed by "/download" has a single slash.
    while (sBase.endsWith(QLatin1Char('/')))
        sBase.chop(1);
    return sBase;
}

QUrl siteUrl(const QString& sPath)
{
    // An address that StrictMode parsing rejects is invalid, and isWebAddress then refuses it.
    const QUrl url(siteBaseAddress() + sPath, QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl();
}

bool openWebLink(const QUrl& url)
{
    if (!isWebAddress(url)) {
        qWarning() << "Not a web address, not opened:" << url.toString();
        return false;
    }
    return QDesktopServices::openUrl(url);
}
