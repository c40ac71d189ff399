#pragma once

#include <QString>

// The account that sends problem reports. Host, sender, password, port and the report mailbox come
// from the settings group "mail" (empty unless an administrator put them there); they are never
// written back and never logged. With an empty host or recipient no report is sent. The user's
// name and e-mail are persisted in "general".
struct MailAccount {
    static constexpr int defaultPort = 465; // SMTP over implicit TLS

    QString host;
    QString sender; // also the SMTP login name
    QString password;
    QString userName;
    QString userEmail;
    QString recipient; // the mailbox that receives reports
    int port = defaultPort;
};

// Clears host, sender, password and recipient and restores the port; the user's name and e-mail
// stay as they are.
void setMailAccountDefaults(MailAccount& account);
