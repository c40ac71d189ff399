#pragma once

#include "model/app_version.h"
#include "xml/basic_importer.h"
#include "xml/fcpx_resource_table.h"
#include "xml/xml_document.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

class AudioTrack;
class Clip;
class MediaLink;
class Sequence;
class VideoTrack;

// What the walk of a storyline passes down to the children of one element.
struct SpineContext {
    QString kind;           // name of the element whose children are walked
    Clip* parent = nullptr; // the clip built from that element, else carried over
    int lane = 0;
    int offset = 0; // ms on the sequence time line that corresponds to start
    int start = 0;  // local time (ms) of the enclosing element at that position
};

// The tracks of one lane, owned here until the project's tracks are appended.
struct LaneTracks {
    VideoTrack* video = nullptr;
    AudioTrack* linkedAudio = nullptr; // audio parts of video clips
    std::vector<AudioTrack*> extraAudio; // audio-only clips
};

// Final Cut Pro X interchange files (FCPXML, root "fcpxml"): one MediaLink per asset,
// one Sequence per project, tracks by storyline lane, times in milliseconds.
class XmlFcpX final : public BasicImporter {
public:
    // Texts of a "clip" element that its "video" or "audio" child takes in place of its
    // own; an empty text leaves the child's own attribute in force.
    struct Overrides {
        QString duration;
        QString offset;
        QString start;
    };

    explicit XmlFcpX(MediaCacheManager* pMediaCacheManager);
    ~XmlFcpX();

    // The number of projects read as sequences, or -976 (not FCPXML), -989 (no
    // resources), -991 (no project with a sequence) or an error of loading the XML.
    int importFile(const QString& sPath) override;

    // Milliseconds of an FCPXML time ("1001/30000s"), truncated and saturated.
    static int32_t timeToMs(const QString& sTime);
    // The timecode at ms for a rate (25 when the rate is not positive); a timecode
    // FFmpeg refuses leaves it unchanged.
    static void initTimecodeFromMs(AVTimecode& timecode, int32_t iMs, double dRate);
    // "48k" is kHz, "48000" is Hz; iMissing when the text is empty.
    static int32_t audioRateFromText(const QString& sText, int32_t iMissing);

    XmlDocument document;
    Sequence* currentSequence = nullptr;
    // Whether the last project held its connected storylines only in lane spines.
    bool spinesOnlyLayout = false;
    // Whether a spine stood directly inside a "clip" of the last project.
    bool clipSpineLayout = false;
    AppVersion importedVersion;
    FcpxResourceTable resources;

private:
    void readFormat(const XmlNode& element);
    void readAsset(const XmlNode& element);
    int readProjects();
    bool readSequence(const XmlNode& projectElement);
    void appendLaneTracks();
    void clearLanes();

    void readSpine(const XmlNode& element, const SpineContext& context, int iFirstIndex);
    void readLaneSpine(const XmlNode& spine, const SpineContext& context);
    void readAssetClip(const XmlNode& element, const SpineContext& context);
    void readClip(const XmlNode& element, const SpineContext& context);
    Clip* readVideo(const XmlNode& element, const SpineContext& context, const Overrides& overrides);
    Clip* readAudio(const XmlNode& element, const SpineContext& context, const Overrides& overrides);
    Clip* buildClip(const XmlNode& element, int32_t iKind, MediaLink* pLink, int iContextOffset, int iContextStart,
                    const Overrides& overrides);
    void placeClipInLane(Clip* pClip, int iLane);
    static void setClipLength(Clip* pClip, int32_t iMs);

    LaneTracks& lane(int iLane) { return m_lanes[iLane]; }
    VideoTrack* videoTrackOfLane(int iLane);
    AudioTrack* linkedAudioTrackOfLane(int iLane);
    AudioTrack* newAudioTrack() const;

    std::map<int, LaneTracks> m_lanes;
};
