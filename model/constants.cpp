/*
 * Defines the model's global lookup tables and the shared cache settings. The text tables map
 * codes to messages: negative codes to errors, positive ones to questions, and 0 to 3 to sync
 * states. The channel tables are ordered std::map instances, so checkedAt lookups and id-order
 * searches work on them. The last four globals hold the cache root folders and their on switches.
 */
#include "constants.h"

// Error codes run downward from -998 with gaps; a code without an entry has no text here.
const QHash<int32_t, const char*> errorTexts = {
    {-998, "General Error"},
    {-997, "Not enough memory to allocate"},
    {-996, "XML file is not valid"},
    {-995, "Can not open file"},
    {-994, "Can not read media file"},
    {-993, "File does not exist"},
    {-991, "There are no sequences in XML file"},
    {-989, "There are errors in XML file"},
    {-988, "No media files opened"},
    {-987, "All file paths in XML are not valid"},
    {-986, "All audiotracks are empty"},
    {-985, "Error of saving file"},
    {-984, "Path is not exists"},
    {-983, "The paths to media files should consist only of local charset characters. Morvanta can not read the "
           "media paths with unicode characters currently."},
    {-982, "Couldn't create write program file or directory"},
    {-981, "No audiotracks!"},
    {-980, "Media Buffer is Full"},
    {-979, "There are no decoders for files"},
    {-977, "This is not Final Cut Pro 7 XMEML format"},
    {-976, "This is not Final Cut Pro X FCPXML format"},
    {-966, "Could not connect to server. Please check your internet connection."},
    {-965, "There was an error sending the E-mail"},
};

// Question ids are positive, so they cannot collide with the negative error codes; 8 to 10 have no
// entry.
const QHash<int32_t, const char*> questionTexts = {
    {1, "Errors of opening some of media files. Continue?"},
    {2, "Some file paths in XML are not valid. Continue?"},
    {3, "Dublicates are founded. Continue?"},
    {4, "No tracks to audiosync. Only place by timecreated. Continue?"},
    {5, "The results of synchronisation are not saved. Close the file and loose synchronisation?"},
    {6, "The sequence is synchronized. Reset and synchronize one more time?"},
    {7, "The sequence has clips with invalid file paths. These clips will be removed from the sequence. Continue?"},
    {11, "There are media files in /BDMV/STREAM directories. Some editing programs use blu-ray playlists to unite "
         "consistently recorded files. Morvanta does not support playlists. It is recommended to move the media "
         "files from BDMV/STREAM directories and reimport the XML to avoid confusing syncing results."},
};

const QHash<int32_t, const char*> syncStateTexts = {
    {0, "- NOT SYNCHRONIZED"},
    {1, "- NOT FINISHED"},
    {2, "- FINISHED"},
    {3, "- UNSYNCHRONIZABLE"},
};

// Unlike the other tables, this one is not const, so its colours for keys 0 to 4 can be changed at
// run time.
QHash<int32_t, QColor> clipStateColors = {
    {0, QColor(160, 160, 160)}, {1, QColor(200, 75, 90)},   {2, QColor(0, 150, 200)},
    {3, QColor(23, 100, 150)},  {4, QColor(100, 100, 100)},
};

// Each entry repeats its key as id, and the second field is the channel count used by
// ChannelSystem::init. Ids are bit masks of channelNames keys: 0x60F is bits 1, 2, 4, 8, 512 and
// 1024 (six channels), and 0x63F adds 16 and 32 for eight. Ids -1 and 0 have no channels, so
// defaultLayoutForChannels never matches them by count but falls back to id 0.
const std::map<int32_t, ChannelLayoutInfo> channelLayouts = {
    {-1, {-1, 0, QString(), QString(), QString()}},
    {0, {0, 0, QString(), QString(), QString()}},
    {3, {3, 2, QStringLiteral("Stereo"), QStringLiteral("Stereo"), QStringLiteral("stereo")}},
    {4, {4, 1, QStringLiteral("Mono"), QStringLiteral("Mono"), QStringLiteral("mono")}},
    {0x60F, {0x60F, 6, QStringLiteral("Surround 5.1"), QStringLiteral("5.1"), QStringLiteral("surround")}},
    {0x63F, {0x63F, 8, QStringLiteral("Surround 7.1"), QStringLiteral("7.1"), QStringLiteral("surround")}},
};

// Keys are single bits, each repeated as the first field. Iterating in key order gives the index
// order within a layout; for example, Stereo 3 maps bit 1 to 0 and bit 2 to 1.
const std::map<int32_t, ChannelNameInfo> channelNames = {
    {1, {1, QStringLiteral("Front Left"), QStringLiteral("L")}},
    {2, {2, QStringLiteral("Front Right"), QStringLiteral("R")}},
    {4, {4, QStringLiteral("Front Center"), QStringLiteral("C")}},
    {8, {8, QStringLiteral("Low Frequency"), QStringLiteral("LFE")}},
    {16, {16, QStringLiteral("Back Left"), QStringLiteral("Lb")}},
    {32, {32, QStringLiteral("Back Right"), QStringLiteral("Rb")}},
    {512, {512, QStringLiteral("Side Left"), QStringLiteral("Ls")}},
    {1024, {1024, QStringLiteral("Side Right"), QStringLiteral("Rs")}},
};

// Label index to a display name and an RGB hex colour.
const std::map<int32_t, LabelColor> labelColors = {
    {0, {QStringLiteral("Violet"), QStringLiteral("#A690E0")}},
    {1, {QStringLiteral("Iris"), QStringLiteral("#729ACC")}},
    {2, {QStringLiteral("Caribbean"), QStringLiteral("#29D698")}},
    {3, {QStringLiteral("Lavender"), QStringLiteral("#E384E3")}},
    {4, {QStringLiteral("Cerulean"), QStringLiteral("#2FBFDE")}},
    {5, {QStringLiteral("Forest"), QStringLiteral("#51B858")}},
    {6, {QStringLiteral("Rose"), QStringLiteral("#F76FA4")}},
    {7, {QStringLiteral("Mango"), QStringLiteral("#EDA63B")}},
    {8, {QStringLiteral("Purple"), QStringLiteral("#970097")}},
    {9, {QStringLiteral("Blue"), QStringLiteral("#3C3CFF")}},
    {10, {QStringLiteral("Teal"), QStringLiteral("#008080")}},
    {11, {QStringLiteral("Magenta"), QStringLiteral("#E732E7")}},
    {12, {QStringLiteral("Tan"), QStringLiteral("#CEC195")}},
    {13, {QStringLiteral("Green"), QStringLiteral("#1D7021")}},
    {14, {QStringLiteral("Brown"), QStringLiteral("#8B4513")}},
    {15, {QStringLiteral("Yellow"), QStringLiteral("#E2E264")}},
};

const std::map<int32_t, QString> colorSpaces = {
    {1, QStringLiteral("Rec. 601 (NTSC)")},   {2, QStringLiteral("Rec. 601 (PAL)")},   {3, QStringLiteral("Rec. 709")},
    {4, QStringLiteral("sRGB IEC61966-2.1")}, {5, QStringLiteral("Adobe RGB (1998)")}, {6, QStringLiteral("Rec. 2020")},
};

// Each entry holds a display name, the ratio as a float, two name strings (the second empty for
// the SD entries) and a flag that is set for the widescreen and HD entries.
const std::map<int32_t, PixelAspectInfo> pixelAspectRatios = {
    {1, {QStringLiteral("Square Pixels (1.0)"), 1.0f, QStringLiteral("square"), QString(), false}},
    {2, {QStringLiteral("D1/DV NTSC (0.9091)"), 0.9091f, QStringLiteral("NTSC-601"), QString(), false}},
    {3, {QStringLiteral("D1/DV NTSC Widescreen 16:9 (1.2121)"), 1.2121f, QStringLiteral("NTSC-601"), QString(), true}},
    {4, {QStringLiteral("D1/DV PAL (1.0940)"), 1.094f, QStringLiteral("PAL-601"), QString(), false}},
    {5, {QStringLiteral("D1/DV PAL Widescreen 16:9 (1.4587)"), 1.4587f, QStringLiteral("PAL-601"), QString(), true}},
    {7,
     {QStringLiteral("DVCPRO HD 960-720 (1.333)"), 1.333f, QStringLiteral("DVCPROHD-720P"),
      QStringLiteral("HD-(960x720)"), true}},
    {8,
     {QStringLiteral("DVCPRO HD 1280-1080 (1.5)"), 1.5f, QStringLiteral("DVCPROHD-1080i60"),
      QStringLiteral("HD-(1280x1080)"), true}},
    {9,
     {QStringLiteral("DVCPRO HD 1440-1080 (1.333)"), 1.333f, QStringLiteral("DVCPROHD-1080i50"),
      QStringLiteral("HD-(1440x1080)"), true}},
};

// Keyed by float, so a lookup must pass the same float as these literals: 23.976f would not find
// 23.98f. Each value is the exact rational, so 23.98 is 24000/1001.
const std::map<float, AVRational> frameRates = {
    {23.98f, {24000, 1001}}, {24.0f, {24, 1}}, {25.0f, {25, 1}},        {29.97f, {30000, 1001}},
    {30.0f, {30, 1}},        {50.0f, {50, 1}}, {59.94f, {60000, 1001}}, {60.0f, {60, 1}},
};

// Each folder's path is replaced under its own lock. The switches are atomic, so a pool thread can
// read them without that lock, and both start off.
CacheRootFolder peakCacheRoot;
CacheRootFolder synchroCacheRoot;
std::atomic<bool> peakCacheOn{false};
std::atomic<bool> synchroCacheOn{false};
