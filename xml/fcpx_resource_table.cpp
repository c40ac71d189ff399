/*
 * Keeps the format and asset resources in a vector in document order, with a hash from each id to
 * its vector index. addFormat and addAsset go through entryFor, which reuses the slot of a known
 * id. The by-id lookups go through find, which also checks the kind, while the reverse lookups
 * scan the vector. renameEntry changes an id and then rebuilds the whole hash.
 */
#include "xml/fcpx_resource_table.h"

#include "model/media_link.h"

void FcpxResourceTable::clear()
{
    m_entries.clear();
    m_indexById.clear();
}

FcpxResource& FcpxResourceTable::entryFor(const QString& sId)
{
    const auto it = m_indexById.constFind(sId);
    if (it != m_indexById.constEnd()) {
        FcpxResource& entry = m_entries[*it];
        // A repeated id wipes the old entry but keeps its slot, so the order stays that of the
        // first occurrence.
        entry = FcpxResource();
        entry.id = sId;
        return entry;
    }
    // The index is the vector's size before the append, which is the slot the new entry takes.
    m_indexById.insert(sId, m_entries.size());
    m_entries.emplace_back();
    m_entries.back().id = sId;
    return m_entries.back();
}

void FcpxResourceTable::addFormat(const QString& sId, const QString& sName, const VideoFormat* pFormat)
{
    FcpxResource& entry = entryFor(sId);
    entry.kind = FcpxResourceKind::Format;
    entry.format = std::make_unique<FcpxFormat>(FcpxFormat{sName, pFormat});
}

void FcpxResourceTable::addAsset(const QString& sId, MediaLink* pLink)
{
    FcpxResource& entry = entryFor(sId);
    entry.kind = FcpxResourceKind::Asset;
    entry.link = pLink;
}

const FcpxResource* FcpxResourceTable::find(const QString& sId, int iKind) const
{
    const auto it = m_indexById.constFind(sId);
    // An id held by an entry of the other kind counts as absent.
    if (it == m_indexById.constEnd() || m_entries[*it].kind != iKind)
        return nullptr;
    return &m_entries[*it];
}

const FcpxFormat* FcpxResourceTable::formatById(const QString& sId) const
{
    const FcpxResource* pEntry = find(sId, FcpxResourceKind::Format);
    return pEntry ? pEntry->format.get() : nullptr;
}

MediaLink* FcpxResourceTable::assetById(const QString& sId) const
{
    const FcpxResource* pEntry = find(sId, FcpxResourceKind::Asset);
    return pEntry ? pEntry->link : nullptr;
}

QString FcpxResourceTable::formatIdOf(const VideoFormat* pFormat) const
{
    for (const FcpxResource& entry : m_entries) {
        if (entry.kind == FcpxResourceKind::Format && entry.format->format == pFormat && !entry.id.isEmpty())
            return entry.id;
    }
    return QString();
}

QString FcpxResourceTable::assetIdOf(const MediaLink* pLink) const
{
    if (!pLink)
        return QString();
    // Exact link matches are tried over all entries before any file match, so an exact match later
    // in the order wins over an earlier asset on the same file.
    for (const FcpxResource& entry : m_entries) {
        if (entry.kind == FcpxResourceKind::Asset && entry.link == pLink)
            return entry.id;
    }
    // The import repairs give separate uses of one file links of their own.
    const MediaFile* pFile = pLink->file();
    for (const FcpxResource& entry : m_entries) {
        if (entry.kind == FcpxResourceKind::Asset && pFile && entry.link && entry.link->file() == pFile)
            return entry.id;
    }
    return QString();
}

void FcpxResourceTable::renameEntry(size_t uIndex, const QString& sId)
{
    m_entries[uIndex].id = sId;
    // New ids may repeat old ones of other entries until every entry is renamed.
    m_indexById.clear();
    // QHash::insert replaces an existing key, so a repeated id maps to the later entry until the
    // renaming ends.
    for (size_t u = 0; u < m_entries.size(); ++u)
        m_indexById.insert(m_entries[u].id, u);
}
