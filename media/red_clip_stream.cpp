#include "media/red_clip_stream.h"

#include "model/constants.h"
#include "model/logging.h"

// RED clips need the RED runtime, which this build does not bridge yet: every
// clip reports that it cannot be opened, like a clip the runtime refuses.
int openRedClipStream(const QString& sPath, std::unique_ptr<RedClipStream>& pStream)
{
    pStream.reset();
    qCDebug(lcSynch) << "RED clip cannot be opened, no RED runtime bridge:" << sPath;
    return ErrorCode::CannotOpenFile;
}
