/*
 * Turns the raw DATA received by a test SMTP server back into what a receiver would see, and
 * decodes UTF-8 Base64 words in header values. parseMail reads the headers in one pass, then finds
 * the text part and the Base64 part by exact header lines, so it reads only mails that carry those
 * lines.
 */
#include "received_mail.h"

#include <QRegularExpression>

// Each match's payload is decoded and the bytes are joined before UTF-8 conversion, so a character
// split over two words comes out whole; text outside the words is dropped.
QString decodedWords(const QByteArray& sValue)
{
    static const QRegularExpression rxWord(QStringLiteral("=\\?utf-8\\?B\\?([^?]*)\\?="));
    QByteArray sBytes;
    auto it = rxWord.globalMatch(QString::fromLatin1(sValue));
    while (it.hasNext())
        sBytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(sBytes);
}

namespace {

// As a receiver decodes it: blanks at line ends dropped (a relay may have added them), soft breaks
// joined, "=XX" turned into its byte.
QByteArray fromQuotedPrintable(const QList<QByteArray>& lines)
{
    QByteArray sJoined;
    for (const QByteArray& sLine : lines) {
        QByteArray sTrimmed = sLine;
        while (sTrimmed.endsWith(' ') || sTrimmed.endsWith('\t'))
            sTrimmed.chop(1);
        if (sTrimmed.endsWith('='))
            sJoined += sTrimmed.chopped(1);
        else
            sJoined += sTrimmed + "\r\n";
    }
    sJoined.chop(2);
    // With '=' as the escape, "caf=C3=A9" gives the bytes of "café".
    return QByteArray::fromPercentEncoding(sJoined, '=');
}

} // namespace

ReceivedMail parseMail(const QByteArray& sData)
{
    // Every line, headers included, loses its CR and one leading dot, which undoes dot-stuffing:
    // "..x" reads ".x".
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
        // A line starting with a blank continues the previous header and is appended as it stands,
        // leading blank kept.
        if (lines[i].startsWith(' ')) {
            mail.headers[sLastHeader] += lines[i];
            continue;
        }
        const int iColon = lines[i].indexOf(':');
        sLastHeader = lines[i].left(iColon);
        // The value starts two past the colon, so "Reply-To: ann@x" gives "ann@x".
        mail.headers[sLastHeader] = lines[i].mid(iColon + 2);
    }
    // The delimiter as the Content-Type header names it.
    static const QRegularExpression rxBoundary(QStringLiteral("boundary=\"?([^\";]+)"));
    const QByteArray sDelimiter =
        "--" + rxBoundary.match(QString::fromLatin1(mail.headers.value("Content-Type"))).captured(1).toLatin1();
    // Text part: its part header up to the blank line, then the text up to the next boundary.
    i = lines.indexOf("Content-Type: text/plain; charset=utf-8") + 1;
    for (; i > 0 && i < lines.size() && !lines[i].isEmpty(); ++i) {
        if (lines[i].startsWith("Content-Transfer-Encoding: "))
            mail.textEncoding = lines[i].mid(27);
    }
    for (++i; i > 1 && i < lines.size() && lines[i] != sDelimiter; ++i)
        mail.textLines << lines[i];
    const QByteArray sText = mail.textEncoding == "quoted-printable" ? fromQuotedPrintable(mail.textLines)
                                                                     : mail.textLines.join("\r\n");
    for (const QByteArray& sLine : sText.split('\n'))
        mail.bodyLines << QString::fromUtf8(sLine.endsWith('\r') ? sLine.chopped(1) : sLine);
    // Skips the encoding line and the one after it; when absent, i becomes 1 and the guard stops
    // the loop. startsWith also stops at the closing delimiter with its trailing "--".
    i = lines.indexOf("Content-Transfer-Encoding: base64") + 2;
    for (; i > 1 && i < lines.size() && !lines[i].startsWith(sDelimiter); ++i)
        mail.attachmentLines << lines[i];
    mail.attachment = QByteArray::fromBase64(mail.attachmentLines.join());
    return mail;
}
