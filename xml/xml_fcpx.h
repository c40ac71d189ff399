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
class QXmlStreamWriter;
class Sequence;
class Track;
class VideoTrack;
struct VideoFormat;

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
    AudioTrack* linkedAudio = nullptr;   // audio parts of video clips
    std::vector<AudioTrack*> extraAudio; // audio-only clips
};

// Final Cut Pro X interchange files (FCPXML, root "fcpxml"): one MediaLink per asset,
// one Sequence per project, tracks by storyline lane, times in milliseconds. A sequence
// is written back in the dialect of the file read last (its version and layout).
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

    // Writes the project's sequence at that index: 0, -998 for an empty path, -985 when a
    // file cannot be saved. Sources of 1.1 to 1.3 whose connected storylines were not all
    // lane spines get a second file, " Multicam" before the suffix, holding the multicam
    // clip of the tracks. The sequence's tracks are left sorted by kind.
    int exportSequence(unsigned uSequenceIndex, const QString& sPath);

    // Milliseconds of an FCPXML time ("1001/30000s"), truncated and saturated.
    static int32_t timeToMs(const QString& sTime);
    // The timecode at ms for a rate (25 when the rate is not positive); a timecode
    // FFmpeg refuses leaves it unchanged.
    static void initTimecodeFromMs(AVTimecode& timecode, int32_t iMs, double dRate);
    // "48k" is kHz, "48000" is Hz; iMissing when the text is empty.
    static int32_t audioRateFromText(const QString& sText, int32_t iMissing);

    XmlDocument document;
    // The sequence read last, or being written.
    Sequence* currentSequence = nullptr;
    // Whether the last project held its connected storylines only in lane spines.
    bool spinesOnlyLayout = false;
    // Whether a spine stood directly inside a "clip" of the last project.
    bool clipSpineLayout = false;
    AppVersion importedVersion;
    FcpxResourceTable resources;
    // Id of the multicam media element written last.
    QString multicamMediaId;
    // Set while the multicam angles or the second file are written.
    bool multicamPass = false;

private:
    void readFormat(const XmlNode& element);
    void readAsset(const XmlNode& element);
    int readProjects();
    bool readSequence(const XmlNode& projectElement);
    void appendLaneTracks();
    void clearLanes();

    // Walks the storyline children of element; pAlreadyRead (a child read by the caller)
    // is passed over.
    void readSpine(const XmlNode& element, const SpineContext& context, const XmlNode* pAlreadyRead);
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

    void writeDocument(QXmlStreamWriter& writer);
    QString writtenVersion() const;
    void writeResources();
    void writeFormatResource(const QString& sId, const QString& sName, const VideoFormat& video);
    void writeAssetResource(size_t uIndex, const MediaLink& link);
    void writeProject();
    void writeSequence();
    void writeSpine();
    void writeConnectedClips(const std::vector<Clip*>& clips, size_t& uCursor, int32_t iBase, int32_t iParentStart,
                             int32_t iLimit);
    int32_t writeClipItem(Clip* pClip, int32_t iBase, int32_t iParentStart, bool bClose);
    int32_t writeVideo(Clip* pClip, int32_t iBase, int32_t iParentStart, bool bClose);
    int32_t writeAudio(Clip* pClip, int32_t iBase, int32_t iParentStart, int iLane, bool bClose);
    // The timing texts of a video or audio element.
    struct StoryTimes {
        QString offset;
        QString ref;
        QString duration;
        QString start;
        int32_t startMs = 0;
    };
    StoryTimes storyTimes(Clip* pClip, int32_t iBase, int32_t iParentStart) const;
    void writeStoryTimes(const StoryTimes& times);
    bool writeGap(int32_t iFrom, int32_t iTo, int32_t iShift, bool bClose);
    void writeLaneSpines();
    void writeLaneSpine(Track* pTrack, int32_t iPrimaryStart, int32_t iPrimaryLocalStart, int iPrimaryPosition);
    void writeTrackItems(Track* pTrack, int iFirst, int iLast);
    void writeMulticam();
    void writeMcClip();
    void sortTracksForExport();
    QString formatIdOf(const VideoFormat* pFormat) const;
    bool useAssetClip(Clip* pClip) const;
    int connectedLane(const Clip* pClip) const;
    bool laneSpineLayout() const { return spinesOnlyLayout && !multicamPass; }
    double sequenceRate() const;
    QString sequenceTime(int64_t iMs) const;

    std::map<int, LaneTracks> m_lanes;
    QXmlStreamWriter* m_writer = nullptr; // the file being written
    QString m_sequenceFormatId;           // the format the written sequence and multicam name
};
