#pragma once

#include <QString>
#include <cstdint>
#include <memory>

struct MediaInfo;

// The audio of a RED .R3D clip served as a byte stream that libavformat can
// demux, with the clip's own media information and metadata.
class RedClipStream {
public:
    virtual ~RedClipStream() = default;

    // AVIO read: bytes copied, or AVERROR_EOF.
    virtual int read(uint8_t* pBuffer, int iSize) = 0;
    // AVIO seek: new position, total size for AVSEEK_SIZE, or -1.
    virtual int64_t seek(int64_t iOffset, int iWhence) = 0;
    virtual void readMediaInfo(MediaInfo& info) = 0;
    // False when the clip has no metadata item of that name.
    virtual bool metadataText(const char* pName, QString& sValue) const = 0;
};

// Opens the RED clip at sPath; 0 or ErrorCode::CannotOpenFile.
int openRedClipStream(const QString& sPath, std::unique_ptr<RedClipStream>& pStream);
