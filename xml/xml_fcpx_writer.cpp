// Writing a sequence as FCPXML in the dialect of the file read last.
#include "xml/xml_fcpx.h"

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
#include "xml/fcpx_audio_words.h"
#include "xml/fcpx_timing.h"
#include "xml/media_path_url.h"
#include "xml/xml_save_file.h"
#include "xml/xml_text.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

const AppVersion kVersion1_1(1, 1, 0);
const AppVersion kVersion1_2(1, 2, 0);
const AppVersion kVersion1_3(1, 3, 0);
const AppVersion kVersion1_4(1, 4, 0);
const AppVersion kVersion1_6(1, 6, 0);

// Rates closer than this to the sequence's play without conforming.
const double kConformTolerance = double(0.005f);

// The sequence's name as the document can hold it: a name typed or taken from a file name
// may hold characters XML cannot.
QString nameOf(const Sequence* pSequence)
{
    return xmlText(pSequence->settings.name);
}

const MediaFile* fileOf(const Clip* pClip)
{
    // A clip without a media link has no file, and its element gets an empty name.
    return pClip->mediaLink ? pClip->mediaLink->file() : nullptr;
}

// The channels the clip's media offers: the link's own when it states audio.
ChannelSystem mediaChannels(const MediaLink& link)
{
    const MediaFile* pFile = link.file();
    return link.info.hasAudio || !pFile ? link.info.channelSystem : pFile->info()->channelSystem;
}

int64_t timecodeStart(const Clip* pClip)
{
    // Milliseconds of the media's first timecode, or 0 for a clip without a link. Written start
    // values add it so they read back to the same in point.
    return pClip->mediaLink ? timecodeStartMs(pClip->mediaLink->info.startTimecode) : 0;
}

// The first sound of its own medium linked to a picture.
const Clip* ownSound(const Clip* pPicture)
{
    // The order of linkedClips decides which of several own sounds is the one the element holds.
    for (const Clip* pLinked : pPicture->linkedClips) {
        if (pLinked->type == ClipType::Audio && pLinked->mediaLink == pPicture->mediaLink)
            return pLinked;
    }
    return nullptr;
}

// Whether the element of a picture holds a sound linked to it: its own sound in either
// form (a further sound of its medium would be read back as that one), sounds of other
// media only inside a clip element. Linked clips it does not hold are written on their own.
bool holdsSound(const Clip* pPicture, bool bAssetClip, const Clip* pSound)
{
    // Only a picture with a sound linked to it qualifies. An asset-clip holds no sound of another
    // medium, while a clip element does. Of the picture's own media, only the first linked sound
    // is held.
    if (pPicture->type != ClipType::Video || pSound->type != ClipType::Audio || !pPicture->isLinkedTo(pSound))
        return false;
    if (pSound->mediaLink != pPicture->mediaLink)
        return !bAssetClip;
    return pSound == ownSound(pPicture);
}

// The reader walks a "clip" whose duration is "0s" as a gap; a clip of no length states its
// zero as frames of the rate, which reads back as the clip it is.
QString clipDurationText(int32_t iFrames, double dRate)
{
    // A positive count is written as frames of the rate. Zero becomes "0/Ns", with N the numerator
    // of the rate's rational and at least 1, e.g. "0/30000s" for 30000/1001. The reader's
    // isZeroDuration matches only "0s".
    if (iFrames > 0)
        return rationalTimeString(iFrames, dRate);
    return QStringLiteral("0/%1s").arg(std::max(frameRateToRational(dRate).num, 1));
}

} // namespace

int XmlFcpX::exportSequence(unsigned uSequenceIndex, const QString& sPath)
{
    // An empty path, a missing project or an index past the last sequence fails before
    // currentSequence or any flag changes.
    if (sPath.isEmpty())
        return ErrorCode::GeneralError;
    if (!project || uSequenceIndex >= project->sequenceCount())
        return ErrorCode::GeneralError;
    currentSequence = project->sequenceAt(uSequenceIndex);
    // The main file is never written as the multicam pass, whatever an earlier export left.
    multicamPass = false;
    const int iMain = saveXmlFile(sPath, [this](QXmlStreamWriter& writer) { writeDocument(writer); });
    if (iMain != ErrorCode::Success)
        return iMain;

    // Only sources from 1.1 up to but not including 1.4, whose storylines were not all lane
    // spines, get the second file. From 1.4 on, the multicam goes into the main file's event.
    const bool bMulticamFile = importedVersion >= kVersion1_1 && importedVersion < kVersion1_4 && !spinesOnlyLayout;
    if (!bMulticamFile)
        return ErrorCode::Success;
    const QFileInfo info(sPath);
    // The suffix follows the last dot, and the base name keeps any earlier dots:
    // "/a/Edit.v2.fcpxml" becomes "/a/Edit.v2 Multicam.fcpxml".
    const QString sMulticamPath =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" Multicam.") + info.suffix();
    // With multicamPass set, writeResources adds the multicam media and writeSequence puts the
    // mc-clip in the spine. The flag is reset whether or not saving succeeded, and the second
    // file's result is returned.
    multicamPass = true;
    const int iSecond = saveXmlFile(sMulticamPath, [this](QXmlStreamWriter& writer) { writeDocument(writer); });
    multicamPass = false;
    return iSecond;
}

QString XmlFcpX::writtenVersion() const
{
    // Sources of 1.6 or later are written as 1.6; earlier ones keep their own version.
    if (importedVersion >= kVersion1_6)
        return QStringLiteral("1.6");
    return versionString(importedVersion, 2, true);
}

void XmlFcpX::writeDocument(QXmlStreamWriter& writer)
{
    // m_writer points at the writer only during this call, and every write method below
    // dereferences it.
    m_writer = &writer;
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE fcpxml>"));
    writer.writeStartElement(QStringLiteral("fcpxml"));
    writer.writeAttribute(QStringLiteral("version"), writtenVersion());
    // From 1.4 on, resources come before a library and event that hold the project and the
    // mc-clip. Before 1.4, writeProject writes the resources inside the project.
    if (importedVersion >= kVersion1_4) {
        writeResources();
        writer.writeStartElement(QStringLiteral("library"));
        writer.writeStartElement(QStringLiteral("event"));
        writer.writeAttribute(QStringLiteral("name"), nameOf(currentSequence));
        writeProject();
        writeMcClip();
        writer.writeEndElement();
        writer.writeEndElement();
    } else {
        writeProject();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    m_writer = nullptr;
}

double XmlFcpX::sequenceRate() const
{
    // Every time and frame count in the document uses this rate.
    return writingRate(*currentSequence);
}

QString XmlFcpX::sequenceTime(int64_t iMs) const
{
    return timeAtRate(iMs, sequenceRate());
}

QString XmlFcpX::formatIdOf(const VideoFormat* pFormat) const
{
    return resources.formatIdOf(pFormat);
}

void XmlFcpX::writeResources()
{
    // Ids are renumbered r1, r2 and so on in writing order: formats, then the sequence's own
    // format if needed, then assets, then the multicam media. renameEntry stores the new ids, so
    // formatIdOf and assetIdOf return them from here on. Clips must therefore be written after
    // this. With two formats (the sequence's among them) and three assets, the ids are r1 to r2,
    // r3 to r5, and media r6.
    m_writer->writeStartElement(QStringLiteral("resources"));
    int iCount = 0;
    std::vector<FcpxResource>& entries = resources.entries();
    for (size_t u = 0; u < entries.size(); ++u) {
        if (entries[u].kind != FcpxResourceKind::Format)
            continue;
        resources.renameEntry(u, QStringLiteral("r%1").arg(++iCount));
        writeFormatResource(entries[u].id, entries[u].format->name, *entries[u].format->format);
    }
    // The sequence and the multicam must name a format: one of their own when the table
    // holds none of theirs, at the rate their times are written in.
    const VideoFormat* pSequenceFormat = currentSequence->settings.videoFormat;
    m_sequenceFormatId = pSequenceFormat ? formatIdOf(pSequenceFormat) : QString();
    // A sequence with no format, or one the table lacks, gets a nameless format. It carries the
    // sequence's rate and otherwise the sequence's format values or defaults.
    if (m_sequenceFormatId.isEmpty()) {
        VideoFormat own = pSequenceFormat ? *pSequenceFormat : VideoFormat();
        own.frameRate = sequenceRate();
        m_sequenceFormatId = QStringLiteral("r%1").arg(++iCount);
        writeFormatResource(m_sequenceFormatId, QString(), own);
    }
    for (size_t u = 0; u < entries.size(); ++u) {
        if (entries[u].kind != FcpxResourceKind::Asset || !entries[u].link)
            continue;
        resources.renameEntry(u, QStringLiteral("r%1").arg(++iCount));
        writeAssetResource(u, *entries[u].link);
    }
    // The multicam media takes the number after the last asset. writeMcClip refers to
    // multicamMediaId, so it must be written after this.
    if (importedVersion >= kVersion1_4 || multicamPass) {
        multicamMediaId = QStringLiteral("r%1").arg(iCount + 1);
        m_writer->writeStartElement(QStringLiteral("media"));
        m_writer->writeAttribute(QStringLiteral("id"), multicamMediaId);
        m_writer->writeAttribute(QStringLiteral("name"), nameOf(currentSequence) + QStringLiteral(" Multicam"));
        writeMulticam();
        m_writer->writeEndElement();
    }
    m_writer->writeEndElement();
}

void XmlFcpX::writeFormatResource(const QString& sId, const QString& sName, const VideoFormat& video)
{
    QXmlStreamWriter& writer = *m_writer;
    writer.writeStartElement(QStringLiteral("format"));
    writer.writeAttribute(QStringLiteral("id"), sId);
    if (!sName.isEmpty())
        writer.writeAttribute(QStringLiteral("name"), sName);
    // Zero or unknown values are left out rather than written as 0.
    if (video.width != 0)
        writer.writeAttribute(QStringLiteral("width"), QString::number(video.width));
    if (video.height != 0)
        writer.writeAttribute(QStringLiteral("height"), QString::number(video.height));
    // frameDuration is the reciprocal of the rate, written as a rational time.
    if (video.frameRate > 0.0 && std::isfinite(video.frameRate))
        writer.writeAttribute(QStringLiteral("frameDuration"),
                              rationalToTimeString(frameRateToRational(1.0 / video.frameRate)));
    // Any known dominance other than upper or lower first is written as progressive.
    if (video.fieldDominance != FieldDominance::Unknown) {
        const char* pOrder = video.fieldDominance == FieldDominance::UpperFirst   ? "upper first"
                             : video.fieldDominance == FieldDominance::LowerFirst ? "lower first"
                                                                                  : "progressive";
        writer.writeAttribute(QStringLiteral("fieldOrder"), QLatin1String(pOrder));
    }
    if (video.pixelAspect > 0.0f) {
        // The pixel aspect becomes a fraction for paspH and paspV: 0.9 gives 9 over 10.
        const AVRational aspect = av_d2q(video.pixelAspect, 2147483647);
        writer.writeAttribute(QStringLiteral("paspH"), QString::number(aspect.num));
        writer.writeAttribute(QStringLiteral("paspV"), QString::number(aspect.den));
    }
    writer.writeEndElement();
}

void XmlFcpX::writeAssetResource(size_t uIndex, const MediaLink& link)
{
    QXmlStreamWriter& writer = *m_writer;
    const MediaFile* pFile = link.file();
    const MediaInfo& info = link.info;
    writer.writeStartElement(QStringLiteral("asset"));
    writer.writeAttribute(QStringLiteral("id"), resources.entries()[uIndex].id);
    // Some attributes are stated only when known: uid only when set, and format only from 1.3 on
    // and when the table holds the asset's format.
    if (!link.uid.isEmpty())
        writer.writeAttribute(QStringLiteral("uid"), link.uid);
    // src is built from the file's path, or from an empty path when the link has no file.
    writer.writeAttribute(QStringLiteral("src"), mediaPathUrl(pFile ? pFile->path() : QString()));
    writer.writeAttribute(QStringLiteral("hasVideo"), info.videoFormat ? QStringLiteral("1") : QStringLiteral("0"));
    if (importedVersion >= kVersion1_3 && info.videoFormat) {
        const QString sFormat = formatIdOf(info.videoFormat);
        if (!sFormat.isEmpty())
            writer.writeAttribute(QStringLiteral("format"), sFormat);
    }
    writer.writeAttribute(QStringLiteral("hasAudio"), info.hasAudio ? QStringLiteral("1") : QStringLiteral("0"));
    if (info.hasAudio)
        writer.writeAttribute(QStringLiteral("audioChannels"), QString::number(info.channelSystem.channelCount()));

    // What the media file says once it has been read, else what the source file stated.
    const MediaInfo* pFileInfo = pFile ? pFile->info() : nullptr;
    const int64_t iDuration = pFileInfo && pFileInfo->duration > 0 ? pFileInfo->duration : info.duration;
    const AVTimecode& timecode = info.startTimecode;
    // Pictures, and assets that state neither kind, are timed in frames. Sound-only assets are
    // timed in samples.
    if (info.videoFormat || !info.hasAudio) {
        // A picture, or an asset that states neither kind, whose start its clips count from.
        double dRate = pFileInfo && pFileInfo->videoFormat ? pFileInfo->videoFormat->frameRate : 0.0;
        if (!(dRate > 0.0))
            dRate = link.frameRate();
        if (!(dRate > 0.0))
            dRate = sequenceRate();
        // The start is the timecode's first frame over its rate: frame 90000 at 25/1 gives
        // 90000/25 seconds. Without a timecode rate, the start is 0s.
        const QString sStart =
            timecode.rate.num > 0
                ? rationalToTimeString64(int64_t(timecode.start) * timecode.rate.den, timecode.rate.num)
                : QStringLiteral("0s");
        writer.writeAttribute(QStringLiteral("start"), sStart);
        writer.writeAttribute(QStringLiteral("duration"), durationAtRate(iDuration, dRate));
    } else {
        // The sample rate comes from the link, then the file, and is 48000 when neither gives one.
        int64_t iRate = info.audioRate > 0 ? info.audioRate : (pFileInfo ? pFileInfo->audioRate : 0);
        if (iRate <= 0)
            iRate = 48000;
        // The start rounds to the nearest sample, while the duration truncates: 2500 ms at 48000
        // is 120000 samples.
        const int64_t iStartSamples = int64_t(std::floor(double(timecodeStartMs(timecode)) * iRate / 1000.0 + 0.5));
        writer.writeAttribute(QStringLiteral("start"), rationalToTimeString64(iStartSamples, iRate));
        writer.writeAttribute(QStringLiteral("duration"), rationalToTimeString64(iDuration * iRate / 1000, iRate));
    }
    writer.writeEndElement();
}

void XmlFcpX::writeProject()
{
    m_writer->writeStartElement(QStringLiteral("project"));
    m_writer->writeAttribute(QStringLiteral("name"), nameOf(currentSequence));
    // Tracks are sorted before the resources and the sequence are written, so globalIndex, used
    // for ordering and lanes, is current.
    sortTracksForExport();
    if (importedVersion < kVersion1_4)
        writeResources();
    writeSequence();
    m_writer->writeEndElement();
}

void XmlFcpX::writeSequence()
{
    QXmlStreamWriter& writer = *m_writer;
    const SequenceSettings& settings = currentSequence->settings;
    writer.writeStartElement(QStringLiteral("sequence"));
    // m_sequenceFormatId is set by writeResources, which runs before this in either layout.
    writer.writeAttribute(QStringLiteral("format"), m_sequenceFormatId);
    if (settings.hasAudio) {
        const QString sLayout = fcpxAudioLayoutWord(settings.channelSystem.layoutId, importedVersion);
        // audioLayout is left out when the layout has no word in the source's version.
        if (!sLayout.isEmpty())
            writer.writeAttribute(QStringLiteral("audioLayout"), sLayout);
        if (settings.audioRate != 0)
            writer.writeAttribute(QStringLiteral("audioRate"), fcpxAudioRateWord(settings.audioRate));
    }
    // There are three layouts. The multicam pass puts only the mc-clip in the spine, a spines-only
    // source gets lane spines, and otherwise one primary spine holds connected clips.
    if (multicamPass) {
        writer.writeStartElement(QStringLiteral("spine"));
        writeMcClip();
        writer.writeEndElement();
    } else if (spinesOnlyLayout) {
        writeLaneSpines();
    } else {
        writeSpine();
    }
    writer.writeEndElement();
}

void XmlFcpX::sortTracksForExport()
{
    auto& tracks = currentSequence->allTracks;
    // Stable order by kind, then by index within the kind; globalIndex is then renumbered from 0
    // to match.
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track* pA, const Track* pB) {
        if (pA->kind != pB->kind)
            return pA->kind < pB->kind;
        return pA->kindIndex < pB->kindIndex;
    });
    for (size_t u = 0; u < tracks.size(); ++u)
        tracks[u]->globalIndex = static_cast<int32_t>(u);
}

int XmlFcpX::connectedLane(const Clip* pClip) const
{
    const Track* pTrack = pClip->track;
    if (!pTrack)
        return 0;
    // Pictures are connected above the primary storyline at their kind index, and sounds go below.
    // When the first track is audio, so the primary is audio, audio track k gets lane -k;
    // otherwise it gets -(k+1). Audio track 0 under a video primary is therefore lane -1.
    if (pClip->type != ClipType::Audio)
        return pTrack->kindIndex;
    const auto& tracks = currentSequence->allTracks;
    const bool bAudioPrimary = !tracks.empty() && tracks.front()->kind == TrackKind::Audio;
    return bAudioPrimary ? -pTrack->kindIndex : -(pTrack->kindIndex + 1);
}

bool XmlFcpX::useAssetClip(Clip* pClip) const
{
    // Before 1.6, every item is a clip element.
    if (importedVersion < kVersion1_6)
        return false;
    // An asset-clip shows its asset whole: a picture with its own sound, or a sound of an
    // asset without a picture.
    const bool bSound = pClip->type == ClipType::Audio;
    Clip* pAudio = bSound ? pClip : pClip->linkedClipOfType(ClipType::Audio);
    if (!pAudio || !pAudio->mediaLink || pAudio->mediaLink != pClip->mediaLink)
        return false;
    if (bSound && pAudio->mediaLink->info.videoFormat)
        return false;
    // An asset-clip's picture and sound are its asset's: the asset must be written with them.
    if (!pAudio->mediaLink->info.hasAudio || (!bSound && !pClip->mediaLink->info.videoFormat))
        return false;
    // The reader builds an asset-clip's sound with the media's channels. A sound routed any other
    // way therefore needs a clip element to keep its routing.
    return pAudio->updateChannelSystem(ChannelRefresh::WhenUnset) == mediaChannels(*pAudio->mediaLink);
}

int32_t XmlFcpX::writeClipItem(Clip* pClip, int32_t iBase, int32_t iParentStart, bool bClose)
{
    QXmlStreamWriter& writer = *m_writer;
    const bool bAssetClip = useAssetClip(pClip);
    const double dRate = sequenceRate();
    const MediaFile* pFile = fileOf(pClip);
    writer.writeStartElement(bAssetClip ? QStringLiteral("asset-clip") : QStringLiteral("clip"));
    // The element is named after its media file's base name, or left unnamed when there is no
    // file.
    writer.writeAttribute(QStringLiteral("name"), pFile ? xmlText(pFile->fileInfo().completeBaseName()) : QString());
    // Multicam angles hold their clips without lanes.
    const int iLane = multicamPass ? 0 : connectedLane(pClip);
    if (iLane != 0)
        writer.writeAttribute(QStringLiteral("lane"), QString::number(iLane));
    // The offset is the clip's distance from iBase (the parent's position on the sequence), added
    // to iParentStart (the parent's local time at that position).
    writer.writeAttribute(QStringLiteral("offset"), sequenceTime(int64_t(pClip->start) - iBase + iParentStart));
    if (bAssetClip) {
        const QString sRef = resources.assetIdOf(pClip->mediaLink);
        if (!sRef.isEmpty())
            writer.writeAttribute(QStringLiteral("ref"), sRef);
    }
    // The start counts the in point plus the media's first timecode, in whole frames of the
    // sequence rate.
    const int32_t iStartFrames = framesFromMs(pClip->inOffset + timecodeStart(pClip), dRate);
    writer.writeAttribute(QStringLiteral("start"), rationalTimeString(iStartFrames, dRate));
    const int32_t iFrames = clipDurationFrames(*pClip);
    writer.writeAttribute(QStringLiteral("duration"),
                          bAssetClip ? rationalTimeString(iFrames, dRate) : clipDurationText(iFrames, dRate));
    const bool bVideo = pClip->type == ClipType::Video;
    if (bVideo) {
        const VideoFormat* pFormat = pClip->mediaLink ? pClip->mediaLink->info.videoFormat : nullptr;
        const QString sFormat = pFormat ? formatIdOf(pFormat) : QString();
        if (!sFormat.isEmpty())
            writer.writeAttribute(QStringLiteral("format"), sFormat);
        double dClipRate = clipMediaFrameRate(*pClip);
        if (!(dClipRate > 0.0))
            dClipRate = dRate;
        // Conforming is marked when the common rate of clip and sequence differs from the clip's
        // own rate by the tolerance or more. 1.3 and later use conform-rate, 1.2 uses timeMap, and
        // earlier versions write nothing.
        const bool bConform = std::fabs(commonFrameRate(dClipRate, dRate) - dClipRate) >= kConformTolerance;
        if (bConform && importedVersion >= kVersion1_3) {
            writer.writeStartElement(QStringLiteral("conform-rate"));
            writer.writeAttribute(QStringLiteral("scaleEnabled"), QStringLiteral("0"));
            writer.writeEndElement();
        } else if (bConform && importedVersion >= kVersion1_2) {
            writer.writeStartElement(QStringLiteral("timeMap"));
            writer.writeAttribute(QStringLiteral("rateConform"), QStringLiteral("1"));
            writer.writeEndElement();
        }
    }
    // The local start goes back to ms from the written frames, truncated: 26 frames at 25 fps give
    // 1040. Children and connected clips are timed against this value so they match what is read
    // back.
    const int32_t iStartMs = clampToInt32(std::trunc(double(iStartFrames) * 1000.0 / dRate));
    // A clip element wraps a video or audio element that holds its media and sounds. An asset-clip
    // holds its asset whole, so the clip and the sounds it holds are only marked as written.
    if (!bAssetClip) {
        if (bVideo)
            writeVideo(pClip, iBase, iStartMs, true);
        else
            writeAudio(pClip, iBase, iStartMs, 0, true);
    } else {
        pClip->written = 1;
        for (Clip* pLinked : pClip->linkedClips)
            pLinked->written = pLinked->written || holdsSound(pClip, true, pLinked);
    }
    if (bClose)
        writer.writeEndElement();
    return iStartMs;
}

XmlFcpX::StoryTimes XmlFcpX::storyTimes(Clip* pClip, int32_t iBase, int32_t iParentStart) const
{
    // Lane spines place every element on the sequence's clock; inside a clip element
    // the media stands whole at its own timecode.
    double dClipRate = clipMediaFrameRate(*pClip);
    if (!(dClipRate > 0.0))
        dClipRate = sequenceRate();
    const bool bLaneSpines = laneSpineLayout();
    // Lane spines use the sequence's rate as their clock; inside a clip element the media's own
    // rate is used.
    const double dRate = bLaneSpines ? sequenceRate() : dClipRate;
    // Inside a clip element, the video element covers the whole media. With timecode 3600000 and
    // in point 2000, the clip starts at about 3602000, and its video's offset and start are both
    // about 3600000 with the full duration, so the clip's own start and duration trim it.
    const int64_t iOffset =
        bLaneSpines ? int64_t(iParentStart) + pClip->start - iBase : int64_t(iParentStart) - pClip->inOffset;
    // Sound inside a picture starts at its own timecode, wherever the picture's starts.
    const int64_t iStart = bLaneSpines                      ? pClip->inOffset + timecodeStart(pClip)
                           : pClip->type == ClipType::Audio ? timecodeStart(pClip)
                                                            : int64_t(iParentStart) - pClip->inOffset;
    const int64_t iDuration = bLaneSpines ? pClip->duration : pClip->fullDuration;
    StoryTimes times;
    times.offset = timeAtRate(iOffset, dRate);
    times.ref = resources.assetIdOf(pClip->mediaLink);
    times.duration = durationAtRate(iDuration, dClipRate);
    times.start = timeAtRate(iStart, dClipRate);
    // startMs gives callers the start in ms to time children against.
    times.startMs = clampToInt32(iStart);
    return times;
}

void XmlFcpX::writeStoryTimes(const StoryTimes& times)
{
    QXmlStreamWriter& writer = *m_writer;
    // The order is offset, ref, duration, start. ref is left out when the media link has no asset
    // id.
    writer.writeAttribute(QStringLiteral("offset"), times.offset);
    if (!times.ref.isEmpty())
        writer.writeAttribute(QStringLiteral("ref"), times.ref);
    writer.writeAttribute(QStringLiteral("duration"), times.duration);
    writer.writeAttribute(QStringLiteral("start"), times.start);
}

int32_t XmlFcpX::writeVideo(Clip* pClip, int32_t iBase, int32_t iParentStart, bool bClose)
{
    m_writer->writeStartElement(QStringLiteral("video"));
    const StoryTimes times = storyTimes(pClip, iBase, iParentStart);
    writeStoryTimes(times);
    // No sounds are nested in lane spines. Elsewhere, each sound the picture holds is nested with
    // lane -(u+1), where u is its place among the linked clips.
    if (!laneSpineLayout()) {
        for (size_t u = 0; u < pClip->linkedClips.size(); ++u) {
            Clip* pLinked = pClip->linkedClips[u];
            if (holdsSound(pClip, false, pLinked))
                writeAudio(pLinked, iBase, iParentStart, -int(u + 1), true);
        }
    }
    if (bClose)
        m_writer->writeEndElement();
    // Marking the clip as written keeps writeConnectedClips from writing it again.
    pClip->written = 1;
    return times.startMs;
}

int32_t XmlFcpX::writeAudio(Clip* pClip, int32_t iBase, int32_t iParentStart, int iLane, bool bClose)
{
    QXmlStreamWriter& writer = *m_writer;
    // The channel system is refreshed from the media only when it is unset.
    const ChannelSystem& channels = pClip->updateChannelSystem(ChannelRefresh::WhenUnset);
    writer.writeStartElement(QStringLiteral("audio"));
    // A lane is stated only for a named layout.
    if (iLane != 0 && channels.layoutId >= 1)
        writer.writeAttribute(QStringLiteral("lane"), QString::number(iLane));
    const StoryTimes times = storyTimes(pClip, iBase, iParentStart);
    writeStoryTimes(times);
    const QVector<int>& list = channels.channelList;
    // A named layout lists every channel counting from 1: indexes 0 and 1 give "1, 2", which
    // buildClip splits at commas and trims.
    if (channels.layoutId >= 1) {
        QStringList numbers;
        for (int iChannel : list)
            numbers << QString::number(int64_t(iChannel) + 1);
        writer.writeAttribute(QStringLiteral("srcCh"), numbers.join(QStringLiteral(", ")));
    } else if (!list.isEmpty()) {
        // Without a channel list the element plays its media's own channels.
        writer.writeAttribute(QStringLiteral("srcCh"), QString::number(int64_t(list[0]) + 1));
        // Discrete channels: every further one in its own element, in the lanes below.
        for (int k = list.size() - 1; k >= 1; --k) {
            writer.writeStartElement(QStringLiteral("audio"));
            writer.writeAttribute(QStringLiteral("lane"), QString::number(-k));
            writeStoryTimes(times);
            writer.writeAttribute(QStringLiteral("srcCh"), QString::number(int64_t(list[k]) + 1));
            writer.writeEndElement();
        }
    }
    if (bClose)
        writer.writeEndElement();
    pClip->written = 1;
    return times.startMs;
}

bool XmlFcpX::writeGap(int32_t iFrom, int32_t iTo, int32_t iShift, bool bClose)
{
    // An empty or reversed range writes nothing and returns false, so callers know that no gap
    // element was opened.
    if (iFrom >= iTo)
        return false;
    // The gap ends on the frame where the next element's offset begins.
    const double dRate = sequenceRate();
    // Both ends are turned into frames separately and then subtracted, so consecutive gaps and
    // items stay on frame boundaries. A range that comes to less than a frame writes nothing.
    const int32_t iFirst = framesFromMs(int64_t(iFrom) + iShift, dRate);
    const int32_t iFrames = framesFromMs(int64_t(iTo) + iShift, dRate) - iFirst;
    if (iFrames < 1)
        return false;
    QXmlStreamWriter& writer = *m_writer;
    writer.writeStartElement(QStringLiteral("gap"));
    writer.writeAttribute(QStringLiteral("name"), QStringLiteral("Gap"));
    writer.writeAttribute(QStringLiteral("offset"), rationalTimeString(iFirst, dRate));
    writer.writeAttribute(QStringLiteral("duration"), rationalTimeString(iFrames, dRate));
    writer.writeAttribute(QStringLiteral("start"), QStringLiteral("0s"));
    // With bClose false, the gap is left open for connected clips, and the caller closes it.
    if (bClose)
        writer.writeEndElement();
    return true;
}

void XmlFcpX::writeSpine()
{
    QXmlStreamWriter& writer = *m_writer;
    writer.writeStartElement(QStringLiteral("spine"));
    const auto& tracks = currentSequence->allTracks;
    // Without tracks, the spine is empty.
    if (tracks.empty()) {
        writer.writeEndElement();
        return;
    }
    // The first track after sorting is the primary storyline.
    Track* pPrimary = tracks.front();
    std::vector<Clip*> clips;
    for (Track* pTrack : tracks)
        clips.insert(clips.end(), pTrack->clips().begin(), pTrack->clips().end());
    // All clips are put in start order, with ties broken by track order, so one cursor can hand
    // each connected clip to the first parent it falls in.
    std::stable_sort(clips.begin(), clips.end(), [](const Clip* pA, const Clip* pB) {
        if (pA->start != pB->start)
            return pA->start < pB->start;
        return pA->track->globalIndex < pB->track->globalIndex;
    });
    // Clips of the primary storyline, and the sounds their elements hold, are written with
    // it; any other clip linked to them is a connected clip of its own.
    for (Clip* pClip : clips) {
        // Clips that go out with the primary storyline are marked written beforehand so
        // writeConnectedClips passes over them; all other clips are cleared.
        bool bWithPrimary = pClip->track == pPrimary;
        for (Clip* pLinked : pClip->linkedClips)
            bWithPrimary =
                bWithPrimary || (pLinked->track == pPrimary && holdsSound(pLinked, useAssetClip(pLinked), pClip));
        pClip->written = bWithPrimary ? 1 : 0;
    }

    size_t uCursor = 0;
    int32_t iPreviousEnd = 0;
    for (int32_t iPos = 0; iPos < pPrimary->clipCount(); ++iPos) {
        Clip* pClip = pPrimary->orderedClip(iPos);
        // The gap before each primary clip is left open to take the connected clips that start in
        // it, timed from the gap's start of 0s.
        if (writeGap(iPreviousEnd, pClip->start, 0, false)) {
            writeConnectedClips(clips, uCursor, iPreviousEnd, 0, pClip->start);
            writer.writeEndElement();
        }
        // Each primary clip is also left open for the connected clips that start before its end,
        // timed against its local start.
        const int32_t iLocalStart = writeClipItem(pClip, 0, 0, false);
        writeConnectedClips(clips, uCursor, pClip->start, iLocalStart, pClip->end());
        writer.writeEndElement();
        iPreviousEnd = pClip->end();
    }
    // One gap holds the clips left after the last primary clip: it reaches to the end of the
    // longest and at least a frame past the start of each, so a clip of no length has room.
    const int32_t iFrameMs = clampToInt32(std::ceil(1000.0 / sequenceRate()));
    int32_t iLastEnd = iPreviousEnd;
    for (size_t u = uCursor; u < clips.size(); ++u) {
        // Only clips not yet written count. If the last primary clip ends at 10000 and a leftover
        // clip of 0 ms sits at 12000, the gap stretches to 12000 plus a frame.
        if (!clips[u]->written)
            iLastEnd = std::max({iLastEnd, clips[u]->end(), addClamped(clips[u]->start, iFrameMs)});
    }
    if (writeGap(iPreviousEnd, iLastEnd, 0, false)) {
        writeConnectedClips(clips, uCursor, iPreviousEnd, 0, iLastEnd);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void XmlFcpX::writeConnectedClips(const std::vector<Clip*>& clips, size_t& uCursor, int32_t iBase, int32_t iParentStart,
                                  int32_t iLimit)
{
    for (; uCursor < clips.size(); ++uCursor) {
        Clip* pClip = clips[uCursor];
        if (pClip->written)
            continue;
        // The first unwritten clip at or past the limit stops the walk and stays under the cursor
        // for the next parent.
        if (pClip->start >= iLimit)
            break;
        // A sound goes out with its picture; what that picture's element does not hold, alone.
        Clip* pVideo = pClip->type == ClipType::Audio ? pClip->linkedClipOfType(ClipType::Video) : nullptr;
        // A sound's picture is written first and nests the sound when it holds it. The sound is
        // written alone only if that left it unwritten.
        if (pVideo && !pVideo->written)
            writeClipItem(pVideo, iBase, iParentStart, true);
        if (!pClip->written)
            writeClipItem(pClip, iBase, iParentStart, true);
    }
}

void XmlFcpX::writeLaneSpines()
{
    QXmlStreamWriter& writer = *m_writer;
    writer.writeStartElement(QStringLiteral("spine"));
    const auto& tracks = currentSequence->allTracks;
    // The primary storyline is the first track, in sorted order, that has clips. Without any such
    // track, the spine is empty.
    const auto it =
        std::find_if(tracks.begin(), tracks.end(), [](const Track* pTrack) { return pTrack->clipCount() > 0; });
    if (it == tracks.end()) {
        writer.writeEndElement();
        return;
    }
    Track* pPrimary = *it;
    Clip* pFirst = pPrimary->orderedClip(0);
    // A gap leads up to the first clip. The first clip's element stays open to hold every other
    // track as a lane spine.
    writeGap(0, pFirst->start, 0, true);
    const bool bVideo = pPrimary->kind == TrackKind::Video;
    const int32_t iLocalStart = bVideo ? writeVideo(pFirst, 0, 0, false) : writeAudio(pFirst, 0, 0, 0, false);
    for (Track* pTrack : tracks) {
        if (pTrack != pPrimary)
            writeLaneSpine(pTrack, pFirst->start, iLocalStart, pPrimary->globalIndex);
    }
    writer.writeEndElement();
    // The primary track's remaining clips follow the first one in the outer spine.
    writeTrackItems(pPrimary, 1, pPrimary->clipCount() - 1);
    writer.writeEndElement();
}

void XmlFcpX::writeLaneSpine(Track* pTrack, int32_t iPrimaryStart, int32_t iPrimaryLocalStart, int iPrimaryPosition)
{
    // The storyline's time 0 is the sequence's time 0.
    QXmlStreamWriter& writer = *m_writer;
    writer.writeStartElement(QStringLiteral("spine"));
    // The lane is the track's distance from the primary in sorted order: a primary at 0 and this
    // track at 2 give lane -2.
    writer.writeAttribute(QStringLiteral("lane"), QString::number(iPrimaryPosition - pTrack->globalIndex));
    // With the primary's first clip at 5000 ms and its local start at 3602000, the offset is
    // 3597000. The reader's readLaneSpine then gets 5000 + 3597000 - 3602000 = 0.
    writer.writeAttribute(QStringLiteral("offset"), sequenceTime(int64_t(iPrimaryLocalStart) - iPrimaryStart));
    writeTrackItems(pTrack, 0, pTrack->clipCount() - 1);
    writer.writeEndElement();
}

void XmlFcpX::writeTrackItems(Track* pTrack, int iFirst, int iLast)
{
    // A start past the last clip writes nothing, as for a primary track with a single clip.
    if (iFirst >= pTrack->clipCount())
        return;
    // The first gap measures from the end of the clip before iFirst, or from 0.
    int32_t iPreviousEnd = iFirst > 0 ? pTrack->orderedClip(iFirst - 1)->end() : 0;
    for (int iPos = iFirst; iPos <= iLast; ++iPos) {
        Clip* pClip = pTrack->orderedClip(iPos);
        writeGap(iPreviousEnd, pClip->start, 0, true);
        if (pTrack->kind == TrackKind::Video)
            writeVideo(pClip, 0, 0, true);
        else
            writeAudio(pClip, 0, 0, 0, true);
        iPreviousEnd = pClip->end();
    }
}

void XmlFcpX::writeMulticam()
{
    QXmlStreamWriter& writer = *m_writer;
    // Both flags are saved and restored. multicamPass drops lanes from clip items, and clearing
    // spinesOnlyLayout as well keeps lane-spine timing out of the angles.
    const bool bWasMulticamPass = multicamPass;
    multicamPass = true;
    writer.writeStartElement(QStringLiteral("multicam"));
    writer.writeAttribute(QStringLiteral("format"), m_sequenceFormatId);
    const bool bWasSpinesOnly = spinesOnlyLayout;
    spinesOnlyLayout = false;
    sortTracksForExport();
    // Every camera or recorder track is one angle; tracks of one name share it.
    QSet<QString> angles;
    // Video tracks come first, then audio, each kind from its highest index down. A track whose
    // name is already an angle is skipped along with its clips.
    for (uint32_t uKind : {uint32_t(TrackKind::Video), uint32_t(TrackKind::Audio)}) {
        for (uint32_t u = currentSequence->trackCountOfKind(uKind); u > 0; --u) {
            Track* pTrack = currentSequence->trackAt(u - 1, uKind);
            if (angles.contains(pTrack->name))
                continue;
            writer.writeStartElement(QStringLiteral("mc-angle"));
            writer.writeAttribute(QStringLiteral("name"), pTrack->name);
            writer.writeAttribute(QStringLiteral("angleID"), pTrack->name);
            int32_t iPreviousEnd = 0;
            for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
                Clip* pClip = pTrack->orderedClip(iPos);
                // Angles keep their clips at sequence times, with gaps between them.
                writeGap(iPreviousEnd, pClip->start, 0, true);
                writeClipItem(pClip, 0, 0, true);
                iPreviousEnd = pClip->end();
            }
            writer.writeEndElement();
            angles.insert(pTrack->name);
        }
    }
    spinesOnlyLayout = bWasSpinesOnly;
    writer.writeEndElement();
    multicamPass = bWasMulticamPass;
}

void XmlFcpX::writeMcClip()
{
    QXmlStreamWriter& writer = *m_writer;
    const double dRate = sequenceRate();
    writer.writeStartElement(QStringLiteral("mc-clip"));
    writer.writeAttribute(QStringLiteral("name"), nameOf(currentSequence) + QStringLiteral(" Multicam"));
    // multicamMediaId is set by writeResources, which therefore runs first in both layouts.
    writer.writeAttribute(QStringLiteral("ref"), multicamMediaId);
    writer.writeAttribute(QStringLiteral("duration"), durationAtRate(sequenceDuration(*currentSequence), dRate));
    const uint32_t uVideo = currentSequence->trackCountOfKind(TrackKind::Video);
    const uint32_t uAudio = currentSequence->trackCountOfKind(TrackKind::Audio);
    // 1.1 names the active angles on the mc-clip itself, using the names of the first video and
    // first audio tracks. Later versions instead add one mc-source that enables all of the last
    // track's angle.
    if (importedVersion == kVersion1_1) {
        if (uVideo > 0)
            writer.writeAttribute(QStringLiteral("videoAngleID"), currentSequence->trackAt(0, TrackKind::Video)->name);
        if (uAudio > 0)
            writer.writeAttribute(QStringLiteral("audioAngleID"), currentSequence->trackAt(0, TrackKind::Audio)->name);
    } else if (!currentSequence->allTracks.empty()) {
        writer.writeStartElement(QStringLiteral("mc-source"));
        writer.writeAttribute(QStringLiteral("angleID"), currentSequence->allTracks.back()->name);
        writer.writeAttribute(QStringLiteral("srcEnable"), QStringLiteral("all"));
        writer.writeEndElement();
    }
    writer.writeEndElement();
}
