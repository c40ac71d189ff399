#pragma once

#include "ui/report_sender.h"

#include <QNetworkAccessManager>
#include <memory>

class Smtp;
struct MailAccount;

// The program's network access manager and the sender of problem reports: it completes a report
// with the mail account, remembers the user's name and e-mail, and hands the mail to Smtp.
class ServerConnect : public QNetworkAccessManager, public ReportSender {
    Q_OBJECT
public:
    explicit ServerConnect(MailAccount& account, QObject* pParent = nullptr);
    ~ServerConnect() override;

    // -966 when no mail server or report mailbox is configured; else the result of Smtp::sendMail.
    int sendReport(const QString& sEmail, const QString& sName, const QString& sSubject, const QString& sBody,
                   const QStringList& attachments) override;
    MailAccount& mailAccount() override { return account; }
    QObject* sendingNotifier() override { return this; }

signals:
    void mailSendingFinished(int code);

private slots:
    void smtpConnectionFinished(int code);

private:
    MailAccount& account;
    std::unique_ptr<Smtp> smtp;
};
