#pragma once

#include "media/av_holders.h"

#include <memory>
#include <unordered_map>

// One opened decoder context per codec id, reused by every later stream of
// that codec in any file. A stream whose configuration differs from the one the
// context was opened with (rate, channels, extradata...) gets it reopened, so a
// second AAC stream with another configuration decodes right; otherwise the
// context is only flushed.
class CodecPool {
public:
    struct Cell {
        av::CodecContextPtr context;
        av::CodecParametersPtr parameters; // what the context was opened with
    };

    // The stream's decoder, opened and flushed; null when no decoder exists or it cannot be opened.
    Cell* openDecoder(const AVFormatContext* pFormat, int iStream);
    // The cell of the stream's codec id (an empty cell is added when there is none).
    Cell* contextFor(const AVFormatContext* pFormat, int iStream);

private:
    static bool sameConfiguration(const AVCodecParameters* pOld, const AVCodecParameters* pNew);
    static bool openCell(Cell& cell, const AVStream* pStream);

    std::unordered_map<int, std::unique_ptr<Cell>> m_cells;
};
