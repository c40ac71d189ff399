// The XMEML writer of XmlFcp7: one sequence (or every sequence) of the project as a
// Final Cut Pro 7 interchange document, audio in exploded tracks.
#include "xml/xml_fcp7.h"

#include "model/clip.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/rates.h"
#include "model/sequence.h"
#include "model/time_math.h"
#include "model/track.h"
#include "model/video_format.h"
#include "xml/media_path_url.h"
#include "xml/xml_save_file.h"
#include "xml/xml_text.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace {

const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");

// A product that is mathematically whole (1001 ms at 29.97 fps is 30 frames) may land
// a hair below it in double precision; floors forgive that much.
constexpr double kFrameTolerance = 1e-6;

// Frames of iMs at dRate, rounded half away from zero.
int32_t framesRounded(double dRate, int64_t iMs)
{
    return clampToInt32(std::round(dRate * static_cast<double>(iMs) / 1000.0));
}

// Frames of iMs at dRate, floored.
int32_t framesFloored(double dRate, int64_t iMs)
{
    return clampToInt32(std::floor(dRate * static_cast<double>(iMs) / 1000.0 + kFrameTolerance));
}

QString number(int64_t iValue)
{
    return QString::number(iValue);
}

// The XMEML name of a channel layout ("Stereo", "Mono", "5.1", "7.1"); empty for
// discrete channels and unknown layouts.
QString layoutName(int32_t iLayoutId)
{
    const auto it = channelLayouts.find(iLayoutId);
    return it == channelLayouts.end() ? QString() : it->second.shortName;
}

int channelCountOf(const Track* pTrack)
{
    return pTrack->kind == TrackKind::Audio ? static_cast<const AudioTrack*>(pTrack)->channelSystem.channelCount() : 1;
}

bool isAudioOnAudioTrack(const Clip* pClip)
{
    return pClip->type == ClipType::Audio && pClip->track->kind == TrackKind::Audio;
}

// The number of the first XMEML track that shows the clip: a video track's index among
// the video tracks plus 1; for an audio track 1 plus the channels of the audio tracks
// before it, as every channel is a track of its own.
int firstTrackNumber(const Clip* pClip)
{
    const Track* pTrack = pClip->track;
    if (!isAudioOnAudioTrack(pClip))
        return pTrack->kindIndex + 1;
    int iNumber = 1;
    for (int32_t i = 0; i < pTrack->kindIndex; ++i)
        iNumber += channelCountOf(pTrack->sequence->trackAt(static_cast<uint32_t>(i), TrackKind::Audio));
    return iNumber;
}

// How many XMEML tracks show the clip: every channel of an audio track, at least one.
int trackNumberCount(const Clip* pClip)
{
    return isAudioOnAudioTrack(pClip) ? std::max(channelCountOf(pClip->track), 1) : 1;
}

// The media channel an audio clip plays on channel iChannel of its track, or -1: on
// the exploded track of a channel without a source the clip has no clipitem. A clip of
// which nothing tells the channels (no source track in its document, media never read)
// plays the media's channels in order, rather than being lost.
int sourceChannelOf(Clip* pClip, int iChannel)
{
    const QVector<int>& sources = pClip->updateChannelSystem(ChannelRefresh::WhenUnset).channelList;
    if (sources.isEmpty())
        return iChannel;
    return iChannel < sources.size() ? std::max(sources[iChannel], -1) : -1;
}

// Whether the XMEML track iChannel of the clip's tracks (counted from its first) holds a
// clipitem of it.
bool isWrittenOnChannel(Clip* pClip, int iChannel)
{
    return !isAudioOnAudioTrack(pClip) || sourceChannelOf(pClip, iChannel) >= 0;
}

// A clip the document can hold: with media, on a track of a sequence.
bool isWritable(const Clip* pClip)
{
    return pClip && pClip->mediaLink && pClip->mediaLink->file() && pClip->track && pClip->track->sequence;
}

// The media's own duration in its own frames. A file that was never read has no
// duration yet: what the source document said of it counts then, rounded, as the
// reader truncated the frames it read into milliseconds.
int32_t fileDurationFrames(const MediaLink* pLink)
{
    const MediaInfo* pInfo = pLink->file()->info();
    if (pInfo->valid)
        return framesFloored(pInfo->videoFormat ? pInfo->videoFormat->frameRate : 0.0, pInfo->duration);
    return framesRounded(pLink->info.videoFormat ? pLink->info.videoFormat->frameRate : 0.0, pLink->info.duration);
}

int32_t orderPositionOnTrack(const Clip* pClip)
{
    return pClip->track ? pClip->track->orderPositionOf(pClip) : -1;
}

} // namespace

int XmlFcp7::exportSequence(unsigned uSequenceIndex, const QString& sPath, bool, bool)
{
    path = sPath;
    if (!project || uSequenceIndex >= project->sequenceCount())
        return ErrorCode::GeneralError;
    const XmlNode* pRoot = document.root;
    const QString sVersion = pRoot ? pRoot->attributes.value(QStringLiteral("version")) : QString();
    return writeDocument(sPath, sVersion, uSequenceIndex, uSequenceIndex + 1);
}

int XmlFcp7::exportFile(const QString& sPath, bool)
{
    path = sPath;
    if (!project)
        return ErrorCode::GeneralError;
    return writeDocument(sPath, QStringLiteral("4"), 0, project->sequenceCount());
}

int XmlFcp7::writeDocument(const QString& sPath, const QString& sVersion, uint32_t uFirst, uint32_t uEnd)
{
    writtenFiles.clear();
    writtenFileIds.clear();
    const int iResult = saveXmlFile(sPath, [&](QXmlStreamWriter& xml) {
        writer = &xml;
        xml.writeStartDocument();
        xml.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
        xml.writeStartElement(QStringLiteral("xmeml"));
        xml.writeAttribute(QStringLiteral("version"), sVersion);
        for (uint32_t u = uFirst; u < uEnd; ++u) {
            currentSequence = project->sequenceAt(u);
            writeSequence();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        writer = nullptr;
    });
    writtenFiles.clear();
    writtenFileIds.clear();
    return iResult;
}

const XmlNode* XmlFcp7::sourceSequenceNode() const
{
    if (!keepSourceNodes)
        return nullptr;
    const auto it = sequenceNodes.find(currentSequence->sourceKey());
    return it == sequenceNodes.end() ? nullptr : it->second;
}

const XmlNode* XmlFcp7::sourceClipItem(const Clip* pClip) const
{
    const auto it = clipRefs.find(pClip->master);
    return it == clipRefs.end() ? nullptr : it->second.node;
}

void XmlFcp7::writeSequence()
{
    const Sequence* pSequence = currentSequence;
    // Times are kept in milliseconds: a sequence without a rate is written in the frames
    // of the rate its import assumed, which stand for the same times.
    const double dRate = rateOrFallback(pSequence->settings.frameRate());
    writer->writeStartElement(QStringLiteral("sequence"));
    if (const XmlNode* pSource = sourceSequenceNode()) {
        for (auto it = pSource->attributes.cbegin(); it != pSource->attributes.cend(); ++it)
            writer->writeAttribute(it.key(), it.value());
    } else {
        writer->writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-%1-synced")
                                                         .arg(project->indexOfSequence(pSequence) + 1));
        writer->writeAttribute(QStringLiteral("explodedTracks"), QStringLiteral("true"));
    }
    writeRate(static_cast<float>(dRate));
    writer->writeTextElement(QStringLiteral("name"), xmlText(pSequence->settings.name));

    int64_t iEnd = 0;
    for (const Track* pTrack : pSequence->allTracks) {
        if (pTrack->clipCount() > 0) {
            const Clip* pLast = pTrack->orderedClip(pTrack->clipCount() - 1);
            iEnd = std::max(iEnd, int64_t(pLast->start) + pLast->duration);
        }
    }
    const int64_t iDuration = std::max<int64_t>(iEnd, pSequence->settings.duration);
    writer->writeTextElement(QStringLiteral("duration"), number(framesFloored(dRate, iDuration)));

    writer->writeStartElement(QStringLiteral("media"));
    writeVideoTracks();
    writeAudioTracks();
    writer->writeEndElement(); // media
    writer->writeEndElement(); // sequence
}

void XmlFcp7::writeVideoTracks()
{
    const Sequence* pSequence = currentSequence;
    writer->writeStartElement(QStringLiteral("video"));
    if (pSequence->settings.videoFormat) {
        writer->writeStartElement(QStringLiteral("format"));
        writeVideoFormat(pSequence->settings.videoFormat, true);
        writer->writeEndElement();
    }
    for (const Track* pTrack : pSequence->allTracks) {
        if (pTrack->kind != TrackKind::Video)
            continue;
        writer->writeStartElement(QStringLiteral("track"));
        for (int32_t i = 0; i < pTrack->clipCount(); ++i)
            writeClipItem(pTrack->orderedClip(i), pTrack->kindIndex, 0);
        writer->writeTextElement(QStringLiteral("enabled"), kTrue);
        writer->writeTextElement(QStringLiteral("locked"), kFalse);
        writer->writeEndElement();
    }
    writer->writeEndElement(); // video
}

void XmlFcp7::writeAudioTracks()
{
    const Sequence* pSequence = currentSequence;
    writer->writeStartElement(QStringLiteral("audio"));
    if (pSequence->settings.hasAudio) {
        writer->writeStartElement(QStringLiteral("format"));
        writeAudioSampleCharacteristics(pSequence->settings.audioBits, pSequence->settings.audioRate);
        writer->writeEndElement();
    }
    writeAudioOutputs();
    // Every channel of a track is an XMEML track of its own, numbered on from the
    // channels of the tracks before it.
    int iNumber = 0;
    for (const Track* pTrack : pSequence->allTracks) {
        if (pTrack->kind != TrackKind::Audio)
            continue;
        const ChannelSystem& channels = static_cast<const AudioTrack*>(pTrack)->channelSystem;
        const QString sType = layoutName(channels.layoutId);
        const int iCount = channels.channelCount();
        for (int c = 0; c < iCount; ++c, ++iNumber) {
            writer->writeStartElement(QStringLiteral("track"));
            if (!sType.isEmpty()) {
                writer->writeAttribute(QStringLiteral("currentExplodedTrackIndex"), number(c));
                writer->writeAttribute(QStringLiteral("totalExplodedTrackCount"), number(iCount));
                writer->writeAttribute(QStringLiteral("premiereTrackType"), sType);
            }
            for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
                Clip* pClip = pTrack->orderedClip(i);
                const int iSource = sourceChannelOf(pClip, c);
                if (iSource >= 0)
                    writeClipItem(pClip, iNumber, iSource);
            }
            writer->writeTextElement(QStringLiteral("enabled"), kTrue);
            writer->writeTextElement(QStringLiteral("locked"), kFalse);
            if (!sType.isEmpty() && iCount > 1)
                writer->writeTextElement(QStringLiteral("outputchannelindex"), number(c + 1));
            writer->writeEndElement();
        }
    }
    writer->writeEndElement(); // audio
}

QString XmlFcp7::clipItemId(const Clip* pClip, int iTrackNumber) const
{
    const Sequence* pSequence = pClip->track ? pClip->track->sequence : nullptr;
    const int iSequenceNumber = pSequence ? project->indexOfSequence(pSequence) + 1 : 0;
    return QStringLiteral("clipitem-S%1-%2%3-%4")
        .arg(iSequenceNumber)
        .arg(pClip->type == ClipType::Video ? QLatin1Char('V') : QLatin1Char('A'))
        .arg(iTrackNumber)
        .arg(orderPositionOnTrack(pClip) + 1);
}

void XmlFcp7::writeClipItem(Clip* pClip, int iTrackNumber, int iSourceChannel)
{
    if (!isWritable(pClip))
        return;
    const double dRate = rateOrFallback(clipFrameRate(pClip));
    const int32_t iStart = framesRounded(dRate, pClip->start);
    int32_t iLength = framesFloored(dRate, pClip->duration);
    // A clip of the export is at least one frame long, which may floor to 0 frames.
    if (pClip->duration > 0)
        iLength = std::max(iLength, 1);
    const int32_t iIn = framesRounded(dRate, pClip->inOffset);

    writer->writeStartElement(QStringLiteral("clipitem"));
    writer->writeAttribute(QStringLiteral("id"), clipItemId(pClip, iTrackNumber + 1));
    if (pClip->type == ClipType::Audio) {
        const QString sType = layoutName(pClip->updateChannelSystem(ChannelRefresh::WhenUnset).layoutId).toLower();
        if (!sType.isEmpty())
            writer->writeAttribute(QStringLiteral("premiereChannelType"), sType);
    }
    writer->writeTextElement(QStringLiteral("name"), xmlText(pClip->mediaLink->file()->fileInfo().fileName()));
    writer->writeTextElement(QStringLiteral("enabled"), kTrue);
    writer->writeTextElement(QStringLiteral("duration"), number(framesFloored(dRate, pClip->fullDuration)));
    writeRate(static_cast<float>(dRate));
    writer->writeTextElement(QStringLiteral("start"), number(iStart));
    writer->writeTextElement(QStringLiteral("end"), number(clampToInt32(int64_t(iStart) + iLength)));
    writer->writeTextElement(QStringLiteral("in"), number(iIn));
    writer->writeTextElement(QStringLiteral("out"), number(clampToInt32(int64_t(iIn) + iLength)));
    writeFile(pClip);
    if (const XmlNode* pSource = sourceClipItem(pClip)) {
        for (const XmlNode* pChild : pSource->children) {
            if (pChild->name == QLatin1String("filter"))
                pChild->write(*writer);
        }
    }
    if (pClip->type == ClipType::Audio) {
        writer->writeStartElement(QStringLiteral("sourcetrack"));
        writer->writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
        writer->writeTextElement(QStringLiteral("trackindex"), number(int64_t(iSourceChannel) + 1));
        writer->writeEndElement();
    }
    writeLinks(pClip);
    if (!pClip->label.isEmpty()) {
        writer->writeStartElement(QStringLiteral("labels"));
        writer->writeTextElement(QStringLiteral("label2"), pClip->label);
        writer->writeEndElement();
    }
    writer->writeEndElement(); // clipitem
}

void XmlFcp7::writeLinks(Clip* pClip)
{
    // The clip's own copies on the tracks of its channels first, then its linked clips;
    // only copies that are written, so that every link resolves.
    auto writeLinksTo = [this](Clip* pTarget) {
        const int iFirst = firstTrackNumber(pTarget);
        const int iCount = trackNumberCount(pTarget);
        const bool bVideo = pTarget->type == ClipType::Video;
        for (int k = 0; k < iCount; ++k) {
            if (!isWrittenOnChannel(pTarget, k))
                continue;
            writer->writeStartElement(QStringLiteral("link"));
            writer->writeTextElement(QStringLiteral("linkclipref"), clipItemId(pTarget, iFirst + k));
            writer->writeTextElement(QStringLiteral("mediatype"), bVideo ? QStringLiteral("video") : QStringLiteral("audio"));
            writer->writeTextElement(QStringLiteral("trackindex"), number(iFirst + k));
            writer->writeTextElement(QStringLiteral("clipindex"), number(orderPositionOnTrack(pTarget) + 1));
            if (!bVideo)
                writer->writeTextElement(QStringLiteral("groupindex"), QStringLiteral("1"));
            writer->writeEndElement();
        }
    };
    writeLinksTo(pClip);
    for (Clip* pLinked : pClip->linkedClips) {
        // A partner in another sequence has no clipitem in this one.
        if (isWritable(pLinked) && pLinked->track->sequence == currentSequence)
            writeLinksTo(pLinked);
    }
}

QString XmlFcp7::newFileId(const MediaLink* pLink) const
{
    // A reference names its file by id alone: a link without an id of its own, or with
    // one an earlier file of the document took, gets a fresh one.
    if (!pLink->id.isEmpty() && !writtenFileIds.contains(pLink->id))
        return pLink->id;
    for (int i = writtenFileIds.size() + 1;; ++i) {
        const QString sId = QStringLiteral("file-%1").arg(i);
        if (!writtenFileIds.contains(sId))
            return sId;
    }
}

void XmlFcp7::writeFile(const Clip* pClip)
{
    MediaLink* pLink = pClip->mediaLink;
    const auto written = writtenFiles.find(pLink);
    if (written != writtenFiles.end()) {
        writer->writeEmptyElement(QStringLiteral("file"));
        writer->writeAttribute(QStringLiteral("id"), written->second);
        return;
    }
    const QString sId = newFileId(pLink);
    writer->writeStartElement(QStringLiteral("file"));
    writer->writeAttribute(QStringLiteral("id"), sId);
    writtenFiles.emplace(pLink, sId);
    writtenFileIds.insert(sId);
    const MediaFile* pFile = pLink->file();
    writer->writeTextElement(QStringLiteral("name"), xmlText(pFile->fileInfo().fileName()));
    writer->writeTextElement(QStringLiteral("pathurl"), mediaPathUrl(pFile->path()));
    writeFileTiming(pClip);
    writeMediaOfFile(pLink);
    writer->writeEndElement(); // file
}

void XmlFcp7::writeFileTiming(const Clip* pClip)
{
    const MediaLink* pLink = pClip->mediaLink;
    const AVTimecode& timecode = pLink->info.startTimecode;
    if (pClip->type == ClipType::Audio) {
        const double dRate = rateOrFallback(clipFrameRate(pClip));
        writeRate(static_cast<float>(dRate));
        writer->writeTextElement(QStringLiteral("duration"), number(framesFloored(dRate, pClip->fullDuration)));
    } else {
        const double dRate = pLink->info.videoFormat ? pLink->info.videoFormat->frameRate : 0.0;
        // A medium of no known rate states no frames.
        if (dRate > 0.0) {
            writeRate(static_cast<float>(dRate));
            writer->writeTextElement(QStringLiteral("duration"), number(fileDurationFrames(pLink)));
        }
    }

    // av_timecode_make_string divides by the nominal rate.
    if (timecode.rate.num <= 0 || timecode.rate.den <= 0 || timecode.fps == 0)
        return;
    if (pClip->type != ClipType::Audio) {
        writeTimecode(timecode);
        return;
    }
    // An audio file's start is given in the frames of the sequence it is used in.
    const double dRate = rateOrFallback(currentSequence->settings.frameRate());
    const int64_t iStartMs = timecodeStartMs(timecode);
    AVTimecode retimed{};
    if (av_timecode_init(&retimed, frameRateToRational(dRate), isDropFrameRate(dRate) ? AV_TIMECODE_FLAG_DROPFRAME : 0,
                         framesRounded(dRate, iStartMs), nullptr) == 0)
        writeTimecode(retimed);
}

void XmlFcp7::writeMediaOfFile(const MediaLink* pLink)
{
    const MediaInfo& info = pLink->info;
    writer->writeStartElement(QStringLiteral("media"));
    if (info.videoFormat) {
        writer->writeStartElement(QStringLiteral("video"));
        writeVideoFormat(info.videoFormat, false);
        writer->writeEndElement();
    }
    if (info.hasAudio) {
        const int iCount = info.channelSystem.channelCount();
        if (info.channelSystem.layoutId >= 1) {
            writer->writeStartElement(QStringLiteral("audio"));
            writeAudioSampleCharacteristics(info.audioBits, info.audioRate);
            writer->writeTextElement(QStringLiteral("channelcount"), number(iCount));
            writer->writeEndElement();
        } else {
            // Discrete channels: one "audio" element per channel.
            for (int i = 0; i < iCount; ++i) {
                writer->writeStartElement(QStringLiteral("audio"));
                writeAudioSampleCharacteristics(info.audioBits, info.audioRate);
                writer->writeTextElement(QStringLiteral("channelcount"), QStringLiteral("1"));
                writer->writeStartElement(QStringLiteral("audiochannel"));
                writer->writeTextElement(QStringLiteral("sourcechannel"), number(i + 1));
                writer->writeEndElement();
                writer->writeEndElement();
            }
        }
    }
    writer->writeEndElement(); // media
}

void XmlFcp7::writeRate(float fRate)
{
    writer->writeStartElement(QStringLiteral("rate"));
    if (isNtscRate(fRate)) {
        writer->writeTextElement(QStringLiteral("timebase"), number(static_cast<int64_t>(std::floor(fRate + 0.5f))));
        writer->writeTextElement(QStringLiteral("ntsc"), kTrue);
    } else {
        writer->writeTextElement(QStringLiteral("timebase"),
                                 QString::number(fRate, 'f', 2).remove(QStringLiteral(".00")));
        writer->writeTextElement(QStringLiteral("ntsc"), kFalse);
    }
    writer->writeEndElement();
}

void XmlFcp7::writeTimecode(const AVTimecode& timecode)
{
    char text[AV_TIMECODE_STR_SIZE] = {};
    av_timecode_make_string(&timecode, text, 0);
    writer->writeStartElement(QStringLiteral("timecode"));
    writer->writeTextElement(QStringLiteral("string"), QString::fromLatin1(text));
    writer->writeTextElement(QStringLiteral("displayformat"),
                             (timecode.flags & AV_TIMECODE_FLAG_DROPFRAME) ? QStringLiteral("DF") : QStringLiteral("NDF"));
    writer->writeTextElement(QStringLiteral("frame"), number(timecode.start));
    writeRate(static_cast<float>(double(timecode.rate.num) / timecode.rate.den));
    writer->writeEndElement();
}

void XmlFcp7::writeVideoFormat(const VideoFormat* pFormat, bool bOfSequence)
{
    writer->writeStartElement(QStringLiteral("samplecharacteristics"));
    if (pFormat->frameRate != 0.0)
        writeRate(static_cast<float>(pFormat->frameRate));
    if (bOfSequence) {
        const XmlNode* pNode = sourceSequenceNode();
        for (const char* name : {"media", "video", "format", "samplecharacteristics", "codec"})
            pNode = pNode ? pNode->child(QLatin1String(name)) : nullptr;
        if (pNode)
            pNode->write(*writer);
    }
    if (pFormat->width != 0)
        writer->writeTextElement(QStringLiteral("width"), number(pFormat->width));
    if (pFormat->height != 0)
        writer->writeTextElement(QStringLiteral("height"), number(pFormat->height));
    if (pFormat->pixelAspect > 0.0f) {
        const PixelAspectInfo* pAspect = nullptr;
        for (const auto& entry : pixelAspectRatios) {
            if (entry.second.ratio == pFormat->pixelAspect) {
                pAspect = &entry.second;
                break;
            }
        }
        writer->writeTextElement(QStringLiteral("anamorphic"), pAspect && pAspect->anamorphic ? kTrue : kFalse);
        writer->writeTextElement(QStringLiteral("pixelaspectratio"), pAspect ? pAspect->name : QStringLiteral("square"));
    }
    if (pFormat->fieldDominance != FieldDominance::Unknown) {
        const QString sDominance = pFormat->fieldDominance == FieldDominance::None         ? QStringLiteral("none")
                                   : pFormat->fieldDominance == FieldDominance::UpperFirst ? QStringLiteral("upper")
                                                                                           : QStringLiteral("lower");
        writer->writeTextElement(QStringLiteral("fielddominance"), sDominance);
    }
    writer->writeEndElement();
}

void XmlFcp7::writeAudioSampleCharacteristics(int iDepth, int iSampleRate)
{
    writer->writeStartElement(QStringLiteral("samplecharacteristics"));
    if (iDepth != 0)
        writer->writeTextElement(QStringLiteral("depth"), number(iDepth));
    if (iSampleRate != 0)
        writer->writeTextElement(QStringLiteral("samplerate"), number(iSampleRate));
    writer->writeEndElement();
}

void XmlFcp7::writeAudioOutputs()
{
    writer->writeStartElement(QStringLiteral("outputs"));
    writer->writeStartElement(QStringLiteral("group"));
    writer->writeTextElement(QStringLiteral("index"), QStringLiteral("1"));
    writer->writeTextElement(QStringLiteral("numchannels"), QStringLiteral("2"));
    writer->writeTextElement(QStringLiteral("downmix"), QStringLiteral("0"));
    for (const char* index : {"1", "2"}) {
        writer->writeStartElement(QStringLiteral("channel"));
        writer->writeTextElement(QStringLiteral("index"), QLatin1String(index));
        writer->writeEndElement();
    }
    writer->writeEndElement();
    writer->writeEndElement();
}
