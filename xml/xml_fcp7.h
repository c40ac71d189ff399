#pragma once

#include "model/channel_system.h"
#include "xml/basic_importer.h"
#include "xml/xml_document.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

class Clip;
class MediaLink;
class Sequence;
class SequenceSettings;
class Track;
struct VideoFormat;

// Final Cut Pro 7 interchange files (XMEML, root "xmeml"): one MediaLink per described
// media file, one Sequence per "sequence" element (nested ones too), clips in milliseconds.
class XmlFcp7 final : public BasicImporter {
public:
    // A clipitem element and the clip ids it links to (its own id left out).
    struct ClipRef {
        const XmlNode* node = nullptr;
        std::vector<QString> links;
    };

    explicit XmlFcp7(MediaCacheManager* pMediaCacheManager);
    ~XmlFcp7() = default;

    // The number of "sequence" elements, or -977 (not XMEML), -991 (no sequence with
    // content) or an error of loading the XML.
    int importFile(const QString& sPath) override;

    XmlDocument document;
    Sequence* currentSequence = nullptr;
    std::map<Clip*, ClipRef> clipRefs;
    std::map<Sequence*, const XmlNode*> sequenceNodes;

private:
    // The audio part of a media description, or of a sequence's audio format.
    struct AudioRecord {
        ChannelSystem channelSystem;
        uint16_t depth = 0;
        uint32_t sampleRate = 0;
    };

    void readFile(const XmlNode& file);
    static void readTimecode(const XmlNode& timecode, MediaLink* pLink);
    static void readMedia(const XmlNode& media, MediaLink* pLink);
    static void readAudioSampleCharacteristics(const XmlNode& audio, AudioRecord& record);
    static const VideoFormat* readVideoFormat(const XmlNode& node);
    static const VideoFormat* readVideoSampleCharacteristics(const XmlNode& node);
    static double readRate(const XmlNode& rate);
    void readSequence(const XmlNode& sequence);
    static void readVideoFormatOfSequence(const XmlNode& format, Sequence* pSequence, SequenceSettings& settings,
                                          double dRate);
    void readVideoTracks(const XmlNode& video, Sequence* pSequence, SequenceSettings& settings, double dRate);
    void readAudioTracks(const XmlNode& audio, Sequence* pSequence, SequenceSettings& settings);
    void readTrackClips(const XmlNode& track, Track* pTrack, int iClipType);
    void readClipItem(const XmlNode& item, Track* pTrack, int iClipType);
    void resolveLinks();

    // Links by the id of their file element; the first one wins when ids repeat.
    QHash<QString, MediaLink*> linksById;
    int sequencesCreated = 0;
};
