#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The path redirections kept across runs in "redirections.dat": a QDataStream
// (big-endian, no header) holding a signed 32-bit row count and that many
// string lists, one per rule (old path, old file suffix, new path, new file
// suffix). A row is the list as read, so a list of another length is kept as it is.
using RedirectionRows = QList<QStringList>;

// Reads the rows out of the file's bytes. Every complete row is appended to
// rows; the read stops at the first row that is not all there (a negative row
// count, a count or length beyond the bytes left, an odd string length), adds
// nothing of it and returns false. Bytes after the last row are ignored.
bool readRedirections(const QByteArray& data, RedirectionRows& rows);
// The file's bytes for the rows.
QByteArray writeRedirections(const RedirectionRows& rows);

// The per-user file: the configuration folder + "/redirections.dat".
QString redirectionsFilePath();
// False when the file cannot be read or is damaged; rows then holds the
// complete rows before the damage.
bool loadRedirectionsFile(const QString& sPath, RedirectionRows& rows);
// Creates the folder and replaces the file as a whole: when anything fails
// the old file stays as it was and false is returned.
bool saveRedirectionsFile(const QString& sPath, const RedirectionRows& rows);
