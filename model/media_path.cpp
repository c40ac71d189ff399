#include "model/media_path.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace {

bool isDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "/X:/..." left by a host prefix of a URL written on Windows.
void dropSlashBeforeDrive(QString& sPath)
{
    if (sPath.size() >= 4 && sPath[0] == QLatin1Char('/') && isDriveLetter(sPath[1]) && sPath[2] == QLatin1Char(':') &&
        (sPath[3] == QLatin1Char('/') || sPath[3] == QLatin1Char('\\')))
        sPath.remove(0, 1);
}

} // namespace

QString normaliseMediaPath(const QString& sPath)
{
    static const QString sFileScheme = QStringLiteral("file:");
    QString s = sPath;
    if (s.startsWith(sFileScheme)) {
        // The display string still holds what a URL must keep encoded
        // ("%3A", "%23", "%25"): one more decoding gives the file name.
        s = QUrl::fromPercentEncoding(QUrl(s, QUrl::TolerantMode).toDisplayString().toUtf8());
        if (s.startsWith(sFileScheme))
            s.remove(0, sFileScheme.size());
    }

    // Host prefixes: the leading "/" of the path itself stays.
    static const QString sLocalHost = QStringLiteral("//localhost/");
    static const QString sLongPath = QStringLiteral("//?/");
    const QString sThisHost = QStringLiteral("//") + QSysInfo::machineHostName() + QLatin1Char('/');
    if (s.startsWith(sLocalHost)) {
        s.remove(0, sLocalHost.size() - 1);
        dropSlashBeforeDrive(s);
    } else if (s.startsWith(sLongPath)) {
        s.remove(0, sLongPath.size());
    } else if (s.startsWith(QStringLiteral("///"))) {
        s.remove(0, 2);
        dropSlashBeforeDrive(s);
    } else if (sThisHost.size() > 3 && s.startsWith(sThisHost)) {
        s.remove(0, sThisHost.size() - 1);
        dropSlashBeforeDrive(s);
    }

    // A drive letter that lost its colon.
    if (s.size() >= 2 && s[0] >= QLatin1Char('A') && s[0] <= QLatin1Char('Z') &&
        (s[1] == QLatin1Char('/') || s[1] == QLatin1Char('\\')))
        s.insert(1, QLatin1Char(':'));
    return s;
}

QDateTime fileRecordTime(const QFileInfo& fileInfo)
{
    const QDateTime created = fileInfo.birthTime();
    const QDateTime modified = fileInfo.lastModified();
    if (created.isValid() && modified.isValid())
        return std::min(created, modified);
    return created.isValid() ? created : modified;
}
