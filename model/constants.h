#pragma once

#include "model/checked_at.h"
#include "model/cache_root_folder.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>

extern "C" {
#include <libavutil/rational.h>
}

// The fixed vocabulary of the program: built once before main and never
// changed afterwards (apart from clipStateColors, see below), so every thread
// may read them without a lock. Ordered tables are std::map because several
// users walk them in key order; look them up with checkedAt() where the key
// must exist.

// Result codes: 0 success, negative failures. Messages are translation keys
// (context "appCommon"); show them through errorText() of model/texts.h.
namespace ErrorCode {
enum : int32_t {
    Success = 0,
    GeneralError = -998,
    NotEnoughMemory = -997,
    XmlNotValid = -996,
    CannotOpenFile = -995,
    CannotReadMedia = -994,
    FileDoesNotExist = -993,
    NoSequencesInXml = -991,
    ErrorsInXml = -989,
    NoMediaOpened = -988,
    AllPathsInvalid = -987,
    AllAudioTracksEmpty = -986,
    SavingFileFailed = -985,
    PathDoesNotExist = -984,
    NonLocalCharsetPath = -983,
    CannotCreateProgramFile = -982,
    NoAudioTracks = -981,
    MediaBufferFull = -980,
    NoDecoders = -979,
    NotFcp7Xmeml = -977,
    NotFcpxXml = -976,
    ServerConnectFailed = -966,
    MailSendFailed = -965,
};
} // namespace ErrorCode

// Confirmation questions asked before the controller goes on.
namespace QuestionCode {
enum : int32_t {
    MediaOpenErrors = 1,
    SomePathsInvalid = 2,
    DuplicatesFound = 3,
    NoTracksToAudioSync = 4,
    ResultNotSaved = 5,
    ResynchronizeSequence = 6,
    RemoveClipsWithInvalidPaths = 7,
    BdmvStreamMedia = 11,
};
} // namespace QuestionCode

struct ChannelLayoutInfo {
    int32_t id; // FFmpeg channel-layout mask; -1 and 0 stand for no layout
    int8_t channelCount;
    QString name;      // "Surround 5.1"
    QString shortName; // "5.1"
    QString kind;      // FCPXML audioLayout: "mono", "stereo", "surround"
};

struct ChannelNameInfo {
    int32_t bit;       // one FFmpeg channel bit
    QString name;      // "Front Left"
    QString shortName; // "L"
};

struct LabelColor {
    QString name;  // "Teal"
    QString color; // "#008080"
};

struct PixelAspectInfo {
    QString label; // shown to the user
    float ratio;
    QString name;   // XMEML pixelaspectratio value
    QString hdName; // empty for standard definition
    bool anamorphic;
};

extern const QHash<int32_t, const char*> errorTexts;
extern const QHash<int32_t, const char*> questionTexts;
// Caption behind a result sequence's name by its synchronization state (0..3);
// the main window translates it in its own context.
extern const QHash<int32_t, const char*> syncStateTexts;
// Background colours of timeline clips by colour key. Written only on the GUI
// thread: operator[] adds an absent key with an invalid colour.
extern QHash<int32_t, QColor> clipStateColors;
extern const std::map<int32_t, ChannelLayoutInfo> channelLayouts;
extern const std::map<int32_t, ChannelNameInfo> channelNames;
extern const std::map<int32_t, LabelColor> labelColors;
extern const std::map<int32_t, QString> colorSpaces;
extern const std::map<int32_t, PixelAspectInfo> pixelAspectRatios;
// Nominal rate (rounded to two decimals, see roundedFrameRate) -> exact rate.
extern const std::map<float, AVRational> frameRates;

// Colour space used when an FCPXML sequence names none.
constexpr int32_t defaultColorSpaceId = 3;

// Folders under which the peak caches and the fingerprint/match caches are
// saved, and whether those caches are in use; empty and off until the media
// cache manager sets them from the settings; pool threads read them.
extern CacheRootFolder peakCacheRoot;
extern CacheRootFolder synchroCacheRoot;
extern std::atomic<bool> peakCacheOn;
extern std::atomic<bool> synchroCacheOn;
