/*
 * Builds the rich text of the update popup and checks the version text that goes into it. Every
 * value that enters the HTML from the server or from the update address is HTML-escaped or
 * percent-encoded first.
 */
#include "app/update_notice.h"

#include "model/app_version.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const char kLinkStyle[] = "color: rgb(29, 157, 255); text-decoration: underline;";

QString link(const QString& sUrl, const QString& sText)
{
    // The address is escaped as well as the text, so a quote inside it cannot end the href
    // attribute.
    return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
        .arg(sUrl.toHtmlEscaped(), QLatin1String(kLinkStyle), sText.toHtmlEscaped());
}

// The product site's "What's new?" page, linked only when the (translated) site is https.
QString whatsNewCell()
{
    const QString sText = QCoreApplication::translate("ServerChecker", "What's new?");
    QString sSite = QCoreApplication::translate("appCommon", "https://morvanta.example/");
    // Trailing slashes are removed so that adding "/download" gives exactly one slash, whatever
    // the translation contains.
    while (sSite.endsWith(QLatin1Char('/')))
        sSite.chop(1);
    const QUrl site(sSite, QUrl::StrictMode);
    // With a site that is not https, or that has no host, the cell shows the text without a link.
    if (!site.isValid() || site.scheme() != QLatin1String("https") || site.host().isEmpty())
        return sText.toHtmlEscaped();
    return link(sSite + QStringLiteral("/download"), sText);
}

} // namespace

bool isAnnounceableVersion(const QString& sVersion)
{
    static const QRegularExpression rxVersion(QStringLiteral("^\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}( [A-Za-z0-9._-]{1,20})?$"));
    return rxVersion.match(sVersion).hasMatch();
}

QString updateNoticeHtml(const QString& sNewVersion, const QUrl& updateUrl)
{
    const QString sMessage =
        QCoreApplication::translate("ServerChecker",
                                    "<p>The new version of Morvanta is available!</p><TR><td>Your version:</td><td>%1</td></TR>"
                                    "<TR><td>New version:</td><td>%2</td></TR>")
            .arg(versionString(programVersion, 3, true).toHtmlEscaped(), sNewVersion.toHtmlEscaped());
    // Only the scheme, host and port remain. Example: an update address on port 8443 with a path
    // and query becomes just its scheme, host and port.
    const QString sOrigin =
        updateUrl.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString();
    const QString sDownload = sOrigin + QStringLiteral("/download.php?os=linux&ver=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(sNewVersion));
    // sMessage is inserted without escaping because it is itself HTML; its two values were escaped
    // when it was built.
    return QStringLiteral("<html><head/><body><table>"
                          "<tr><td colspan=\"2\">%1</td></tr>"
                          "<tr><td>%2</td><td><p>%3</p></td></tr>"
                          "</table></body></html>")
        .arg(sMessage, whatsNewCell(), link(sDownload, QCoreApplication::translate("ServerChecker", "Download")));
}
