#pragma once

/* What Morvanta expects of the RED R3D runtime library, which it loads at run
 * time and never links: the entries it resolves by name and their C
 * signatures. Only fixed-width numbers, C strings and opaque handles cross
 * this border. Texts come back through a caller buffer: an entry writes at
 * most uSize - 1 characters and a terminating zero, and returns the full
 * length of the text, so a caller whose buffer was too small asks again. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The runtime library's own id, answered by RED_LIB_ID. */
#define R3D_RUNTIME_LIBRARY_ID 0x52334410u

/* One option handed to the initialise entry; text values are pointers to
 * zero-terminated UTF-8 that stay valid while the runtime is loaded. */
typedef struct R3dRuntimeOption {
    uint64_t key;
    uint64_t value;
} R3dRuntimeOption;

/* One loaded library, as the initialise entry sees the list. */
typedef struct R3dRuntimeLibraryInfo {
    uint32_t id;
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
} R3dRuntimeLibraryInfo;

typedef struct R3dRuntimeClip R3dRuntimeClip;

/* Identity and lifetime entries. */
typedef uint32_t (*R3dNumberEntry)(void);
typedef uint32_t (*R3dTextEntry)(char* pBuffer, uint32_t uSize);
/* Stage 0 gets the options alone (no library list); stages 1 and 2 both.
 * 0 means success. */
typedef int32_t (*R3dInitializeEntry)(uint32_t uStage, const R3dRuntimeOption* pOptions, uint32_t uOptionCount,
                                      const R3dRuntimeLibraryInfo* pLibraries, uint32_t uLibraryCount);
typedef void (*R3dFinalizeEntry)(void);

#define R3D_ENTRY_LIB_ID "RED_LIB_ID"
#define R3D_ENTRY_LIB_MAJOR_VERSION "RED_LIB_MAJOR_VERSION"
#define R3D_ENTRY_LIB_MINOR_VERSION "RED_LIB_MINOR_VERSION"
#define R3D_ENTRY_LIB_PATCH_VERSION "RED_LIB_PATCH_VERSION"
#define R3D_ENTRY_MINIMUM_MAJOR_VERSION "RED_MINIMUM_MAJOR_VERSION"
#define R3D_ENTRY_MINIMUM_MINOR_VERSION "RED_MINIMUM_MINOR_VERSION"
#define R3D_ENTRY_MINIMUM_PATCH_VERSION "RED_MINIMUM_PATCH_VERSION"
#define R3D_ENTRY_STATICLIB_MAJOR_VERSION "RED_STATICLIB_MAJOR_VERSION"
#define R3D_ENTRY_STATICLIB_MINOR_VERSION "RED_STATICLIB_MINOR_VERSION"
#define R3D_ENTRY_STATICLIB_PATCH_VERSION "RED_STATICLIB_PATCH_VERSION"
#define R3D_ENTRY_LIB_BUILD_NAME "RED_LIB_BUILD_NAME"             /* R3dTextEntry */
#define R3D_ENTRY_STATICLIB_BUILD_NAME "RED_STATICLIB_BUILD_NAME" /* R3dTextEntry */
#define R3D_ENTRY_LIB_INITIALIZE "RED_LIB_INITIALIZE"
#define R3D_ENTRY_LIB_FINALIZE "RED_LIB_FINALIZE"
/* Optional: a folder that holds the library to use instead (empty: none). */
#define R3D_ENTRY_REDIRECT "RED_REDIRECT" /* R3dTextEntry */

/* Clip entries. A clip is opened by its UTF-8 path; its status is 0 when it
 * opened. Decoded audio is interleaved signed 32-bit big-endian, one frame
 * holding one sample of every channel. */
typedef R3dRuntimeClip* (*R3dClipOpenEntry)(const char* pUtf8Path);
typedef int32_t (*R3dClipStatusEntry)(const R3dRuntimeClip* pClip);
typedef void (*R3dClipCloseEntry)(R3dRuntimeClip* pClip);
typedef void (*R3dClipDestroyEntry)(R3dRuntimeClip* pClip);
typedef uint32_t (*R3dClipCountEntry)(const R3dRuntimeClip* pClip);
typedef uint64_t (*R3dClipSampleCountEntry)(const R3dRuntimeClip* pClip);
/* *pFrames: in the frames wanted, out the frames decoded. */
typedef void (*R3dClipDecodeAudioEntry)(const R3dRuntimeClip* pClip, uint64_t uFirstFrame, uint64_t* pFrames,
                                        void* pBuffer, uint64_t uBufferSize);
typedef float (*R3dClipRateEntry)(const R3dRuntimeClip* pClip);
typedef uint32_t (*R3dClipTimecodeEntry)(const R3dRuntimeClip* pClip, uint32_t uIndex, char* pBuffer,
                                         uint32_t uSize);
typedef int32_t (*R3dClipHasMetadataEntry)(const R3dRuntimeClip* pClip, const char* pName);
typedef int64_t (*R3dClipMetadataIntEntry)(const R3dRuntimeClip* pClip, const char* pName);
typedef uint32_t (*R3dClipMetadataTextEntry)(const R3dRuntimeClip* pClip, const char* pName, char* pBuffer,
                                             uint32_t uSize);

#define R3D_ENTRY_CLIP_OPEN "R3D_CLIP_OPEN"
#define R3D_ENTRY_CLIP_STATUS "R3D_CLIP_STATUS"
#define R3D_ENTRY_CLIP_CLOSE "R3D_CLIP_CLOSE"
#define R3D_ENTRY_CLIP_DESTROY "R3D_CLIP_DESTROY"
#define R3D_ENTRY_CLIP_AUDIO_CHANNELS "R3D_CLIP_AUDIO_CHANNELS"      /* R3dClipCountEntry */
#define R3D_ENTRY_CLIP_AUDIO_SAMPLES "R3D_CLIP_AUDIO_SAMPLES"        /* per channel */
#define R3D_ENTRY_CLIP_DECODE_AUDIO "R3D_CLIP_DECODE_AUDIO"
#define R3D_ENTRY_CLIP_WIDTH "R3D_CLIP_WIDTH"                        /* R3dClipCountEntry */
#define R3D_ENTRY_CLIP_HEIGHT "R3D_CLIP_HEIGHT"                      /* R3dClipCountEntry */
#define R3D_ENTRY_CLIP_VIDEO_FRAMES "R3D_CLIP_VIDEO_FRAMES"          /* R3dClipCountEntry */
#define R3D_ENTRY_CLIP_VIDEO_RATE "R3D_CLIP_VIDEO_RATE"              /* R3dClipRateEntry */
#define R3D_ENTRY_CLIP_TIMECODE_RATE "R3D_CLIP_TIMECODE_RATE"        /* R3dClipRateEntry */
#define R3D_ENTRY_CLIP_START_TIMECODE "R3D_CLIP_START_TIMECODE"
#define R3D_ENTRY_CLIP_HAS_METADATA "R3D_CLIP_HAS_METADATA"
#define R3D_ENTRY_CLIP_METADATA_INT "R3D_CLIP_METADATA_INT"
#define R3D_ENTRY_CLIP_METADATA_TEXT "R3D_CLIP_METADATA_TEXT"

#ifdef __cplusplus
}
#endif
