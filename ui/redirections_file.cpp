/*
 * Reads and writes the saved path-redirection rows in the byte layout QDataStream produces for a
 * qint32 count followed by string lists, and moves those bytes to and from a file. Writing goes
 * through QDataStream itself. Reading goes through a bounds-checked reader that walks the same
 * big-endian layout and stops at the first length that does not fit in the bytes left. The file
 * helpers add only opening the file, creating its folder and the whole-file replacement done by
 * QSaveFile.
 */
#include "ui/redirections_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// QDataStream writes this length word instead of a byte count for a null QString.
constexpr quint32 kNullString = 0xFFFFFFFFu;

// Reads the stream by hand: QDataStream's own list reader reserves room for
// the stored count before it has seen any data, so a damaged count could ask
// for gigabytes.
class RedirectionsReader {
public:
    // Holds a reference, so the byte array must outlive the reader; reading starts at offset 0 and
    // only moves forward.
    explicit RedirectionsReader(const QByteArray& data) : m_data(data) {}

    bool readInt32(qint32& iValue)
    {
        quint32 uValue = 0;
        if (!readUInt32(uValue))
            return false;
        iValue = static_cast<qint32>(uValue);
        return true;
    }

    // The caller's list is cleared only after the count has passed its check; when a later string
    // fails, the list keeps the strings read so far and false is returned.
    bool readStringList(QStringList& list)
    {
        // Example: with 10 bytes left after the count, at most 2 strings can fit, so a stored
        // count of 3 is refused before reserve is called.
        quint32 uCount = 0;
        // Every string takes at least its 4-byte length.
        if (!readUInt32(uCount) || uCount > bytesLeft() / 4)
            return false;
        list.clear();
        list.reserve(static_cast<int>(uCount));
        for (quint32 u = 0; u < uCount; ++u) {
            QString sText;
            if (!readString(sText))
                return false;
            list.append(sText);
        }
        return true;
    }

private:
    // This is never negative, because m_iPos only advances after a check that the bytes are there.
    quint64 bytesLeft() const { return static_cast<quint64>(m_data.size() - m_iPos); }

    bool readUInt32(quint32& uValue)
    {
        if (bytesLeft() < 4)
            return false;
        uValue = qFromBigEndian<quint32>(m_data.constData() + m_iPos);
        m_iPos += 4;
        return true;
    }

    bool readString(QString& sText)
    {
        quint32 uBytes = 0;
        if (!readUInt32(uBytes))
            return false;
        // A null string is read back as null rather than empty, so the two stay distinct after a
        // round trip.
        if (uBytes == kNullString) {
            sText = QString();
            return true;
        }
        // Characters are stored as UTF-16 code units of 2 bytes each, so an odd count cannot be
        // whole; for example, 6 bytes give 3 characters.
        if ((uBytes & 1u) != 0 || uBytes > bytesLeft())
            return false;
        const int iUnits = static_cast<int>(uBytes / 2);
        sText.resize(iUnits);
        const char* pBytes = m_data.constData() + m_iPos;
        for (int i = 0; i < iUnits; ++i)
            sText[i] = QChar(qFromBigEndian<quint16>(pBytes + 2 * i));
        m_iPos += static_cast<int>(uBytes);
        return true;
    }

    const QByteArray& m_data;
    int m_iPos = 0;
};

} // namespace

// rows is not cleared first, so rows the caller already holds are kept. Each row is appended only
// once it has been read completely.
bool readRedirections(const QByteArray& data, RedirectionRows& rows)
{
    RedirectionsReader reader(data);
    qint32 iRows = 0;
    if (!reader.readInt32(iRows) || iRows < 0)
        return false;
    for (qint32 i = 0; i < iRows; ++i) {
        QStringList row;
        if (!reader.readStringList(row))
            return false;
        rows.append(row);
    }
    return true;
}

QByteArray writeRedirections(const RedirectionRows& rows)
{
    QByteArray data;
    // The stream's default version and big-endian byte order give the layout the reader expects.
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << static_cast<qint32>(rows.size());
    for (const QStringList& row : rows)
        stream << row;
    return data;
}

QString redirectionsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/redirections.dat");
}

bool loadRedirectionsFile(const QString& sPath, RedirectionRows& rows)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return readRedirections(file.readAll(), rows);
}

bool saveRedirectionsFile(const QString& sPath, const RedirectionRows& rows)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(sPath).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit; returning early
    // discards the temporary file and leaves the old file untouched.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = writeRedirections(rows);
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}
