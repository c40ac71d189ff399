/*
 * Holds the program's version and compares, parses and formats version numbers by major, minor and
 * patch.
 */
#include "app_version.h"

#include <QStringList>
#include <tuple>

const AppVersion programVersion(2, 1, 2);

bool AppVersion::operator<(const AppVersion& other) const
{
    return std::tie(major, minor, patch) < std::tie(other.major, other.minor, other.patch);
}

bool AppVersion::operator==(const AppVersion& other) const
{
    return major == other.major && minor == other.minor && patch == other.patch;
}

AppVersion parseVersion(const QString& sText)
{
    AppVersion version;
    QString numbers = sText;
    // A blank at position 0 is not taken as a suffix separator, so the whole text is parsed as
    // numbers.
    const int blank = numbers.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        version.suffix = numbers.mid(blank + 1);
        numbers.truncate(blank);
    }
    const QStringList parts = numbers.split(QLatin1Char('.'));
    uint16_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i)
        *fields[i] = i < parts.size() ? parts[i].toUShort() : 0;
    return version;
}

QString versionString(const AppVersion& version, int iParts, bool bWithSuffix)
{
    QString text = QString::number(version.major);
    // Any iParts other than 1 or 2, 0 included, gives all three numbers.
    if (iParts != 1)
        text += QLatin1Char('.') + QString::number(version.minor);
    if (iParts != 1 && iParts != 2)
        text += QLatin1Char('.') + QString::number(version.patch);
    if (bWithSuffix && !version.suffix.isEmpty())
        text += QLatin1Char(' ') + version.suffix;
    return text;
}
