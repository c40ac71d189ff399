#include "app/mail_address.h"

#include <QRegularExpression>

bool isSingleMailAddress(const QString& sAddress)
{
    // The header specials but "." and "@": "," separates mailboxes, ":" ";" make a group, and
    // quotes, comments and brackets can hide or wrap a second address.
    static const QString sSpecials = QStringLiteral("()<>[]:;\\,\"");
    const int iAt = sAddress.indexOf(QLatin1Char('@'));
    if (iAt <= 0 || iAt == sAddress.size() - 1 || sAddress.indexOf(QLatin1Char('@'), iAt + 1) >= 0)
        return false;
    for (const QChar c : sAddress) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace() || c.category() == QChar::Other_Control ||
            sSpecials.contains(c))
            return false;
    }
    return true;
}

bool isPlainHostName(const QString& sHost)
{
    static const QRegularExpression rxHost(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return sHost.size() <= 253 && rxHost.match(sHost).hasMatch();
}
