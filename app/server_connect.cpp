/*
 * Sends problem reports through an Smtp client that it owns, and relays that client's finished
 * code as mailSendingFinished. sendReport stores the user's name and e-mail in the shared
 * MailAccount, checks that a server and a report mailbox exist, and then fills a MailContent for
 * Smtp::sendMail.
 */
#include "app/server_connect.h"

#include "app/mail_message.h"
#include "app/smtp.h"
#include "model/constants.h"
#include "model/settings/mail_account.h"

#include <QDebug>

ServerConnect::ServerConnect(MailAccount& mailAccount, QObject* pParent)
    : QNetworkAccessManager(pParent), account(mailAccount),
      smtp(std::make_unique<Smtp>(mailAccount.sender, mailAccount.password, mailAccount.host, mailAccount.port,
                                  Smtp::defaultTimeout))
{
    connect(smtp.get(), &Smtp::finished, this, &ServerConnect::smtpConnectionFinished);
}

ServerConnect::~ServerConnect() = default;

int ServerConnect::sendReport(const QString& sEmail, const QString& sName, const QString& sSubject,
                              const QString& sBody, const QStringList& attachments)
{
    // Empty values keep what the account already holds, so the name and e-mail a user entered once
    // stay for later reports.
    if (!sName.isEmpty())
        account.userName = sName;
    if (!sEmail.isEmpty())
        account.userEmail = sEmail;
    // The user's name and e-mail are stored even when this check then fails.
    if (account.host.isEmpty() || account.recipient.isEmpty()) {
        qDebug() << "Report mail is not configured: no mail server or report mailbox";
        return ErrorCode::ServerConnectFailed;
    }
    // Taken on every send: the update notice may have replaced the account during the run.
    smtp->setAccount(account.sender, account.password, account.host, account.port, Smtp::defaultTimeout);

    MailContent content;
    content.from = account.sender;
    content.to = account.recipient;
    content.replyAddress = sEmail;
    // A reply name without a reply address would be meaningless, so the name goes only with a
    // given e-mail.
    content.replyName = sEmail.isEmpty() ? QString() : sName;
    content.subject = sSubject;
    content.body = sBody;
    content.attachments = attachments;
    // A zero result means the outcome comes later through mailSendingFinished; a non-zero result
    // is final and no signal follows it.
    return smtp->sendMail(content);
}

void ServerConnect::smtpConnectionFinished(int code)
{
    emit mailSendingFinished(code);
}
