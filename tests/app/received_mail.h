#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A mail as its receiver reads it from the SMTP data: dot-stuffing undone, headers unfolded, the
// text part's lines and the first attachment decoded.
struct ReceivedMail {
    QMap<QByteArray, QByteArray> headers;
    QByteArray textEncoding;     // the text part's Content-Transfer-Encoding
    QList<QByteArray> textLines; // as sent
    QStringList bodyLines;       // decoded
    QList<QByteArray> attachmentLines; // as sent, Base64
    QByteArray attachment;
};

ReceivedMail parseMail(const QByteArray& sData);

// The text of the "=?utf-8?B?...?=" words in a header value.
QString decodedWords(const QByteArray& sValue);
