/*
 * Builds the import chain the fuzz targets use: unsaved cache settings rooted in the work folder
 * feed the media cache manager, which the interchange uses to import into this object's project.
 */
#include "xml_import_target.h"

#include "fuzz_workspace.h"

#include "model/constants.h"

namespace {

CacheSettings unsavedCaches()
{
    CacheSettings settings;
    settings.save = false;
    settings.folderPath = fuzzws::folder();
    return settings;
}

} // namespace

// The initializer list depends on the declaration order: the settings come before the manager, and
// both come before the interchange.
XmlImportTarget::XmlImportTarget()
    : m_cacheSettings(unsavedCaches()), m_manager(m_cacheSettings), m_interchange(&m_manager, nullptr)
{
    m_interchange.setProject(&m_project);
}

int XmlImportTarget::importBytes(const uint8_t* pData, size_t uSize, const QString& sFileName)
{
    const QString sPath = fuzzws::folder() + sFileName;
    if (!fuzzws::writeFile(sPath, pData, uSize))
        return ErrorCode::CannotOpenFile;
    return m_interchange.importFile(sPath);
}
