#pragma once

#include <QString>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

// Owners of FFmpeg objects: each frees its object with the call FFmpeg pairs
// with its allocation, so no path can leak or double-free one.
namespace av {

struct FormatInputDeleter {
    void operator()(AVFormatContext* pContext) const { avformat_close_input(&pContext); }
};
struct IOContextDeleter {
    // The buffer may have been replaced by libavformat, so it is freed through the context.
    void operator()(AVIOContext* pContext) const
    {
        av_freep(&pContext->buffer);
        avio_context_free(&pContext);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* pContext) const { avcodec_free_context(&pContext); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* pParameters) const { avcodec_parameters_free(&pParameters); }
};
struct PacketDeleter {
    void operator()(AVPacket* pPacket) const { av_packet_free(&pPacket); }
};
struct FrameDeleter {
    void operator()(AVFrame* pFrame) const { av_frame_free(&pFrame); }
};
struct SwrDeleter {
    void operator()(SwrContext* pContext) const { swr_free(&pContext); }
};
struct MemoryDeleter {
    void operator()(void* pMemory) const { av_free(pMemory); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using MemoryPtr = std::unique_ptr<uint8_t, MemoryDeleter>;

// The text of an FFmpeg error code (av_strerror), for log lines.
QString errorText(int iError);

} // namespace av
