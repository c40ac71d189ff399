#pragma once

#include "model/channel_system.h"
#include "xml/basic_importer.h"
#include "xml/xml_document.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

class Clip;
class MediaLink;
class Sequence;
class SequenceSettings;
class QXmlStreamWriter;
class Track;
struct VideoFormat;

// A clip's frame rate: on a track, its sequence's (0 without a video format); on no
// track, its link's own rate when above 0, else its media file's; 0 when none is known.
double clipFrameRate(const Clip* pClip);

// Final Cut Pro 7 interchange files (XMEML, root "xmeml"): one MediaLink per described
// media file, one Sequence per "sequence" element (nested ones too), clips in milliseconds.
// The writer writes a sequence back, copying from the source document what the model
// does not hold (the sequence element's attributes, the format's codec, clip filters).
class XmlFcp7 final : public BasicImporter {
public:
    // A clipitem element, its place in the document and the clip ids it links to (its
    // own id left out).
    struct ClipRef {
        const XmlNode* node = nullptr;
        uint32_t documentOrder = 0;
        std::vector<QString> links;
    };

    explicit XmlFcp7(MediaCacheManager* pMediaCacheManager);
    ~XmlFcp7() = default;

    // The number of "sequence" elements, or -977 (not XMEML), -991 (no sequence with
    // content) or an error of loading the XML.
    int importFile(const QString& sPath) override;

    // Writes the sequence at that position of the project as an XMEML document; the
    // flags do not change the output. 0, -998 (empty path, no such sequence) or -985 (the
    // file could not be written); on failure an earlier file at the path stays as it was.
    // A sequence without a rate is written at kFallbackFrameRate.
    int exportSequence(unsigned uSequenceIndex, const QString& sPath, bool bFlag1, bool bFlag2);
    // Writes every sequence of the project into one document of version "4".
    int exportFile(const QString& sPath, bool bFlag) override;

    // Forgets the source clipitems of clips that are no longer on a track of the project
    // (the import repairs delete clips); the entries' clips are compared by address only.
    void dropClipRefsOffProject();

    XmlDocument document;
    Sequence* currentSequence = nullptr;
    std::map<Clip*, ClipRef> clipRefs;
    std::map<Sequence*, const XmlNode*> sequenceNodes;
    // Links whose "file" element has been written in full in the current document, with
    // the id it was written under.
    std::map<MediaLink*, QString> writtenFiles;

private:
    // The audio part of a media description, or of a sequence's audio format.
    struct AudioRecord {
        ChannelSystem channelSystem;
        uint16_t depth = 0;
        uint32_t sampleRate = 0;
    };

    void readFile(const XmlNode& file);
    MediaLink* linkOf(const XmlNode& file) const;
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
    void readAudioTracks(const XmlNode& audio, Sequence* pSequence, SequenceSettings& settings, double dRate);
    // A sequence without a format times its tracks' clips in its own rate: it takes that
    // rate as its video format, with the settings read so far (its name). False when it
    // has no rate.
    static bool takeSequenceRate(Sequence* pSequence, SequenceSettings& settings, double dRate);
    void readTrackClips(const XmlNode& track, Track* pTrack, int iClipType);
    void readClipItem(const XmlNode& item, Track* pTrack, int iClipType);
    void resolveLinks();

    int writeDocument(const QString& sPath, const QString& sVersion, uint32_t uFirst, uint32_t uEnd);
    void writeSequence();
    void writeVideoTracks();
    void writeAudioTracks();
    void writeClipItem(Clip* pClip, int iTrackNumber, int iSourceChannel);
    void writeLinks(Clip* pClip);
    void writeFile(const Clip* pClip);
    void writeFileTiming(const Clip* pClip);
    void writeMediaOfFile(const MediaLink* pLink);
    void writeRate(float fRate);
    void writeTimecode(const AVTimecode& timecode);
    void writeVideoFormat(const VideoFormat* pFormat, bool bOfSequence);
    void writeAudioSampleCharacteristics(int iDepth, int iSampleRate);
    void writeAudioOutputs();
    const XmlNode* sourceSequenceNode() const;
    const XmlNode* sourceClipItem(const Clip* pClip) const;
    QString clipItemId(const Clip* pClip, int iTrackNumber) const;
    QString newFileId(const MediaLink* pLink) const;

    // Links by the id of their file element; the first one wins when ids repeat.
    QHash<QString, MediaLink*> linksById;
    // Links of the file elements without an id, by element.
    QHash<const XmlNode*, MediaLink*> linksOfUnnamedFiles;
    // The ids of the file elements written in full in the current document.
    QSet<QString> writtenFileIds;
    int sequencesCreated = 0;
    uint32_t clipItemsRead = 0;
    // Set only while a document is written.
    QXmlStreamWriter* writer = nullptr;
};
