#pragma once

#include "media/packets_buffer_reader.h"

#include <gtest/gtest.h>
#include <vector>

// Runs a reader that is set up: one consumer takes the first packet, then
// decoding runs to its end; the samples it decoded (s16).
inline std::vector<int16_t> decodeAll(PacketsBufferReader& reader)
{
    const int iConsumer = reader.registerConsumer();
    reader.start();
    EXPECT_NE(reader.takePacket(iConsumer), nullptr);
    reader.releaseConsumer(iConsumer);
    AudioSamplesBuffer& buffer = reader.samplesBuffer();
    while (buffer.isDecoding())
        buffer.waitForData();
    QMutexLocker locker(&buffer.mutex());
    const auto* pSamples = reinterpret_cast<const int16_t*>(buffer.bytes());
    return std::vector<int16_t>(pSamples, pSamples + buffer.sampleCount());
}
