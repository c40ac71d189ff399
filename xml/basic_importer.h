#pragma once

#include "model/constants.h"

#include <QString>

class MediaCacheManager;
class Project;

// An interchange-file reader (and writer): fills the project given by setProject, and registers
// every media file it reads with the media cache manager.
class BasicImporter {
public:
    explicit BasicImporter(MediaCacheManager* pMediaCacheManager) : mediaCacheManager(pMediaCacheManager) {}
    BasicImporter(const BasicImporter&) = delete;
    BasicImporter& operator=(const BasicImporter&) = delete;

    // The number of sequence elements read (above 0), or a negative error code.
    virtual int importFile(const QString& sPath) = 0;
    // Writes every sequence of the project into one file: 0 or a negative error code.
    // A format that exports only through its own per-sequence call answers -998.
    virtual int exportFile(const QString& sPath, bool bFlag)
    {
        Q_UNUSED(sPath)
        Q_UNUSED(bFlag)
        return ErrorCode::GeneralError;
    }

    Project* project = nullptr;
    MediaCacheManager* mediaCacheManager = nullptr;
    // Remember, for every sequence read, the element it came from (the writer copies from it).
    bool keepSourceNodes = false;
    QString path;

protected:
    // Owners destroy each importer through its own type.
    ~BasicImporter() = default;
};
