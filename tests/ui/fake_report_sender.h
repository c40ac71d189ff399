#pragma once

#include "model/settings/mail_account.h"
#include "ui/report_sender.h"

#include <QFile>
#include <QList>
#include <QObject>

// Records every report it is asked to send and answers with `result`; the outcome of a started
// send is given by the test with finish().
class FakeReportSender : public QObject, public ReportSender {
    Q_OBJECT
public:
    struct Call {
        QString sEmail;
        QString sName;
        QString sSubject;
        QString sBody;
        QStringList attachments;
        bool bAttachmentExisted = false;
    };

    int sendReport(const QString& sEmail, const QString& sName, const QString& sSubject, const QString& sBody,
                   const QStringList& attachments) override
    {
        calls << Call{sEmail, sName, sSubject, sBody, attachments, !attachments.isEmpty() && QFile::exists(attachments[0])};
        return result;
    }
    MailAccount& mailAccount() override { return account; }
    QObject* sendingNotifier() override { return this; }

    void finish(int code) { emit mailSendingFinished(code); }

    MailAccount account;
    int result = 0;
    QList<Call> calls;

signals:
    void mailSendingFinished(int code);
};
