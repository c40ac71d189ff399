#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
struct MailAccount;

// Asks the maker's server for the newest version once per start and announces a newer one once:
// in the popup for 15 s, remembered in "server/lastestVersion". The same reply may replace the
// report mail account for the rest of the run.
class ServerChecker : public QObject {
    Q_OBJECT
public:
    // Shows rich text in the main window's popup: text, duration in ms, popup type.
    using NoticeFunction = std::function<void(const QString& sHtml, int iDuration, int iType)>;

    static constexpr int noticeDuration = 15000; // ms
    static constexpr int requestTimeout = 30000; // ms

    ServerChecker(QNetworkAccessManager& network, MailAccount& account, NoticeFunction showNotice,
                  QObject* pParent = nullptr);

    // One GET to the https address in "server/updateCheckUrl"; nothing without one, nothing while
    // a check is under way. Only the reply's headers are read; the transfer ends as they arrive.
    void checkForUpdate();

public slots:
    // Every reply of the network manager ends here; only the reply to checkForUpdate is read,
    // unless its headers were read already.
    void replyFinished(QNetworkReply* pReply);

private:
    void headersArrived(QNetworkReply* pReply);
    void readHeaders(const QNetworkReply& reply);
    void announceVersion(const QString& sNewVersion);
    void takeMailAccount(const QNetworkReply& reply);

    QNetworkAccessManager& network;
    MailAccount& mailAccount;
    NoticeFunction notice;
    QPointer<QNetworkReply> pendingReply;
    QUrl updateUrl;
};
