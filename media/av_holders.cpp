/*
 * Turns FFmpeg error codes into log text, falling back to the number itself.
 */
#include "media/av_holders.h"

namespace av {

QString errorText(int iError)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(iError, text, sizeof(text)) < 0)
        return QStringLiteral("FFmpeg error %1").arg(iError);
    return QString::fromUtf8(text);
}

} // namespace av
