#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class MediaFile;
class MediaLink;
struct VideoFormat;

// One "format" resource of an FCPXML file.
struct FcpxFormat {
    QString name;
    const VideoFormat* format = nullptr; // pooled
};

namespace FcpxResourceKind {
enum : int { Format = 0, Asset = 1 };
} // namespace FcpxResourceKind

// A format or an asset, as the file lists it under its id.
struct FcpxResource {
    int kind = FcpxResourceKind::Format;
    QString id;
    std::unique_ptr<FcpxFormat> format; // kind Format
    MediaLink* link = nullptr;          // kind Asset; owned by the project
};

// The resources of the last FCPXML read, in document order, so a writer numbers them
// the same way in every process. A repeated id replaces its entry in place.
class FcpxResourceTable {
public:
    void clear();
    void addFormat(const QString& sId, const QString& sName, const VideoFormat* pFormat);
    void addAsset(const QString& sId, MediaLink* pLink);

    // Null when no resource of that kind has the id.
    const FcpxFormat* formatById(const QString& sId) const;
    MediaLink* assetById(const QString& sId) const;

    // The id of the first format entry that holds this very pooled record; empty when none.
    QString formatIdOf(const VideoFormat* pFormat) const;
    // The id of the asset of this link, else of the first asset on the same media file;
    // empty when none.
    QString assetIdOf(const MediaLink* pLink) const;

    std::vector<FcpxResource>& entries() { return m_entries; }
    const std::vector<FcpxResource>& entries() const { return m_entries; }
    // Gives an entry a new id (the writer numbers what it writes).
    void renameEntry(size_t uIndex, const QString& sId);

private:
    FcpxResource& entryFor(const QString& sId);
    const FcpxResource* find(const QString& sId, int iKind) const;

    std::vector<FcpxResource> m_entries;
    QHash<QString, size_t> m_indexById;
};
