#include "app/mail_message.h"

#include "model/constants.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int kBase64LineLength = 76;
constexpr int kEncodedWordBytes = 45; // 60 Base64 characters, well inside one 75-character word

void appendLine(QByteArray& sMessage, const QByteArray& sLine)
{
    sMessage += sLine;
    sMessage += kCrLf;
}

// CR LF and lone CR become LF, then every LF becomes CR LF: pasted text of any platform arrives
// with the line breaks it showed.
QByteArray normalisedLines(const QString& sText)
{
    QByteArray sBytes = sText.toUtf8();
    sBytes.replace("\r\n", "\n");
    sBytes.replace('\r', '\n');
    sBytes.replace("\n", kCrLf);
    return sBytes;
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
    QByteArray sResult;
    appendLine(sResult, "To: " + content.to.toUtf8());
    appendLine(sResult, "From: " + content.from.toUtf8());
    appendLine(sResult, "Subject: " + encodedHeaderWords(content.subject));
    const bool bReply = !content.replyAddress.isEmpty();
    if (bReply) {
        const QByteArray sAddress = content.replyAddress.toUtf8();
        appendLine(sResult, content.replyName.isEmpty()
                                ? "Reply-To: " + sAddress
                                : "Reply-To: " + encodedHeaderWords(content.replyName) + " <" + sAddress + '>');
    }
    appendLine(sResult, "MIME-Version: 1.0");
    appendLine(sResult, "Content-Type: multipart/mixed; boundary=frontier");
    appendLine(sResult, QByteArray());
    appendLine(sResult, "--frontier");
    appendLine(sResult, "Content-Type: text/plain; charset=utf-8");
    appendLine(sResult, QByteArray());
    if (!bReply) {
        appendLine(sResult, "*** DO NOT REPLY ***");
        appendLine(sResult, QByteArray());
    }
    appendLine(sResult, normalisedLines(content.body));
    appendLine(sResult, QByteArray());

    for (const QString& sPath : content.attachments) {
        QFile file(sPath);
        if (!file.exists())
            return int(ErrorCode::FileDoesNotExist);
        if (!file.open(QIODevice::ReadOnly))
            return int(ErrorCode::CannotOpenFile);
        const QByteArray sData = file.readAll();
        appendLine(sResult, "--frontier");
        appendLine(sResult, "Content-Type: application/zip");
        appendLine(sResult, "Content-Disposition: attachment; filename=" + quotedFileName(sPath) + ';');
        appendLine(sResult, "Content-Transfer-Encoding: base64");
        appendLine(sResult, QByteArray());
        appendBase64Lines(sResult, sData);
    }
    sResult += "--frontier--";
    sMessage = dotStuffed(sResult);
    return 0;
}
