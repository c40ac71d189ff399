#pragma once

#include <QString>
#include <QStringList>

class QObject;
struct MailAccount;

// What the report dialog needs of the program's report sender, which lives above the ui folder.
class ReportSender {
public:
    virtual ~ReportSender() = default;

    // Starts sending a report with the given attachments. 0: under way, mailSendingFinished(int)
    // follows; any other code: the send ended at once and nothing follows.
    virtual int sendReport(const QString& sEmail, const QString& sName, const QString& sSubject, const QString& sBody,
                           const QStringList& attachments) = 0;

    // The account whose user name and e-mail the last report used.
    virtual MailAccount& mailAccount() = 0;

    // The object that emits mailSendingFinished(int) when a started report has ended.
    virtual QObject* sendingNotifier() = 0;
};
