// A fake RED runtime for the tests: it serves the entries Morvanta's loader
// and audio bridge expect, and reads "clips" that are small key=value text
// files ("channels", "samples", "samplerate", "width", "timecode", ...).
// Decoded audio is fakeRedSample() as interleaved signed 32-bit big-endian.
// Plain C inside: no C++ library objects, so the library unloads cleanly.

#include "fake_red_signal.h"
#include "media/r3d_runtime_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
// FAKE_EXPORT gives every entry C linkage and exports it from the shared library, so the loader
// can find it by its plain name on Windows and elsewhere.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifndef FAKE_LIB_ID
// Each FAKE_ setting can be predefined by the build to produce another variant of the fake; these
// are the defaults.
#define FAKE_LIB_ID R3D_RUNTIME_LIBRARY_ID
#endif
#ifndef FAKE_MINOR
#define FAKE_MINOR 1
#endif
#ifndef FAKE_MINIMUM_MINOR
#define FAKE_MINIMUM_MINOR 0
#endif
#ifndef FAKE_STAGE1_RESULT
// FAKE_STAGE1_RESULT is what RED_LIB_INITIALIZE returns for stage 1 once its option and library
// checks pass.
#define FAKE_STAGE1_RESULT 0
#endif

// A parsed clip holds at most 32 items; keys must be shorter than 64 bytes and values are cut to
// 255 bytes plus the terminator.
enum { kMaxItems = 32, kMaxKey = 64, kMaxValue = 256 };

struct FakeItem {
    char key[kMaxKey];
    char value[kMaxValue];
};

namespace {

// Copies as much of pText as fits and always terminates the buffer, but returns the full length,
// so a null buffer or size 0 asks for the length and a result of uSize or more means truncation.
// Example: "fake-static" (11 characters) into 8 bytes copies 7 and returns 11.
uint32_t copyText(const char* pText, char* pBuffer, uint32_t uSize)
{
    const size_t uLength = strlen(pText);
    if (pBuffer && uSize > 0) {
        // uSize - 1 leaves room for the terminator; the uSize > 0 guard keeps it from wrapping
        // around.
        const size_t uCopied = uLength < uSize - 1 ? uLength : uSize - 1;
        memcpy(pBuffer, pText, uCopied);
        pBuffer[uCopied] = '\0';
    }
    return (uint32_t)uLength;
}

} // namespace

// status is 0 for a readable clip, 2 when the file could not be opened, 3 when it lacks channels
// or samples; closed is set by R3D_CLIP_CLOSE; items keep the file's order.
struct R3dRuntimeClip {
    int32_t status;
    int closed;
    FakeItem items[kMaxItems];
    int itemCount;
};

namespace {

// Linear search in file order, so for a repeated key the first line wins; NULL when the key is
// absent.
const char* itemValue(const R3dRuntimeClip* pClip, const char* pKey)
{
    for (int i = 0; i < pClip->itemCount; ++i) {
        if (strcmp(pClip->items[i].key, pKey) == 0)
            return pClip->items[i].value;
    }
    return NULL;
}

// A missing key gives 0; strtoull reads only leading decimal digits, so "48k" gives 48 and text
// without digits gives 0.
uint64_t itemNumber(const R3dRuntimeClip* pClip, const char* pKey)
{
    const char* pValue = itemValue(pClip, pKey);
    return pValue ? strtoull(pValue, NULL, 10) : 0;
}

// Like itemNumber but for rates: a missing or non-numeric value gives 0.0f.
float itemRate(const R3dRuntimeClip* pClip, const char* pKey)
{
    const char* pValue = itemValue(pClip, pKey);
    return pValue ? strtof(pValue, NULL) : 0.0f;
}

// Reads until end of file or until 32 items are stored; later lines are ignored. Lines without
// '=', with an empty key or with a key of 64 bytes or more are skipped.
void readClip(R3dRuntimeClip* pClip, FILE* pFile)
{
    // Room for the longest key, '=', a full value and the line end; a longer line is split by
    // fgets and its rest read as a line of its own.
    char line[kMaxKey + kMaxValue + 2];
    while (fgets(line, sizeof(line), pFile) && pClip->itemCount < kMaxItems) {
        // Cutting at the first CR or LF makes CRLF files give the same values and keeps the line
        // end out of the value.
        line[strcspn(line, "\r\n")] = '\0';
        char* pEquals = strchr(line, '=');
        // The key length check means the key always fits its field without truncation.
        if (!pEquals || pEquals == line || (size_t)(pEquals - line) >= kMaxKey)
            continue;
        *pEquals = '\0';
        // The value is cut to 255 bytes by copyText if longer.
        FakeItem* pItem = &pClip->items[pClip->itemCount++];
        copyText(line, pItem->key, sizeof(pItem->key));
        copyText(pEquals + 1, pItem->value, sizeof(pItem->value));
    }
    // A clip is what states its audio; anything else the runtime cannot open.
    pClip->status = itemValue(pClip, "channels") && itemValue(pClip, "samples") ? 0 : 3;
}

} // namespace

// Reports library version 7.FAKE_MINOR.0, minimum version 7.FAKE_MINIMUM_MINOR.0 and static
// library version 7.FAKE_MINOR.0.
FAKE_EXPORT uint32_t RED_LIB_ID(void) { return FAKE_LIB_ID; }
FAKE_EXPORT uint32_t RED_LIB_MAJOR_VERSION(void) { return 7; }
FAKE_EXPORT uint32_t RED_LIB_MINOR_VERSION(void) { return FAKE_MINOR; }
FAKE_EXPORT uint32_t RED_LIB_PATCH_VERSION(void) { return 0; }
FAKE_EXPORT uint32_t RED_MINIMUM_MAJOR_VERSION(void) { return 7; }
FAKE_EXPORT uint32_t RED_MINIMUM_MINOR_VERSION(void) { return FAKE_MINIMUM_MINOR; }
FAKE_EXPORT uint32_t RED_MINIMUM_PATCH_VERSION(void) { return 0; }
FAKE_EXPORT uint32_t RED_STATICLIB_MAJOR_VERSION(void) { return 7; }
FAKE_EXPORT uint32_t RED_STATICLIB_MINOR_VERSION(void) { return FAKE_MINOR; }
FAKE_EXPORT uint32_t RED_STATICLIB_PATCH_VERSION(void) { return 0; }
// The build name is "fake-" joined with FAKE_VARIANT, which has no default here and so must come
// from the build.
FAKE_EXPORT uint32_t RED_LIB_BUILD_NAME(char* pBuffer, uint32_t uSize) { return copyText("fake-" FAKE_VARIANT, pBuffer, uSize); }
FAKE_EXPORT uint32_t RED_STATICLIB_BUILD_NAME(char* pBuffer, uint32_t uSize) { return copyText("fake-static", pBuffer, uSize); }

// Returns 90 unless some option has key 10 and value 7; for stages above 0 also returns 91 unless
// the first listed library has the fake's ID; then stage 1 gives FAKE_STAGE1_RESULT and every
// other stage 0. Example: stage 0 with option {10, 7} and no libraries gives 0.
FAKE_EXPORT int32_t RED_LIB_INITIALIZE(uint32_t uStage, const R3dRuntimeOption* pOptions, uint32_t uOptionCount,
                                       const R3dRuntimeLibraryInfo* pLibraries, uint32_t uLibraryCount)
{
    // The loader must say who it is, and list this library from stage 1 on.
    int bLoaderVersion = 0;
    // Any matching option sets the flag and the others are ignored; with zero options the call
    // returns 90.
    for (uint32_t i = 0; i < uOptionCount; ++i)
        bLoaderVersion |= pOptions[i].key == 10 && pOptions[i].value == 7;
    if (!bLoaderVersion)
        return 90;
    // Only the first library entry is checked.
    if (uStage > 0 && (uLibraryCount == 0 || pLibraries[0].id != FAKE_LIB_ID))
        return 91;
    return uStage == 1 ? FAKE_STAGE1_RESULT : 0;
}

#ifndef FAKE_OMIT_FINALIZE
// Does nothing; defining FAKE_OMIT_FINALIZE builds a library without this entry.
FAKE_EXPORT void RED_LIB_FINALIZE(void) {}
#endif

#ifdef FAKE_REDIRECT
// Exists only when FAKE_REDIRECT is defined, and hands back that text through copyText.
FAKE_EXPORT uint32_t RED_REDIRECT(char* pBuffer, uint32_t uSize) { return copyText(FAKE_REDIRECT, pBuffer, uSize); }
#endif

// Returns a clip even when the file is missing or unreadable; only a failed calloc gives NULL. The
// caller reads R3D_CLIP_STATUS and frees with R3D_CLIP_DESTROY.
FAKE_EXPORT R3dRuntimeClip* R3D_CLIP_OPEN(const char* pUtf8Path)
{
    R3dRuntimeClip* pClip = (R3dRuntimeClip*)calloc(1, sizeof(R3dRuntimeClip));
    if (!pClip)
        return NULL;
    // Status 2 stays when fopen fails; readClip replaces it with 0 or 3.
    pClip->status = 2;
    FILE* pFile = fopen(pUtf8Path, "r");
    if (pFile) {
        readClip(pClip, pFile);
        fclose(pFile);
    }
    return pClip;
}

FAKE_EXPORT int32_t R3D_CLIP_STATUS(const R3dRuntimeClip* pClip) { return pClip->status; }
// Close only marks the clip: metadata still reads, decoding then yields zero frames, and the
// memory is freed only by R3D_CLIP_DESTROY.
FAKE_EXPORT void R3D_CLIP_CLOSE(R3dRuntimeClip* pClip) { pClip->closed = 1; }
FAKE_EXPORT void R3D_CLIP_DESTROY(R3dRuntimeClip* pClip) { free(pClip); }
FAKE_EXPORT uint32_t R3D_CLIP_AUDIO_CHANNELS(const R3dRuntimeClip* pClip) { return (uint32_t)itemNumber(pClip, "channels"); }
FAKE_EXPORT uint64_t R3D_CLIP_AUDIO_SAMPLES(const R3dRuntimeClip* pClip) { return itemNumber(pClip, "samples"); }

#ifndef FAKE_OMIT_DECODE
// "over_report" makes the runtime claim frames it did not write, as a runtime
// that switched clips under the caller might.
FAKE_EXPORT void R3D_CLIP_DECODE_AUDIO(const R3dRuntimeClip* pClip, uint64_t uFirstFrame, uint64_t* pFrames,
                                       void* pBuffer, uint64_t uBufferSize)
{
    // *pFrames comes in as the frames asked for and goes out as the frames written plus the clip's
    // "over_report" value.
    const uint32_t uChannels = (uint32_t)itemNumber(pClip, "channels");
    const uint64_t uSamples = itemNumber(pClip, "samples");
    uint64_t uFrames = *pFrames;
    // Zero frames when the clip has no channels, is closed, or the first frame is at or past the
    // end.
    if (uChannels == 0 || pClip->closed || uFirstFrame >= uSamples) {
        *pFrames = 0;
        return;
    }
    // Clamp to the frames left: samples 1000, first frame 990, 50 asked gives 10.
    if (uFrames > uSamples - uFirstFrame)
        uFrames = uSamples - uFirstFrame;
    // Clamp to the buffer at 4 bytes per channel and frame: 2 channels and a 100-byte buffer allow
    // 100 / 8 = 12 frames.
    if (uFrames > uBufferSize / (uChannels * 4u))
        uFrames = uBufferSize / (uChannels * 4u);
    unsigned char* pOut = (unsigned char*)pBuffer;
    for (uint64_t f = 0; f < uFrames; ++f) {
        for (uint32_t c = 0; c < uChannels; ++c) {
            // The sample depends on the absolute frame, so decoding in chunks gives the same
            // stream as one call.
            const uint32_t v = (uint32_t)fakeRedSample(uFirstFrame + f, c);
            // Most significant byte first, which makes the output big-endian.
            pOut[0] = (unsigned char)(v >> 24);
            pOut[1] = (unsigned char)(v >> 16);
            pOut[2] = (unsigned char)(v >> 8);
            pOut[3] = (unsigned char)v;
            pOut += 4;
        }
    }
    *pFrames = uFrames + itemNumber(pClip, "over_report");
}
#endif

// Missing keys give 0; the casts keep only the low 32 bits of larger numbers.
FAKE_EXPORT uint32_t R3D_CLIP_WIDTH(const R3dRuntimeClip* pClip) { return (uint32_t)itemNumber(pClip, "width"); }
FAKE_EXPORT uint32_t R3D_CLIP_HEIGHT(const R3dRuntimeClip* pClip) { return (uint32_t)itemNumber(pClip, "height"); }
FAKE_EXPORT uint32_t R3D_CLIP_VIDEO_FRAMES(const R3dRuntimeClip* pClip) { return (uint32_t)itemNumber(pClip, "frames"); }
FAKE_EXPORT float R3D_CLIP_VIDEO_RATE(const R3dRuntimeClip* pClip) { return itemRate(pClip, "video_rate"); }
FAKE_EXPORT float R3D_CLIP_TIMECODE_RATE(const R3dRuntimeClip* pClip) { return itemRate(pClip, "timecode_rate"); }

// Only index 0 has a timecode; any other index or a missing key writes an empty string and returns
// 0.
FAKE_EXPORT uint32_t R3D_CLIP_START_TIMECODE(const R3dRuntimeClip* pClip, uint32_t uIndex, char* pBuffer,
                                             uint32_t uSize)
{
    const char* pValue = uIndex == 0 ? itemValue(pClip, "timecode") : NULL;
    return copyText(pValue ? pValue : "", pBuffer, uSize);
}

// Any key of the clip file counts as metadata, including "channels" and "samples".
FAKE_EXPORT int32_t R3D_CLIP_HAS_METADATA(const R3dRuntimeClip* pClip, const char* pName)
{
    return itemValue(pClip, pName) != NULL;
}

// Parsed signed, so negative values come through; a missing or non-numeric value gives 0.
FAKE_EXPORT int64_t R3D_CLIP_METADATA_INT(const R3dRuntimeClip* pClip, const char* pName)
{
    const char* pValue = itemValue(pClip, pName);
    return pValue ? strtoll(pValue, NULL, 10) : 0;
}

FAKE_EXPORT uint32_t R3D_CLIP_METADATA_TEXT(const R3dRuntimeClip* pClip, const char* pName, char* pBuffer,
                                            uint32_t uSize)
{
    const char* pValue = itemValue(pClip, pName);
    return copyText(pValue ? pValue : "", pBuffer, uSize);
}
