#include "app/mail_message.h"

#include "model/constants.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int kBase64LineLength = 76;
constexpr int kQuotedPrintableLineLength = 76; // the soft break's "=" included
constexpr int kEncodedWordBytes = 45; // 60 Base64 characters, well inside one 75-character word

void appendLine(QByteArray& sMessage, const QByteArray& sLine)
{
    sMessage += sLine;
    sMessage += kCrLf;
}

// CR LF and lone CR become LF: pasted text of any platform arrives with the line breaks it showed.
QByteArray normalisedLines(const QString& sText)
{
    QByteArray sBytes = sText.toUtf8();
    sBytes.replace("\r\n", "\n");
    sBytes.replace('\r', '\n');
    return sBytes;
}

// Quoted-printable text with CR LF line breaks and no line longer than 76 characters, so a long
// paragraph passes every server and relay unchanged. Blanks before a line break are encoded, as
// receivers may strip them; "=" and every byte outside printable ASCII are encoded too.
QByteArray quotedPrintable(const QByteArray& sText)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray sResult;
    sResult.reserve(sText.size() + sText.size() / 2);
    int iLineLength = 0;
    for (int i = 0; i < sText.size(); ++i) {
        const auto c = static_cast<unsigned char>(sText[i]);
        if (c == '\n') {
            sResult += kCrLf;
            iLineLength = 0;
            continue;
        }
        const bool bLastOnLine = i + 1 == sText.size() || sText[i + 1] == '\n';
        const bool bBlank = c == ' ' || c == '\t';
        const bool bLiteral = (c > ' ' && c < 0x7f && c != '=') || (bBlank && !bLastOnLine);
        const int iWidth = bLiteral ? 1 : 3;
        // Anything but the line's last character leaves room for a soft break's "=".
        if (iLineLength + iWidth > kQuotedPrintableLineLength - (bLastOnLine ? 0 : 1)) {
            sResult += '=';
            sResult += kCrLf;
            iLineLength = 0;
        }
        if (bLiteral) {
            sResult += char(c);
        } else {
            sResult += '=';
            sResult += kHex[c >> 4];
            sResult += kHex[c & 0x0f];
        }
        iLineLength += iWidth;
    }
    return sResult;
}

// One more "." in front of every line that begins with one, so no line of the text ends the data.
QByteArray dotStuffed(const QByteArray& sMessage)
{
    QByteArray sResult;
    sResult.reserve(sMessage.size() + sMessage.size() / 64);
    bool bLineStart = true;
    for (const char c : sMessage) {
        if (bLineStart && c == '.')
            sResult += '.';
        sResult += c;
        bLineStart = c == '\n';
    }
    return sResult;
}

// A file name as a quoted header value: quotes, backslashes and control characters become "_".
QByteArray quotedFileName(const QString& sPath)
{
    QByteArray sName = QFileInfo(sPath).fileName().toUtf8();
    for (char& c : sName) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    }
    return '"' + sName + '"';
}

void appendBase64Lines(QByteArray& sMessage, const QByteArray& sData)
{
    const QByteArray sEncoded = sData.toBase64();
    for (int i = 0; i < sEncoded.size(); i += kBase64LineLength)
        appendLine(sMessage, sEncoded.mid(i, kBase64LineLength));
}

// The parts' delimiter. Quoted-printable writes "=" only before two hex digits or a line break,
// Base64 only as trailing padding, and part headers never start with "--", so no line of the
// parts can hold "=_"; the hash of the parts makes it differ from message to message.
QByteArray partBoundary(const QList<QByteArray>& parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QByteArray& sPart : parts)
        hash.addData(sPart);
    return "=_Morvanta_" + hash.result().toHex().left(24);
}

} // namespace

QByteArray encodedHeaderWords(const QString& sText)
{
    const QByteArray sBytes = sText.toUtf8();
    QByteArray sResult;
    int iStart = 0;
    do {
        int iEnd = std::min(iStart + kEncodedWordBytes, int(sBytes.size()));
        // Step back over continuation bytes so a character is never cut in two.
        while (iEnd < sBytes.size() && iEnd > iStart && (static_cast<unsigned char>(sBytes[iEnd]) & 0xC0) == 0x80)
            --iEnd;
        if (!sResult.isEmpty())
            sResult += "\r\n ";
        sResult += "=?utf-8?B?" + sBytes.mid(iStart, iEnd - iStart).toBase64() + "?=";
        iStart = iEnd;
    } while (iStart < sBytes.size());
    return sResult;
}

int buildMailMessage(const MailContent& content, QByteArray& sMessage)
{
    sMessage.clear();
    // Each part: its own header, a blank line, its encoded content.
    QList<QByteArray> parts;
    QByteArray sTextPart;
    appendLine(sTextPart, "Content-Type: text/plain; charset=utf-8");
    appendLine(sTextPart, "Content-Transfer-Encoding: quoted-printable");
    appendLine(sTextPart, QByteArray());
    const bool bReply = !content.replyAddress.isEmpty();
    const QByteArray sText = normalisedLines(content.body);
    appendLine(sTextPart, quotedPrintable(bReply ? sText : "*** DO NOT REPLY ***\n\n" + sText));
    appendLine(sTextPart, QByteArray());
    parts << sTextPart;

    for (const QString& sPath : content.attachments) {
        QFile file(sPath);
        if (!file.exists())
            return int(ErrorCode::FileDoesNotExist);
        if (!file.open(QIODevice::ReadOnly))
            return int(ErrorCode::CannotOpenFile);
        QByteArray sPart;
        appendLine(sPart, "Content-Type: application/zip");
        appendLine(sPart, "Content-Disposition: attachment; filename=" + quotedFileName(sPath) + ';');
        appendLine(sPart, "Content-Transfer-Encoding: base64");
        appendLine(sPart, QByteArray());
        appendBase64Lines(sPart, file.readAll());
        parts << sPart;
    }
    const QByteArray sBoundary = partBoundary(parts);

    QByteArray sResult;
    appendLine(sResult, "To: " + content.to.toUtf8());
    appendLine(sResult, "From: " + content.from.toUtf8());
    appendLine(sResult, "Subject: " + encodedHeaderWords(content.subject));
    if (bReply) {
        const QByteArray sAddress = content.replyAddress.toUtf8();
        appendLine(sResult, content.replyName.isEmpty()
                                ? "Reply-To: " + sAddress
                                : "Reply-To: " + encodedHeaderWords(content.replyName) + " <" + sAddress + '>');
    }
    appendLine(sResult, "MIME-Version: 1.0");
    appendLine(sResult, "Content-Type: multipart/mixed; boundary=\"" + sBoundary + '"');
    appendLine(sResult, QByteArray());
    for (const QByteArray& sPart : parts) {
        appendLine(sResult, "--" + sBoundary);
        sResult += sPart;
    }
    sResult += "--" + sBoundary + "--";
    sMessage = dotStuffed(sResult);
    return 0;
}
