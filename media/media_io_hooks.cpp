/*
 * Plugs this library's demuxer into MediaFile as three hooks: open builds an avCustomIOContext,
 * fills the file's info from its streams and passes the file's record time through the container's
 * creation time; close deletes the context; the audio hook names the codec of the main audio
 * stream.
 */
#include "media/media_io_hooks.h"

#include "media/av_custom_io_context.h"
#include "model/media_file.h"

namespace {
avCustomIOContext* openIO(MediaFile& file, int* pError)
{
    auto io = std::make_unique<avCustomIOContext>();
    const int iResult = io->open(file.fileInfo());
    if (pError)
        *pError = iResult;
    if (iResult != 0)
        return nullptr;
    io->readStreamInfo(*file.info());
    QDateTime recordTime = file.recordTime();
    io->readCreationTime(recordTime);
    file.setRecordTime(recordTime);
    // Ownership passes to the hook's caller; closeIO is the matching delete.
    return io.release();
}

void closeIO(avCustomIOContext* pIO)
{
    delete pIO;
}

QString audioCodecName(const avCustomIOContext* pIO)
{
    const AVStream* pAudio = pIO ? pIO->mainStreams().second : nullptr;
    return pAudio ? QString::fromLatin1(avcodec_get_name(pAudio->codecpar->codec_id)) : QStringLiteral("no audio");
}
} // namespace

void installMediaIOHooks()
{
    MediaIOHooks hooks;
    hooks.open = &openIO;
    hooks.close = &closeIO;
    hooks.audioCodecName = &audioCodecName;
    MediaFile::setIOHooks(hooks);
}
