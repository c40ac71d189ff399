/*
 * Imports Final Cut Pro 7 XMEML files into the project. importFile loads the document, then walks
 * it twice in pre-order. The first walk turns every "file" element into a MediaLink, registered by
 * id or, without an id, by element. The second walk turns each "sequence" element with content
 * into a Sequence, whose video and audio tracks get one Clip per "clipitem", with frame timing
 * converted to milliseconds. The order matters: clipitems find their media only through links the
 * first walk registered. clipRefs records each placed clip's source element, and resolveLinks
 * pairs clips by their link references after each sequence.
 */
#include "xml/xml_fcp7.h"

#include "media/media_cache_manager.h"
#include "model/clip.h"
#include "model/constants.h"
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/rates.h"
#include "model/sequence.h"
#include "model/time_math.h"
#include "model/track.h"
#include "model/video_format.h"
#include "xml/xml_tree_walk.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

const QString kTrue = QStringLiteral("TRUE");

// Case is ignored, so "true" and "TRUE" both count.
bool isTrue(const XmlNode& node)
{
    return node.text.toUpper() == kTrue;
}

// The given format is not changed: a copy with the new rate is interned and returned.
const VideoFormat* withFrameRate(const VideoFormat* pFormat, double dRate)
{
    VideoFormat format = *pFormat;
    format.frameRate = dRate;
    return internVideoFormat(format);
}

// Milliseconds of a frame count; the product is taken in 64 bits (ten hours at 29.97 fps
// passes 32 bits).
double framesToMs(int32_t iFrames, double dFps)
{
    // For example, 30 frames at 29.97 fps give 30000 / 29.97, about 1001 ms.
    return static_cast<double>(int64_t(iFrames) * 1000) / dFps;
}

// The timing of one clipitem as the element states it, in frames.
struct ClipItemFrames {
    int32_t duration = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t in = 0;
    int32_t out = 0;
    // 0 when the clipitem has no rate; applyClipItemTiming then uses the sequence's rate.
    uint16_t timebase = 0;
    bool ntsc = false;
};

// Next to a transition XMEML writes -1 for the covered edit point; the clip's own
// in and out points give it back.
bool resolveTransitionEdges(ClipItemFrames& frames, const XmlNode& item)
{
    // Taken in 64 bits so that extreme in and out values do not overflow.
    const int64_t iUsed = int64_t(frames.out) - frames.in;
    // Example: in 10, out 70 and end 200 with start -1 give start 200 - 60 = 140.
    if (frames.start < 0 && frames.end >= 0) {
        frames.start = clampToInt32(frames.end - iUsed);
    } else if (frames.end < 0 && frames.start >= 0) {
        frames.end = clampToInt32(frames.start + iUsed);
    } else if (frames.start < 0 && frames.end < 0) {
        // Transitions on both sides: the clip starts where the one before it starts.
        const XmlNode* pParent = item.parent;
        // The element just before the clipitem among its parent's children; item.index is the
        // clipitem's position there.
        const XmlNode* pBefore = pParent && item.index > 0 ? pParent->children[item.index - 1] : nullptr;
        const XmlNode* pStart = pBefore && pBefore->name == QLatin1String("transitionitem")
                                    ? pBefore->child(QStringLiteral("start"))
                                    : nullptr;
        // Without a transitionitem right before it, or with a negative start on it, the clip has
        // no position and is skipped.
        if (!pStart || pStart->text.toInt() < 0)
            return false;
        frames.start = pStart->text.toInt();
        frames.end = clampToInt32(frames.start + iUsed);
    }
    // A computed start below zero is clamped: end 30 with 60 frames used gives -30, which becomes
    // 0.
    frames.start = std::max(frames.start, 0);
    return true;
}

// Sets a channel system from a layout named by its short name ("Stereo", "5.1"); false
// when no layout has that name.
bool initFromLayoutName(ChannelSystem& channels, const QString& sName, bool bCaseInsensitive)
{
    if (sName.isEmpty())
        return false;
    // The first entry in channelLayouts' order whose short name matches is taken; the entry with
    // id -1 never is.
    for (const auto& entry : channelLayouts) {
        const QString& sLayoutName = entry.second.shortName;
        if ((bCaseInsensitive ? sLayoutName.toLower() : sLayoutName) == sName && entry.first != -1) {
            channels.init(entry.first, ChannelRouting::Renumber, 0);
            return true;
        }
    }
    return false;
}

// The media channels a clip plays, from its first one on.
void readSourceTrack(const XmlNode& sourceTrack, ChannelSystem& channels)
{
    for (const XmlNode* pChild : sourceTrack.children) {
        if (pChild->name != QLatin1String("trackindex"))
            continue;
        // trackindex counts from 1: an index of 3 gives base 2 and channels 2, 3 and so on. A
        // missing or zero index gives -1, which the max below raises to 0.
        const int8_t iBase = static_cast<int8_t>(pChild->text.toUShort() - 1);
        // A clip that has no channels yet gets one mono channel before it is numbered.
        if (channels.channelList.isEmpty())
            channels.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
        // Each trackindex renumbers the whole list, so the last one in the element wins.
        for (int i = 0; i < channels.channelList.size(); ++i)
            channels.channelList[i] = std::max<int>(iBase, 0) + i;
    }
}

// The children of a clipitem: its frames, media link, channels and link references.
// linkOf gives the media link a "file" element stands for.
ClipItemFrames readClipItemElement(const XmlNode& item, Clip* pClip, std::vector<QString>& links,
                                   const std::function<MediaLink*(const XmlNode&)>& linkOf)
{
    // Audio clips first take the layout that premiereChannelType names; a later sourcetrack only
    // renumbers those channels.
    const bool bAudio = pClip->type == ClipType::Audio;
    if (bAudio)
        initFromLayoutName(pClip->channelSystem, item.attributes.value(QStringLiteral("premiereChannelType")), true);
    // The clipitem's own id, compared so that a linkclipref naming the clip itself is not
    // recorded.
    const QString sOwnId = item.attributes.value(QStringLiteral("id"));
    ClipItemFrames frames;
    for (const XmlNode* pChild : item.children) {
        const QString& sName = pChild->name;
        if (sName == QLatin1String("duration")) {
            frames.duration = pChild->text.toInt();
        } else if (sName == QLatin1String("start")) {
            frames.start = pChild->text.toInt();
        } else if (sName == QLatin1String("end")) {
            frames.end = pChild->text.toInt();
        } else if (sName == QLatin1String("in")) {
            frames.in = pChild->text.toInt();
        } else if (sName == QLatin1String("out")) {
            frames.out = pChild->text.toInt();
        } else if (sName == QLatin1String("rate")) {
            for (const XmlNode* pValue : pChild->children) {
                if (pValue->name == QLatin1String("timebase"))
                    frames.timebase = pValue->text.toUShort();
                else if (pValue->name == QLatin1String("ntsc"))
                    frames.ntsc = isTrue(*pValue);
            }
        } else if (sName == QLatin1String("file")) {
            // linkOf gives null for a file that the first walk did not register; the clip then has
            // no media and readClipItem skips it.
            if (MediaLink* pLink = linkOf(*pChild)) {
                pClip->mediaLink = pLink;
                pClip->auxIndex = -1;
            }
        } else if (sName == QLatin1String("sourcetrack") && bAudio) {
            readSourceTrack(*pChild, pClip->channelSystem);
        } else if (sName == QLatin1String("link")) {
            for (const XmlNode* pRef : pChild->children) {
                if (pRef->name == QLatin1String("linkclipref") && pRef->text != sOwnId)
                    links.push_back(pRef->text);
            }
        }
    }
    return frames;
}

// Limit, start, length and source offset in ms from the clipitem's frames, for a clip
// that will stand on a track of a sequence of rate dSequenceRate. A clip without a rate
// of its own counts in the sequence's, or in kFallbackFrameRate when neither has one, as
// the writers do. False when the clip has no position.
bool applyClipItemTiming(const XmlNode& item, ClipItemFrames frames, double dSequenceRate, Clip* pClip)
{
    // An NTSC timebase of 30 gives 30 / 1.001, about 29.97 fps.
    double dFps = frames.ntsc ? frames.timebase / 1.001 : double(frames.timebase);
    if (frames.timebase == 0)
        dFps = rateOrFallback(dSequenceRate);
    // A position is needed before anything else is set: on false the clip is left as it was and
    // released by the caller.
    if (!resolveTransitionEdges(frames, item))
        return false;

    // The clip's own rate is the sequence's: its frame is the shortest length.
    const double dFrameMs = dSequenceRate > 0.0 ? 1000.0 / dSequenceRate : 0.0;

    // The media duration bounds length and source offset; at least one frame.
    int32_t iLimit = clampToInt32(std::ceil(framesToMs(frames.duration, dFps)));
    // A media duration under one frame is raised to one frame: 0 frames at a sequence rate of 25
    // give a limit of 40 ms.
    if (dSequenceRate > 0.0 && dFrameMs > iLimit)
        iLimit = clampToInt32(std::trunc(dFrameMs));
    pClip->fullDuration = iLimit;
    // Any duration the clip already had is first cut to the limit.
    pClip->duration = std::min(pClip->duration, iLimit);
    // Zeroed here so that the cap on growth below measures against the whole limit.
    pClip->inOffset = 0;

    pClip->start = clampToInt32(std::trunc(framesToMs(frames.start, dFps)));

    // Start 25 frames and end 50 frames at 25 fps give a start of 1000 ms and a length of 2000 -
    // 1000 = 1000 ms.
    const double dLength = std::ceil(framesToMs(frames.end, dFps) - pClip->start);
    int32_t iLength = clampToInt32(dLength);
    // With a sequence rate, a length shorter than one frame becomes one frame; any other length is
    // capped by the media limit.
    if (dSequenceRate > 0.0)
        iLength = dFrameMs > dLength ? clampToInt32(std::trunc(dFrameMs)) : std::min(iLength, iLimit);
    // The duration grows to the length, no further than the media allows, or shrinks to it, never
    // below 1 ms.
    if (iLength > pClip->duration)
        pClip->duration = std::min(iLength, iLimit - pClip->inOffset);
    else if (iLength < pClip->duration)
        pClip->duration = std::max(iLength, 1);

    const int32_t iOffset = clampToInt32(std::trunc(framesToMs(frames.in, dFps)));
    // The offset is kept so that offset plus duration stays within the limit: a limit of 4000 ms,
    // a duration of 1000 ms and an in point at 3500 ms give an offset of 3000 ms. A negative in
    // point gives 0.
    pClip->inOffset = iOffset >= 0 ? std::min(iOffset, iLimit - pClip->duration) : 0;

    const VideoFormat* pLinkFormat = pClip->mediaLink->info.videoFormat;
    // Only a link format without a rate takes the clip's rate, so the first clip that supplies one
    // sets it and later clips leave it alone.
    if (pLinkFormat && pLinkFormat->frameRate == 0.0 && frames.timebase != 0) {
        // The rate stored for NTSC media is the timebase times 0.999 in single precision.
        const double dLinkRate = frames.ntsc ? frames.timebase * double(0.999f) : double(frames.timebase);
        pClip->mediaLink->info.videoFormat = withFrameRate(pLinkFormat, dLinkRate);
    }
    return true;
}

} // namespace

double clipFrameRate(const Clip* pClip)
{
    // A clip on a track whose sequence is null gets 0 and never falls back to its media.
    if (pClip->track)
        return pClip->track->sequence ? pClip->track->sequence->settings.frameRate() : 0.0;
    if (!pClip->mediaLink)
        return 0.0;
    const VideoFormat* pOwn = pClip->mediaLink->info.videoFormat;
    if (pOwn && pOwn->frameRate > 0.0)
        return pOwn->frameRate;
    const MediaFile* pFile = pClip->mediaLink->file();
    const VideoFormat* pOfFile = pFile ? pFile->info()->videoFormat : nullptr;
    return pOfFile ? pOfFile->frameRate : 0.0;
}

XmlFcp7::XmlFcp7(MediaCacheManager* pMediaCacheManager) : BasicImporter(pMediaCacheManager) {}

int XmlFcp7::importFile(const QString& sPath)
{
    if (!project || !mediaCacheManager)
        return ErrorCode::GeneralError;
    // The state of an earlier import is reset so that the ids, references and counts below belong
    // to this file only.
    path = sPath;
    clipRefs.clear();
    sequenceNodes.clear();
    linksById.clear();
    linksOfUnnamedFiles.clear();
    currentSequence = nullptr;
    sequencesCreated = 0;
    clipItemsRead = 0;

    // Load errors are returned as they are, before the root is checked.
    const int iLoaded = document.load(sPath);
    if (iLoaded != 0)
        return iLoaded;
    if (document.root->name != QLatin1String("xmeml"))
        return ErrorCode::NotFcp7Xmeml;

    // Media descriptions stand wherever the editing program put them: in clipitems,
    // bins and master clips alike.
    walkPreOrder(document, [this](const XmlNode& node) {
        if (node.name == QLatin1String("file"))
            readFile(node);
    });
    clipRefs.clear();
    sequenceNodes.clear();

    int iCount = 0;
    // Every sequence element is counted, including references without content that readSequence
    // skips, so the count can exceed the sequences created.
    walkPreOrder(document, [this, &iCount](const XmlNode& node) {
        if (node.name == QLatin1String("sequence")) {
            ++iCount;
            readSequence(node);
        }
    });
    // The count is returned only when at least one sequence was actually created.
    return sequencesCreated > 0 ? iCount : ErrorCode::NoSequencesInXml;
}

double XmlFcp7::readRate(const XmlNode& rate)
{
    double dRate = 0.0;
    for (const XmlNode* pChild : rate.children) {
        // An ntsc element divides the timebase read before it, so timebase 30 followed by ntsc
        // TRUE gives 29.97; an ntsc before the timebase is overwritten by it.
        if (pChild->name == QLatin1String("timebase"))
            dRate = pChild->text.toDouble();
        else if (pChild->name == QLatin1String("ntsc") && isTrue(*pChild))
            dRate /= 1.001;
    }
    return dRate;
}

void XmlFcp7::readFile(const XmlNode& file)
{
    const QString sId = file.attributes.value(QStringLiteral("id"));
    MediaLink* pLink = nullptr;
    double dFileRate = 0.0;
    uint32_t uDurationFrames = 0;
    for (const XmlNode* pChild : file.children) {
        const QString& sName = pChild->name;
        if (sName == QLatin1String("pathurl")) {
            // Each pathurl adds a media file and a new link, and pLink names the latest one for
            // the children that follow.
            MediaFile* pFile = mediaCacheManager->addFile(pChild->text);
            pLink = project->addMediaLink(pFile);
            pLink->id = sId;
            // An id-less file is keyed by its element. For a repeated id, the later element still
            // adds a link, but clipitems reach only the first link.
            if (sId.isEmpty())
                linksOfUnnamedFiles.insert(&file, pLink);
            else if (!linksById.contains(sId))
                linksById.insert(sId, pLink);
        } else if (sName == QLatin1String("rate")) {
            dFileRate = readRate(*pChild);
        } else if (sName == QLatin1String("duration")) {
            uDurationFrames = pChild->text.toUInt();
        } else if (!pLink) {
            continue; // media and timecode describe a link, and only a "pathurl" makes one
        } else if (sName == QLatin1String("media")) {
            readMedia(*pChild, pLink);
        } else if (sName == QLatin1String("timecode")) {
            readTimecode(*pChild, pLink);
        }
    }
    // Without a link or a positive rate, neither the video rate nor the duration is set.
    if (!pLink || dFileRate <= 0.0)
        return;
    const VideoFormat* pFormat = pLink->info.videoFormat;
    if (pFormat && pFormat->frameRate == 0.0)
        pLink->info.videoFormat = withFrameRate(pFormat, dFileRate);
    // 300 frames at 25 fps give a duration of 12000 ms.
    pLink->info.duration = clampToInt32(std::trunc(framesToMs(static_cast<int32_t>(uDurationFrames), dFileRate)));
}

MediaLink* XmlFcp7::linkOf(const XmlNode& file) const
{
    // A file element without an id can be named by no other: it is its own medium.
    const QString sId = file.attributes.value(QStringLiteral("id"));
    return sId.isEmpty() ? linksOfUnnamedFiles.value(&file) : linksById.value(sId);
}

void XmlFcp7::readTimecode(const XmlNode& timecode, MediaLink* pLink)
{
    double dRate = 0.0;
    QString sText;
    QString sFrame;
    for (const XmlNode* pChild : timecode.children) {
        if (pChild->name == QLatin1String("rate"))
            dRate = readRate(*pChild);
        else if (pChild->name == QLatin1String("string"))
            sText = pChild->text;
        else if (pChild->name == QLatin1String("frame"))
            sFrame = pChild->text;
    }
    // A timecode without a rate is read at kFallbackFrameRate.
    dRate = rateOrFallback(dRate);
    const AVRational rate = frameRateToRational(dRate);
    AVTimecode timecodeRecord{};
    // A frame count, when present, is used in preference to the string and is marked drop-frame
    // when the rate is a drop-frame rate; otherwise the string is parsed.
    const int iResult =
        sFrame.isEmpty()
            ? av_timecode_init_from_string(&timecodeRecord, rate, sText.toUtf8().constData(), nullptr)
            : av_timecode_init(&timecodeRecord, rate, isDropFrameRate(dRate) ? AV_TIMECODE_FLAG_DROPFRAME : 0,
                               sFrame.toInt(), nullptr);
    // A timecode FFmpeg rejects stays unset rather than carrying a rate of zero.
    if (iResult == 0)
        pLink->info.startTimecode = timecodeRecord;
}

void XmlFcp7::readMedia(const XmlNode& media, MediaLink* pLink)
{
    std::vector<AudioRecord> audio;
    for (const XmlNode* pChild : media.children) {
        if (pChild->name == QLatin1String("video")) {
            // A video element replaces the format, while a bare samplecharacteristics fills it
            // only when no width is known yet.
            pLink->info.videoFormat = readVideoFormat(*pChild);
        } else if (pChild->name == QLatin1String("samplecharacteristics")) {
            if (!pLink->info.videoFormat || pLink->info.videoFormat->width == 0)
                pLink->info.videoFormat = readVideoSampleCharacteristics(*pChild);
        } else if (pChild->name == QLatin1String("audio")) {
            pLink->info.hasAudio = 1;
            // One record per audio element, filled in document order.
            audio.emplace_back();
            readAudioSampleCharacteristics(*pChild, audio.back());
        }
    }
    if (audio.empty())
        return;
    // Channels, depth and sample rate come from the first audio element.
    pLink->info.channelSystem = audio.front().channelSystem;
    pLink->info.audioBits = static_cast<uint8_t>(audio.front().depth);
    pLink->info.audioRate = static_cast<int32_t>(audio.front().sampleRate);
    if (audio.size() < 2)
        return;
    // Multichannel media come as one "audio" element per channel.
    ChannelSystem& channels = pLink->info.channelSystem;
    // Two or more audio elements make a numbered layout with one channel per element, at most 255,
    // each taking the first source channel of its element or -1 when it has none; elements with
    // source channels 1 and 2 give channels 0 and 1.
    channels.init(kNumberedLayoutId, ChannelRouting::Renumber, static_cast<uint8_t>(std::min<size_t>(audio.size(), 255)));
    for (int i = 0; i < channels.channelList.size(); ++i) {
        const QVector<int>& source = audio[size_t(i)].channelSystem.channelList;
        channels.channelList[i] = source.isEmpty() ? -1 : source.front();
    }
}

void XmlFcp7::readAudioSampleCharacteristics(const XmlNode& audio, AudioRecord& record)
{
    for (const XmlNode* pChild : audio.children) {
        if (pChild->name == QLatin1String("samplecharacteristics")) {
            for (const XmlNode* pValue : pChild->children) {
                if (pValue->name == QLatin1String("depth"))
                    record.depth = pValue->text.toUShort();
                else if (pValue->name == QLatin1String("samplerate"))
                    record.sampleRate = pValue->text.toUInt();
            }
        } else if (pChild->name == QLatin1String("channelcount")) {
            // The count is capped at 255 to fit the channel system's byte-sized count.
            const int iCount = std::min<int>(pChild->text.toUShort(), 255);
            record.channelSystem.init(channelLayoutIdForCount(iCount), ChannelRouting::Renumber, static_cast<uint8_t>(iCount));
        } else if (pChild->name == QLatin1String("audiochannel")) {
            for (const XmlNode* pSource : pChild->children) {
                // Numbered from 1 in the file; the lowest int would wrap below it.
                if (pSource->name == QLatin1String("sourcechannel") && !record.channelSystem.channelList.isEmpty())
                    record.channelSystem.channelList[0] = clampToInt32(int64_t(pSource->text.toInt()) - 1);
            }
        }
    }
}

const VideoFormat* XmlFcp7::readVideoFormat(const XmlNode& node)
{
    const XmlNode* pLast = nullptr;
    // The last samplecharacteristics wins; with none, the interned default format is returned.
    for (const XmlNode* pChild : node.children) {
        if (pChild->name == QLatin1String("samplecharacteristics"))
            pLast = pChild;
    }
    return pLast ? readVideoSampleCharacteristics(*pLast) : internVideoFormat(VideoFormat());
}

const VideoFormat* XmlFcp7::readVideoSampleCharacteristics(const XmlNode& node)
{
    VideoFormat format;
    QString sAspectName;
    for (const XmlNode* pChild : node.children) {
        const QString& sName = pChild->name;
        if (sName == QLatin1String("rate")) {
            format.frameRate = readRate(*pChild);
        } else if (sName == QLatin1String("width")) {
            format.width = pChild->text.toUShort();
        } else if (sName == QLatin1String("height")) {
            format.height = pChild->text.toUShort();
        } else if (sName == QLatin1String("pixelaspectratio")) {
            sAspectName = pChild->text;
        } else if (sName == QLatin1String("fielddominance")) {
            const QString sDominance = pChild->text.toLower();
            // Matched in lower case; any other value keeps the format's default dominance.
            if (sDominance == QLatin1String("none"))
                format.fieldDominance = FieldDominance::None;
            else if (sDominance == QLatin1String("upper"))
                format.fieldDominance = FieldDominance::UpperFirst;
            else if (sDominance == QLatin1String("lower"))
                format.fieldDominance = FieldDominance::LowerFirst;
        }
    }
    // The pixel aspect is 1 unless the name matches an entry's name or HD name, and the first
    // match in the table's order is taken.
    format.pixelAspect = 1.0f;
    if (!sAspectName.isEmpty()) {
        for (const auto& entry : pixelAspectRatios) {
            if (entry.second.name == sAspectName || entry.second.hdName == sAspectName) {
                format.pixelAspect = entry.second.ratio;
                break;
            }
        }
    }
    return internVideoFormat(format);
}

void XmlFcp7::readSequence(const XmlNode& sequence)
{
    if (sequence.children.isEmpty())
        return; // a reference to a sequence described elsewhere
    // The sequence is added and counted before its content is read, so a sequence whose tracks
    // yield no clips still counts.
    auto* pSequence = new Sequence();
    currentSequence = pSequence;
    project->addSequence(pSequence);
    ++sequencesCreated;
    // The source element is kept only when keepSourceNodes is set.
    if (keepSourceNodes)
        sequenceNodes[pSequence] = &sequence;

    // The sequence takes these settings only once a video or audio format was read.
    SequenceSettings settings;
    // The rate applies only to the format and media children that follow the rate element.
    double dRate = 0.0;
    for (const XmlNode* pChild : sequence.children) {
        const QString& sName = pChild->name;
        if (sName == QLatin1String("rate")) {
            dRate = readRate(*pChild);
        } else if (sName == QLatin1String("name")) {
            settings.name = pChild->text;
        } else if (sName == QLatin1String("format")) {
            readVideoFormatOfSequence(*pChild, pSequence, settings, dRate);
        } else if (sName == QLatin1String("media")) {
            for (const XmlNode* pMedia : pChild->children) {
                if (pMedia->name == QLatin1String("video"))
                    readVideoTracks(*pMedia, pSequence, settings, dRate);
                else if (pMedia->name == QLatin1String("audio"))
                    readAudioTracks(*pMedia, pSequence, settings, dRate);
            }
        }
    }
    // Resolved over every clip recorded so far in this import, so a reference can also reach a
    // clip of an earlier sequence.
    resolveLinks();
}

void XmlFcp7::readVideoFormatOfSequence(const XmlNode& format, Sequence* pSequence, SequenceSettings& settings,
                                        double dRate)
{
    const VideoFormat* pFormat = readVideoFormat(format);
    // A format without a rate of its own takes the sequence's rate when one is known.
    if (pFormat->frameRate == 0.0 && dRate > 0.0)
        pFormat = withFrameRate(pFormat, dRate);
    settings.videoFormat = pFormat;
    // The sequence takes all settings read so far, its name included.
    pSequence->settings = settings;
}

void XmlFcp7::readVideoTracks(const XmlNode& video, Sequence* pSequence, SequenceSettings& settings, double dRate)
{
    for (const XmlNode* pChild : video.children) {
        if (pChild->name == QLatin1String("format")) {
            readVideoFormatOfSequence(*pChild, pSequence, settings, dRate);
        } else if (pChild->name == QLatin1String("track")) {
            // Without any rate the clips of the video tracks cannot be timed.
            if (!settings.videoFormat && !takeSequenceRate(pSequence, settings, dRate))
                return;
            auto* pTrack = new VideoTrack();
            pSequence->addTrack(pTrack);
            readTrackClips(*pChild, pTrack, ClipType::Video);
        }
    }
}

bool XmlFcp7::takeSequenceRate(Sequence* pSequence, SequenceSettings& settings, double dRate)
{
    // Also false for NaN, since every comparison with it fails.
    if (!(dRate > 0.0))
        return false;
    VideoFormat format;
    format.frameRate = dRate;
    settings.videoFormat = internVideoFormat(format);
    pSequence->settings = settings;
    return true;
}

void XmlFcp7::readAudioTracks(const XmlNode& audio, Sequence* pSequence, SequenceSettings& settings, double dRate)
{
    // Set as soon as an audio element exists, even one without tracks.
    settings.hasAudio = 1;
    for (const XmlNode* pChild : audio.children) {
        const QString& sName = pChild->name;
        if (sName == QLatin1String("numOutputChannels")) {
            const int iCount = std::min<int>(pChild->text.toUShort(), 255);
            settings.channelSystem.init(kNumberedLayoutId, ChannelRouting::Renumber, static_cast<uint8_t>(iCount));
        } else if (sName == QLatin1String("format")) {
            // The record starts from the current settings, so a format without a channelcount
            // keeps the channels set by numOutputChannels.
            AudioRecord record{settings.channelSystem, settings.audioBits, static_cast<uint32_t>(settings.audioRate)};
            readAudioSampleCharacteristics(*pChild, record);
            settings.channelSystem = record.channelSystem;
            settings.audioBits = static_cast<uint8_t>(record.depth);
            settings.audioRate = static_cast<int32_t>(record.sampleRate);
            pSequence->settings = settings;
        } else if (sName == QLatin1String("track")) {
            // Later members of an exploded stereo or multichannel track repeat the first one.
            if (pChild->attributes.value(QStringLiteral("currentExplodedTrackIndex")).toInt() != 0)
                continue;
            // Unlike video tracks, audio tracks are read even without a rate; their clips are then
            // timed by their own timebase or kFallbackFrameRate.
            if (!settings.videoFormat)
                takeSequenceRate(pSequence, settings, dRate);
            auto* pTrack = new AudioTrack();
            pSequence->addTrack(pTrack);
            // premiereTrackType is matched case-sensitively; otherwise the exploded count decides:
            // below 2 gives mono, and 2 or more give that many numbered channels, up to 255.
            if (!initFromLayoutName(pTrack->channelSystem,
                                    pChild->attributes.value(QStringLiteral("premiereTrackType")), false)) {
                const int iExploded =
                    std::min<int>(pChild->attributes.value(QStringLiteral("totalExplodedTrackCount")).toUShort(), 255);
                if (iExploded < 2)
                    pTrack->channelSystem.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
                else
                    pTrack->channelSystem.init(kNumberedLayoutId, ChannelRouting::Renumber, static_cast<uint8_t>(iExploded));
            }
            readTrackClips(*pChild, pTrack, ClipType::Audio);
        }
    }
}

void XmlFcp7::readTrackClips(const XmlNode& track, Track* pTrack, int iClipType)
{
    for (const XmlNode* pChild : track.children) {
        if (pChild->name == QLatin1String("clipitem"))
            readClipItem(*pChild, pTrack, iClipType);
    }
}

void XmlFcp7::readClipItem(const XmlNode& item, Track* pTrack, int iClipType)
{
    Clip* pClip = Clip::create(iClipType);
    // documentOrder counts every clipitem read in this import, skipped ones included, so orders
    // stay comparable across sequences.
    ClipRef ref{&item, clipItemsRead++, {}};
    const ClipItemFrames frames =
        readClipItemElement(item, pClip, ref.links, [this](const XmlNode& file) { return linkOf(file); });
    // Without media the clip cannot be synchronized; without a position it cannot be timed.
    if (!pClip->mediaLink || !applyClipItemTiming(item, frames, currentSequence->settings.frameRate(), pClip)) {
        qCDebug(lcDev) << "XMEML clipitem" << item.attributes.value(QStringLiteral("id")) << "is skipped";
        // A skipped clip is released and leaves no entry in clipRefs.
        pClip->release();
        return;
    }
    pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
    // Only placed clips keep their source element.
    clipRefs[pClip] = std::move(ref);
}

void XmlFcp7::resolveLinks()
{
    // Clip ids may repeat: a reference goes to the first clip in document order with that
    // id, and every clip takes its partners in document order.
    std::vector<std::pair<Clip*, const ClipRef*>> inOrder;
    // clipRefs is ordered by address, so the entries are sorted by documentOrder before ids are
    // assigned.
    inOrder.reserve(clipRefs.size());
    for (const auto& entry : clipRefs)
        inOrder.emplace_back(entry.first, &entry.second);
    std::sort(inOrder.begin(), inOrder.end(),
              [](const auto& a, const auto& b) { return a.second->documentOrder < b.second->documentOrder; });
    QHash<QString, Clip*> clipsById;
    for (const auto& entry : inOrder) {
        const QString sId = entry.second->node->attributes.value(QStringLiteral("id"));
        if (!clipsById.contains(sId))
            clipsById.insert(sId, entry.first);
    }
    for (const auto& entry : inOrder) {
        for (const QString& sRef : entry.second->links) {
            Clip* pOther = clipsById.value(sRef);
            // Unknown ids and references back to the clip itself are ignored.
            if (pOther && pOther != entry.first)
                entry.first->linkWith(pOther);
        }
    }
}

void XmlFcp7::dropClipRefsOffProject()
{
    std::set<const Clip*> onTracks;
    // Gathers every clip on every track of every sequence; without a project the set stays empty
    // and every entry is dropped.
    for (uint32_t u = 0; project && u < project->sequenceCount(); ++u) {
        for (const Track* pTrack : project->sequenceAt(u)->allTracks) {
            for (int32_t i = 0; i < pTrack->clipCount(); ++i)
                onTracks.insert(pTrack->orderedClip(i));
        }
    }
    for (auto it = clipRefs.begin(); it != clipRefs.end();) {
        // erase returns the next entry, so the iteration continues without skipping one.
        if (onTracks.count(it->first))
            ++it;
        else
            it = clipRefs.erase(it);
    }
}
