/*
 * Maps settings group names to the spelling the native store keeps, so keys that are read back
 * match the keys written.
 */
#include "model/settings/settings_group.h"

#include <QtGlobal>

QString storedGroup(const char* sGroup)
{
    const QString sName = QLatin1String(sGroup);
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return sName;
#else
    // Any casing of "general", such as "GENERAL", becomes "General".
    return sName.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ? QStringLiteral("General") : sName;
#endif
}

QString storedKey(const char* sGroup, const char* sKey)
{
    return storedGroup(sGroup) + QLatin1Char('/') + QLatin1String(sKey);
}
