#pragma once

#include <QString>

// The account that sends problem reports. Host, sender and password come from the settings group
// "mail" (empty unless an administrator put them there); they are never written back and never
// logged. With an empty host no report is sent. The user's name and e-mail are persisted in
// "general".
struct MailAccount {
    QString host;
    QString sender; // also the SMTP login name
    QString password;
    QString userName;
    QString userEmail;
};

// Clears host, sender and password; the user's name and e-mail stay as they are.
void setMailAccountDefaults(MailAccount& account);
