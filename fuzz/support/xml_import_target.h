#pragma once

#include "media/media_cache_manager.h"
#include "model/project.h"
#include "model/settings/cache_settings.h"
#include "xml/xml_interchange.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The import side of the program as the controller builds it (no main window, no prompts: the
// repairs log their notices and the path fixer is never asked), with caches kept in memory.
// One per process: importing clears what the previous input left.
class XmlImportTarget {
public:
    XmlImportTarget();

    // Writes the bytes as sFileName into the work folder and imports that file: the number
    // of sequences read or a negative error code. The suffix picks the reader tried first.
    int importBytes(const uint8_t* pData, size_t uSize, const QString& sFileName);

    XmlInterchange& interchange() { return m_interchange; }
    Project& project() { return m_project; }

private:
    CacheSettings m_cacheSettings;
    MediaCacheManager m_manager;
    Project m_project;
    XmlInterchange m_interchange;
};
