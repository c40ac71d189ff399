/*
 * Resolves the RED runtime's clip entries by name from a loaded library into an R3dClipApi. The
 * table is filled only when every name is found.
 */
#include "media/r3d_clip_api.h"

#include "media/r3d_sdk_loader.h"

#include <QLibrary>

namespace {
template <typename EntryT>
bool resolve(QLibrary& library, const char* pName, EntryT& entry)
{
    // A missing name is traced and leaves that entry null, so bind returns false.
    entry = reinterpret_cast<EntryT>(library.resolve(pName));
    if (!entry)
        r3dLog("[NOT FOUND ] %s\n", pName);
    return entry != nullptr;
}
} // namespace

bool R3dClipApi::bind(QLibrary& library)
{
    // Filled in a local copy, so a partial result never replaces the current table.
    R3dClipApi api;
    // Every name is looked up, so the trace lists all that are missing.
    bool bAll = resolve(library, R3D_ENTRY_CLIP_OPEN, api.open);
    bAll &= resolve(library, R3D_ENTRY_CLIP_STATUS, api.status);
    bAll &= resolve(library, R3D_ENTRY_CLIP_CLOSE, api.close);
    bAll &= resolve(library, R3D_ENTRY_CLIP_DESTROY, api.destroy);
    bAll &= resolve(library, R3D_ENTRY_CLIP_AUDIO_CHANNELS, api.audioChannelCount);
    bAll &= resolve(library, R3D_ENTRY_CLIP_AUDIO_SAMPLES, api.audioSampleCount);
    bAll &= resolve(library, R3D_ENTRY_CLIP_DECODE_AUDIO, api.decodeAudioBlock);
    bAll &= resolve(library, R3D_ENTRY_CLIP_WIDTH, api.width);
    bAll &= resolve(library, R3D_ENTRY_CLIP_HEIGHT, api.height);
    bAll &= resolve(library, R3D_ENTRY_CLIP_VIDEO_FRAMES, api.videoFrameCount);
    bAll &= resolve(library, R3D_ENTRY_CLIP_VIDEO_RATE, api.videoFrameRate);
    bAll &= resolve(library, R3D_ENTRY_CLIP_TIMECODE_RATE, api.timecodeFrameRate);
    bAll &= resolve(library, R3D_ENTRY_CLIP_START_TIMECODE, api.startTimecode);
    bAll &= resolve(library, R3D_ENTRY_CLIP_HAS_METADATA, api.hasMetadata);
    bAll &= resolve(library, R3D_ENTRY_CLIP_METADATA_INT, api.metadataInt);
    bAll &= resolve(library, R3D_ENTRY_CLIP_METADATA_TEXT, api.metadataText);
    *this = bAll ? api : R3dClipApi();
    return bAll;
}
