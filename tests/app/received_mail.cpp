#include "received_mail.h"

#include <QRegularExpression>

QString decodedWords(const QByteArray& sValue)
{
    static const QRegularExpression rxWord(QStringLiteral("=\\?utf-8\\?B\\?([^?]*)\\?="));
    QByteArray sBytes;
    auto it = rxWord.globalMatch(QString::fromLatin1(sValue));
    while (it.hasNext())
        sBytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(sBytes);
}

ReceivedMail parseMail(const QByteArray& sData)
{
    QList<QByteArray> lines = sData.split('\n');
    for (QByteArray& sLine : lines) {
        if (sLine.endsWith('\r'))
            sLine.chop(1);
        if (sLine.startsWith('.'))
            sLine.remove(0, 1);
    }
    ReceivedMail mail;
    int i = 0;
    QByteArray sLastHeader;
    for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
        if (lines[i].startsWith(' ')) {
            mail.headers[sLastHeader] += lines[i];
            continue;
        }
        const int iColon = lines[i].indexOf(':');
        sLastHeader = lines[i].left(iColon);
        mail.headers[sLastHeader] = lines[i].mid(iColon + 2);
    }
    // Text part: after its part header and the blank line, up to the next boundary.
    i = lines.indexOf("Content-Type: text/plain; charset=utf-8") + 2;
    for (; i < lines.size() && lines[i] != "--frontier"; ++i)
        mail.bodyLines << QString::fromUtf8(lines[i]);
    i = lines.indexOf("Content-Transfer-Encoding: base64") + 2;
    for (; i > 1 && i < lines.size() && !lines[i].startsWith("--frontier"); ++i)
        mail.attachmentLines << lines[i];
    mail.attachment = QByteArray::fromBase64(mail.attachmentLines.join());
    return mail;
}
