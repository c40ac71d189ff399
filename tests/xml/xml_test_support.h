#pragma once

#include "media/media_cache_manager.h"
#include "model/clip.h"
#include "model/project.h"
#include "model/sequence.h"
#include "model/settings/cache_settings.h"
#include "model/track.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace xmltest {

// A committed XMEML fixture with "@MEDIA@" replaced by sMediaFolder (without the trailing
// slash), written as sFileName into a new temporary folder. A relative folder replaces the
// whole URL prefix, so the file names relative paths.
QString instantiate(const QString& sFixture, const QString& sMediaFolder, const QString& sFileName);

// Raw content written as sFileName into a new temporary folder.
QString writeFile(const QByteArray& content, const QString& sFileName);

// Cache settings that keep every cache in memory.
CacheSettings unsavedCaches();

// Project and media cache manager as the controller makes them (caches not saved).
struct ImportTarget {
    CacheSettings cacheSettings = unsavedCaches();
    MediaCacheManager manager;
    Project project;

    ImportTarget();
};

// The clip of a track by its start in ms; null when none starts there.
Clip* clipStartingAt(const Track* pTrack, int32_t iStart);

// Runs fn in a child process whose files may not grow beyond iBytes (the signal of
// passing the limit ignored, so writes fail as on a full disk); fn's result.
int resultUnderFileSizeLimit(long iBytes, const std::function<int()>& fn);

// The run-log lines written while an object of this type lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
};

} // namespace xmltest
