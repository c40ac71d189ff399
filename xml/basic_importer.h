#pragma once

#include <QString>

class MediaCacheManager;
class Project;

// An interchange-file reader: fills the project given by setProject, and registers
// every media file it reads with the media cache manager.
class BasicImporter {
public:
    explicit BasicImporter(MediaCacheManager* pMediaCacheManager) : mediaCacheManager(pMediaCacheManager) {}
    BasicImporter(const BasicImporter&) = delete;
    BasicImporter& operator=(const BasicImporter&) = delete;

    // The number of sequence elements read (above 0), or a negative error code.
    virtual int importFile(const QString& sPath) = 0;

    Project* project = nullptr;
    MediaCacheManager* mediaCacheManager = nullptr;
    // Remember, for every sequence read, the element it came from (the writer copies from it).
    bool keepSourceNodes = false;
    QString path;

protected:
    // Owners destroy each importer through its own type.
    ~BasicImporter() = default;
};
