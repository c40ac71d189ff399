#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one problem-report mail carries. The reply address may be empty: the mail then has no
// Reply-To and says so in its first body line.
struct MailContent {
    QString from;
    QString to;
    QString replyName;
    QString replyAddress;
    QString subject;
    QString body;
    QStringList attachments; // paths of files attached as application/zip
};

// Builds the whole MIME message as it goes on the wire after DATA: the UTF-8 text part
// quoted-printable, the attachments Base64, CR LF line ends, dot-stuffed, without the final "."
// line. Returns 0, or the error code of an attachment that is missing (-993) or cannot be read
// (-995); then sMessage is left empty.
int buildMailMessage(const MailContent& content, QByteArray& sMessage);

// "=?utf-8?B?...?=" words of at most 45 bytes each (never splitting a character), joined by a
// folding line break, so a long header stays far below the line limit.
QByteArray encodedHeaderWords(const QString& sText);
