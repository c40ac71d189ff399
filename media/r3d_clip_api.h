#pragma once

#include "media/r3d_runtime_api.h"

class QLibrary;

// The clip entries of the RED runtime, resolved from one loaded library.
struct R3dClipApi {
    R3dClipOpenEntry open = nullptr;
    R3dClipStatusEntry status = nullptr;
    R3dClipCloseEntry close = nullptr;
    R3dClipDestroyEntry destroy = nullptr;
    R3dClipCountEntry audioChannelCount = nullptr;
    R3dClipSampleCountEntry audioSampleCount = nullptr;
    R3dClipDecodeAudioEntry decodeAudioBlock = nullptr;
    R3dClipCountEntry width = nullptr;
    R3dClipCountEntry height = nullptr;
    R3dClipCountEntry videoFrameCount = nullptr;
    R3dClipRateEntry videoFrameRate = nullptr;
    R3dClipRateEntry timecodeFrameRate = nullptr;
    R3dClipTimecodeEntry startTimecode = nullptr;
    R3dClipHasMetadataEntry hasMetadata = nullptr;
    R3dClipMetadataIntEntry metadataInt = nullptr;
    R3dClipMetadataTextEntry metadataText = nullptr;

    static const char* name() { return "ClipApi"; }

    // Resolves every entry from library; when one is missing the table stays
    // empty and the result is false.
    bool bind(QLibrary& library);
    void clear() { *this = R3dClipApi(); }
    bool loaded() const { return open != nullptr; }
};
