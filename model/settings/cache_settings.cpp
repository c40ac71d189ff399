/*
 * Supplies the default per-user cache root and normalizes a chosen root so that it ends in "/",
 * for example "/data/cache" becomes "/data/cache/".
 */
#include "model/settings/cache_settings.h"

#include <QStandardPaths>

QString defaultCacheFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/');
}

QString normalizedCacheFolder(const QString& sFolder)
{
    if (sFolder.isEmpty())
        return defaultCacheFolderPath();
    if (sFolder.endsWith(QLatin1Char('/')))
        return sFolder;
    return sFolder + QLatin1Char('/');
}
