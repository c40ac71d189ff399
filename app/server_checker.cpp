/*
 * Runs the update check on a network manager it shares with other users. checkForUpdate reads the
 * address from the settings and starts one GET. It reads that reply's headers either when they
 * arrive or when the reply finishes, whichever comes first. pendingReply marks the one reply still
 * to be read and is cleared before reading, so its headers are read once. The headers can announce
 * a newer version through the notice callback and replace the host, sender and password of the
 * shared MailAccount.
 */
#include "app/server_checker.h"

#include "app/mail_address.h"
#include "app/update_notice.h"
#include "model/app_version.h"
#include "model/settings/mail_account.h"
#include "model/settings/settings_keys.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace keys = settingsKeys;

ServerChecker::ServerChecker(QNetworkAccessManager& networkManager, MailAccount& account, NoticeFunction showNotice,
                             QObject* pParent)
    : QObject(pParent), network(networkManager), mailAccount(account), notice(std::move(showNotice))
{
    // The manager's finished signal covers every request made through it, not only the update
    // check, so replyFinished must tell its own reply apart.
    connect(&network, &QNetworkAccessManager::finished, this, &ServerChecker::replyFinished);
}

void ServerChecker::checkForUpdate()
{
    // pendingReply is a QPointer, so it also turns null once its reply is deleted; a new check can
    // then start.
    if (pendingReply)
        return;
    QSettings store;
    store.beginGroup(QLatin1String(keys::server));
    const QUrl url(store.value(QLatin1String(keys::updateCheckUrl)).toString(), QUrl::StrictMode);
    // Without a valid https address that has a host, the check quietly does nothing.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeout);
    // Redirects are not followed, so a 3xx reply fails the status-200 test in readHeaders and is
    // ignored.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    updateUrl = url;
    QNetworkReply* pReply = network.get(request);
    pendingReply = pReply;
    // The reply pointer is captured so that a metaDataChanged from a reply that is no longer
    // pending can be recognised and dropped.
    connect(pReply, &QNetworkReply::metaDataChanged, this, [this, pReply] { headersArrived(pReply); });
    qDebug() << "Update check requested";
}

void ServerChecker::headersArrived(QNetworkReply* pReply)
{
    // Also drops repeated metaDataChanged signals, since the first one already cleared
    // pendingReply.
    if (pReply != pendingReply)
        return;
    // Cleared before the abort below, because the abort makes the reply finish, and replyFinished
    // must then find it no longer pending and only delete it.
    pendingReply.clear();
    readHeaders(*pReply);
    // Only the headers count: ending the transfer here keeps a body of any size out of memory.
    pReply->abort();
}

void ServerChecker::replyFinished(QNetworkReply* pReply)
{
    if (!pReply)
        return;
    // Every finished reply of the manager is scheduled for deletion here, including replies this
    // checker did not start.
    pReply->deleteLater();
    // Reached for this checker's reply only when it finished before any metaDataChanged arrived.
    if (pReply != pendingReply)
        return;
    pendingReply.clear();
    readHeaders(*pReply);
}

void ServerChecker::readHeaders(const QNetworkReply& reply)
{
    // A network error, including the abort in headersArrived, or any status other than 200 leaves
    // both the version and the mail account untouched.
    if (reply.error() != QNetworkReply::NoError ||
        reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    if (reply.hasRawHeader("lastAppVersion"))
        announceVersion(QString::fromUtf8(reply.rawHeader("lastAppVersion")));
    if (reply.hasRawHeader("mailServerAddress"))
        takeMailAccount(reply);
}

void ServerChecker::announceVersion(const QString& sNewVersion)
{
    if (!isAnnounceableVersion(sNewVersion))
        return;
    const AppVersion newVersion = parseVersion(sNewVersion);
    // Example: with programVersion 2.0.5, a server value of "2.0.5" or "1.9.0" ends here, and
    // "2.1.0" goes on.
    if (newVersion <= programVersion)
        return;
    QSettings store;
    store.beginGroup(QLatin1String(keys::server));
    // The version announced last is kept in the settings, so each newer version is shown once
    // across starts.
    const AppVersion lastAnnounced = parseVersion(
        store.value(QLatin1String(keys::lastestVersion), QLatin1String(keys::lastestVersionDefault)).toString());
    if (newVersion <= lastAnnounced)
        return;
    notice(updateNoticeHtml(sNewVersion, updateUrl), noticeDuration, 0);
    // Stored only after the notice is shown; a later check that reports the same version stops at
    // the comparison above.
    store.setValue(QLatin1String(keys::lastestVersion), sNewVersion);
    qDebug() << "Update notice shown for version" << sNewVersion;
}

void ServerChecker::takeMailAccount(const QNetworkReply& reply)
{
    const QString sHost = QString::fromUtf8(reply.rawHeader("mailServerAddress"));
    const QString sSender = QString::fromUtf8(reply.rawHeader("appEmail"));
    const QString sPassword = QString::fromUtf8(reply.rawHeader("appEmailPass"));
    // The sender may be empty, but the host must be one plain name and the password must hold no
    // CR or LF; otherwise the account keeps all three old values.
    if (!isPlainHostName(sHost) || (!sSender.isEmpty() && !isSingleMailAddress(sSender)) ||
        sPassword.contains(QLatin1Char('\r')) || sPassword.contains(QLatin1Char('\n'))) {
        qDebug() << "Update reply: the mail account in it is not usable and is ignored";
        return;
    }
    // These values take effect at the next report, because ServerConnect::sendReport passes the
    // account to Smtp on each send.
    mailAccount.host = sHost;
    mailAccount.sender = sSender;
    mailAccount.password = sPassword;
}
