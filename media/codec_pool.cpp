/*
 * Hands out one decoder context per codec id. openDecoder reuses a context opened with parameters
 * equal to the stream's, only flushing it; otherwise openCell rebuilds the cell from the stream
 * and keeps a copy of its parameters for the next comparison. A failed open removes the cell.
 */
#include "media/codec_pool.h"

#include "model/logging.h"

#include <cstring>

namespace {
// Null for a missing format or an out-of-range index.
const AVStream* streamOf(const AVFormatContext* pFormat, int iStream)
{
    if (!pFormat || iStream < 0 || unsigned(iStream) >= pFormat->nb_streams)
        return nullptr;
    return pFormat->streams[iStream];
}

// Streams that state only a channel count are decoded with that count's default layout.
void fillDefaultLayout(AVChannelLayout& layout)
{
    // An unspecified order with 2 channels becomes the default 2-channel layout; a known order or
    // zero channels stays as it is.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels > 0) {
        const int iChannels = layout.nb_channels;
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, iChannels);
    }
}
} // namespace

CodecPool::Cell* CodecPool::contextFor(const AVFormatContext* pFormat, int iStream)
{
    const AVStream* pStream = streamOf(pFormat, iStream);
    if (!pStream)
        return nullptr;
    // Keyed by codec id alone, so streams of one codec in different files share the cell.
    std::unique_ptr<Cell>& cell = m_cells[int(pStream->codecpar->codec_id)];
    if (!cell)
        cell = std::make_unique<Cell>();
    return cell.get();
}

CodecPool::Cell* CodecPool::openDecoder(const AVFormatContext* pFormat, int iStream)
{
    const AVStream* pStream = streamOf(pFormat, iStream);
    if (!pStream)
        return nullptr;
    const int iCodecId = int(pStream->codecpar->codec_id);
    const auto found = m_cells.find(iCodecId);
    if (found != m_cells.end() && found->second->context &&
        sameConfiguration(found->second->parameters.get(), pStream->codecpar)) {
        AVCodecContext* pContext = found->second->context.get();
        // Flushing drops frames left from the previous stream; the time base can differ even when
        // the configuration matches.
        avcodec_flush_buffers(pContext);
        pContext->pkt_timebase = pStream->time_base;
        return found->second.get();
    }
    Cell* pCell = contextFor(pFormat, iStream);
    if (!openCell(*pCell, pStream)) {
        // openCell has already emptied the cell, so it is removed rather than kept without a
        // context.
        m_cells.erase(iCodecId);
        return nullptr;
    }
    return pCell;
}

bool CodecPool::openCell(Cell& cell, const AVStream* pStream)
{
    // Released first, so a failed open leaves no decoder of another configuration in the cell.
    cell.context.reset();
    cell.parameters.reset();
    const AVCodec* pDecoder = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pDecoder) {
        qCDebug(lcSynch) << "No decoder for codec" << avcodec_get_name(pStream->codecpar->codec_id);
        return false;
    }
    av::CodecContextPtr context(avcodec_alloc_context3(pDecoder));
    av::CodecParametersPtr parameters(avcodec_parameters_alloc());
    if (!context || !parameters)
        return false;
    int iResult = avcodec_parameters_to_context(context.get(), pStream->codecpar);
    if (iResult >= 0)
        iResult = avcodec_parameters_copy(parameters.get(), pStream->codecpar);
    if (iResult < 0) {
        qCDebug(lcSynch) << "Decoder parameters not taken:" << av::errorText(iResult);
        return false;
    }
    // Filled before opening so the decoder gets a full layout, and again after in case it leaves
    // an unspecified one.
    fillDefaultLayout(context->ch_layout);
    context->pkt_timebase = pStream->time_base;
    iResult = avcodec_open2(context.get(), pDecoder, nullptr);
    if (iResult < 0) {
        qCDebug(lcSynch) << "Decoder" << pDecoder->name << "not opened:" << av::errorText(iResult);
        return false;
    }
    fillDefaultLayout(context->ch_layout);
    cell.context = std::move(context);
    cell.parameters = std::move(parameters);
    return true;
}

bool CodecPool::sameConfiguration(const AVCodecParameters* pOld, const AVCodecParameters* pNew)
{
    // A cell without stored parameters never matches.
    if (!pOld)
        return false;
    // Extradata is compared byte by byte; two AAC streams at 44100 and 48000 Hz differ in
    // sample_rate and force a reopen.
    return pOld->codec_id == pNew->codec_id && pOld->codec_tag == pNew->codec_tag && pOld->format == pNew->format &&
           pOld->sample_rate == pNew->sample_rate && pOld->block_align == pNew->block_align &&
           pOld->bits_per_coded_sample == pNew->bits_per_coded_sample && pOld->frame_size == pNew->frame_size &&
           av_channel_layout_compare(&pOld->ch_layout, &pNew->ch_layout) == 0 &&
           pOld->extradata_size == pNew->extradata_size &&
           (pOld->extradata_size == 0 || std::memcmp(pOld->extradata, pNew->extradata, pOld->extradata_size) == 0);
}
