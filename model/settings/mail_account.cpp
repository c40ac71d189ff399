/*
 * Resets the account fields that come from the "mail" group.
 */
#include "model/settings/mail_account.h"

void setMailAccountDefaults(MailAccount& account)
{
    account.host.clear();
    account.sender.clear();
    account.password.clear();
    account.recipient.clear();
    account.port = MailAccount::defaultPort;
}
