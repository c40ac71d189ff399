// The walk over a project's storylines: clips, their lanes and tracks.
#include "xml/xml_fcpx.h"

#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"
#include "model/time_math.h"
#include "model/track.h"
#include "xml/xml_attribute.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Lanes are small numbers; a hostile one must not overflow the sum.
int addLane(int iLane, const XmlNode& element)
{
    // The element's lane counts from the enclosing one: inside lane 1, an element with lane="-2"
    // lands in lane -1. A missing or non-numeric lane reads as 0 through QString::toInt, so the
    // element stays in the enclosing lane.
    return addClamped(iLane, attributeOf(element, "lane").toInt());
}

// An override text when the clip element gave one, else the element's own attribute.
QString timeText(const XmlNode& element, const char* pName, const QString& sOverride)
{
    // readClip fills the overrides from its own attributes, so a video or audio child of a clip
    // takes the clip's value wherever the clip states one.
    return sOverride.isEmpty() ? attributeOf(element, pName) : sOverride;
}

// Only the exact text "0s" counts. A zero written as "0/30000s" does not, which is how the writer
// keeps a clip of no length from reading back as a gap.
bool isZeroDuration(const XmlNode& element)
{
    return hasAttribute(element, "duration") && attributeOf(element, "duration") == QLatin1String("0s");
}

// The context of an element's children: their times count from the clip's position,
// where the element's local time is iStart.
SpineContext childContext(const QString& sKind, Clip* pParent, int iLane, int iStart)
{
    // pParent must not be null, and every caller returns before this when no clip was built. A
    // child's offset then maps to pParent->start + offset - iStart: with the clip at 10000 ms and
    // iStart 3600000, a child at offset 3602000 starts at 12000.
    SpineContext context;
    context.kind = sKind;
    context.parent = pParent;
    context.lane = iLane;
    context.offset = pParent->start;
    context.start = iStart;
    return context;
}

int32_t frameMs(double dRate)
{
    // The length of one frame, truncated: 40 ms at 25 fps, 33 ms at 29.97. Callers pass only
    // positive rates.
    return clampToInt32(std::trunc(1000.0 / dRate));
}

} // namespace

void XmlFcpX::readSpine(const XmlNode& element, const SpineContext& context, const XmlNode* pAlreadyRead)
{
    // Set by any child not named spine, whether known or not. It decides at the end whether the
    // layout still counts as spines-only.
    bool bOtherThanSpine = false;
    for (const XmlNode* pChild : element.children) {
        const XmlNode& child = *pChild;
        const QString& sName = child.name;
        if (sName != QLatin1String("spine"))
            bOtherThanSpine = true;
        // A clip of zero duration has nothing to show, so it is walked like a gap and its children
        // are still read.
        const bool bGapLike =
            sName == QLatin1String("gap") || (sName == QLatin1String("clip") && isZeroDuration(child));
        const bool bKnown = bGapLike || sName == QLatin1String("spine") || sName == QLatin1String("asset-clip") ||
                            sName == QLatin1String("clip") || sName == QLatin1String("video") ||
                            sName == QLatin1String("audio");
        // Children with other names are passed over, and so is the media child that readClip has
        // already turned into its clip.
        if (!bKnown || pChild == pAlreadyRead)
            continue;

        // A spine met while walking a clip's children marks the clip-spine layout before its lane
        // spine is read.
        if (sName == QLatin1String("spine")) {
            if (context.kind == QLatin1String("clip"))
                clipSpineLayout = true;
            readLaneSpine(child, context);
        } else if (bGapLike) {
            SpineContext nested = context;
            // The gap's children keep the enclosing parent and lane; only the time origin moves.
            // With context offset 0 and start 0, a gap at offset "10s" whose start is "3600s"
            // places a child at offset "3602s" at 12000 ms. A gap without an offset keeps the
            // enclosing offset.
            if (hasAttribute(child, "offset"))
                nested.offset =
                    clampToInt32(int64_t(context.offset) + timeToMs(attributeOf(child, "offset")) - context.start);
            nested.start = timeToMs(attributeOf(child, "start"));
            nested.kind = QStringLiteral("gap");
            readSpine(child, nested, nullptr);
        } else if (sName == QLatin1String("asset-clip")) {
            readAssetClip(child, context);
        } else if (sName == QLatin1String("clip")) {
            readClip(child, context);
        } else if (sName == QLatin1String("video")) {
            readVideo(child, context, Overrides());
        } else {
            readAudio(child, context, Overrides());
        }
    }
    // Items directly inside a storyline are allowed. Any other element whose children include
    // something besides spines shows that the project does not keep its connected storylines only
    // in lane spines.
    if (context.kind != QLatin1String("spine") && bOtherThanSpine)
        spinesOnlyLayout = false;
}

void XmlFcpX::readLaneSpine(const XmlNode& spine, const SpineContext& context)
{
    // A storyline's offset is its position in the enclosing element's time, like any offset.
    SpineContext nested = context;
    nested.lane = addLane(context.lane, spine);
    // The spine's items count their offsets from the spine's own beginning, hence start 0. With
    // the enclosing clip at 5000 ms and local start 3600000, a spine at offset 3602000 begins at
    // 7000 ms, and an item at "1s" in it begins at 8000 ms.
    nested.offset = clampToInt32(int64_t(context.offset) + timeToMs(attributeOf(spine, "offset")) - context.start);
    nested.start = 0;
    nested.kind = QStringLiteral("spine");
    readSpine(spine, nested, nullptr);
}

void XmlFcpX::readAssetClip(const XmlNode& element, const SpineContext& context)
{
    MediaLink* pLink = resources.assetById(attributeOf(element, "ref"));
    if (!pLink)
        return;
    const int iLane = addLane(context.lane, element);
    // An asset with a picture gives a video clip, and one with sound gives an audio clip. An asset
    // that states neither gives both, so it still shows on the time line.
    const bool bVideo = pLink->info.videoFormat || !pLink->info.hasAudio;
    const bool bAudio = pLink->info.hasAudio || !pLink->info.videoFormat;

    Clip* pVideo = nullptr;
    if (bVideo) {
        pVideo = buildClip(element, ClipType::Video, pLink, context.offset, context.start, Overrides());
        if (pVideo)
            videoTrackOfLane(iLane)->insertClipShifted(pVideo, 0, InsertMode::Unchecked);
    }
    Clip* pAudio = nullptr;
    if (bAudio)
        pAudio = buildClip(element, ClipType::Audio, pLink, context.offset, context.start, Overrides());
    if (pAudio) {
        // Sound that comes with a picture goes to the lane's linked audio track and is linked to
        // the picture. Sound alone goes to the lane's first extra audio track.
        if (pVideo) {
            linkedAudioTrackOfLane(iLane)->insertClipShifted(pAudio, 0, InsertMode::Unchecked);
            pVideo->linkWith(pAudio);
        } else {
            placeClipInLane(pAudio, iLane);
        }
    }

    if (!pVideo && !pAudio)
        return;
    // The children of an asset-clip hang on its picture when there is one, else on its sound, and
    // they count from the element's start attribute.
    const SpineContext nested = childContext(QStringLiteral("asset-clip"), pVideo ? pVideo : pAudio, iLane,
                                             timeToMs(attributeOf(element, "start")));
    readSpine(element, nested, nullptr);
}

void XmlFcpX::readClip(const XmlNode& element, const SpineContext& context)
{
    // The clip element's lane is added once here, and its media child is placed in that lane. The
    // clip's own duration, offset and start override the child's.
    SpineContext own = context;
    own.lane = addLane(context.lane, element);
    Overrides overrides;
    overrides.duration = attributeOf(element, "duration");
    overrides.offset = attributeOf(element, "offset");
    overrides.start = attributeOf(element, "start");

    Clip* pClip = nullptr;
    const XmlNode* pMediaChild = nullptr; // the child whose media the clip shows
    // Only the first media child counts: a video, an audio, or a gap holding an audio. A gap
    // without audio is passed over and the search goes on.
    for (const XmlNode* pChild : element.children) {
        const XmlNode* pAudio = nullptr;
        if (pChild->name == QLatin1String("video")) {
            pClip = readVideo(*pChild, own, overrides);
            pMediaChild = pChild;
        } else if (pChild->name == QLatin1String("audio")) {
            pAudio = pChild;
        } else if (pChild->name == QLatin1String("gap")) {
            pAudio = pChild->child(QStringLiteral("audio"));
        }
        if (pAudio) {
            pClip = readAudio(*pAudio, own, overrides);
            pMediaChild = pChild;
        }
        // The loop stops at the first media child even when reading it failed. In that case pClip
        // stays null and the clip's other children are not walked.
        if (pMediaChild)
            break;
    }
    if (!pClip)
        return;
    // The media child was read above; walking it again would double the work at every
    // level of nesting.
    const SpineContext nested =
        childContext(QStringLiteral("clip"), pClip, own.lane, timeToMs(attributeOf(element, "start")));
    readSpine(element, nested, pMediaChild);
}

Clip* XmlFcpX::readVideo(const XmlNode& element, const SpineContext& context, const Overrides& overrides)
{
    MediaLink* pLink = resources.assetById(attributeOf(element, "ref"));
    if (!pLink)
        return nullptr;
    Clip* pClip = buildClip(element, ClipType::Video, pLink, context.offset, context.start, overrides);
    if (!pClip)
        return nullptr;
    // Pictures always go to the lane's video track.
    videoTrackOfLane(context.lane)->insertClipShifted(pClip, 0, InsertMode::Unchecked);

    // Children are timed against the start the clip was built with.
    const int iStart = timeToMs(timeText(element, "start", overrides.start));
    // The kind "video" makes readAudio link the sounds among the children to pClip instead of
    // placing them alone.
    readSpine(element, childContext(QStringLiteral("video"), pClip, context.lane, iStart), nullptr);
    return pClip;
}

Clip* XmlFcpX::readAudio(const XmlNode& element, const SpineContext& context, const Overrides& overrides)
{
    MediaLink* pLink = resources.assetById(attributeOf(element, "ref"));
    if (!pLink)
        return nullptr;
    // Outside a picture the sound is a clip of its own in the lane's extra audio track. Inside one
    // it is the picture's sound.
    if (context.kind != QLatin1String("video")) {
        Clip* pClip = buildClip(element, ClipType::Audio, pLink, context.offset, context.start, overrides);
        if (!pClip)
            return nullptr;
        placeClipInLane(pClip, context.lane);
        // Storylines anchored to a sound (lane spines on an audio-only primary storyline);
        // its other children are further channels of the same sound.
        const SpineContext nested = childContext(QStringLiteral("audio"), pClip, context.lane,
                                                 timeToMs(timeText(element, "start", overrides.start)));
        for (const XmlNode* pChild : element.children) {
            if (pChild->name == QLatin1String("spine"))
                readLaneSpine(*pChild, nested);
        }
        return pClip;
    }
    Clip* pVideo = context.parent;
    // A further audio element of the picture's own media returns the sound already linked. The
    // picture therefore keeps a single own sound however many such elements the file lists.
    const bool bOwnAudio = pVideo && pVideo->mediaLink == pLink;
    if (bOwnAudio) {
        if (Clip* pLinked = pVideo->linkedClipOfType(ClipType::Audio))
            return pLinked;
    }
    Clip* pClip = buildClip(element, ClipType::Audio, pLink, context.offset, context.start, overrides);
    if (!pClip)
        return nullptr;
    if (bOwnAudio) {
        // The picture's own sound plays with it, whatever times the element states.
        pClip->start = pVideo->start;
        pClip->inOffset = pVideo->inOffset;
        pClip->duration = pVideo->duration;
    }
    // Sounds of other media keep their own times and are linked to the picture. Every sound on
    // this path goes to the lane's linked audio track.
    if (pVideo)
        pVideo->linkWith(pClip);
    linkedAudioTrackOfLane(context.lane)->insertClipShifted(pClip, 0, InsertMode::Unchecked);
    return pClip;
}

Clip* XmlFcpX::buildClip(const XmlNode& element, int32_t iKind, MediaLink* pLink, int iContextOffset, int iContextStart,
                         const Overrides& overrides)
{
    // The clip is first bounded by its media, then sized, placed and trimmed from the element. The
    // in point comes last because its upper bound uses the final duration.
    Clip* pClip = Clip::create(iKind);
    if (!pClip)
        return nullptr;
    pClip->setMediaLink(pLink);

    const MediaFile* pFile = pLink->file();
    // The link's stated duration wins; the media file's is used when the link states none. When
    // neither gives one, the value is 0 and the clip's fields from Clip::create are left as they
    // are.
    const int32_t iMediaDuration =
        pLink->info.duration > 0 ? pLink->info.duration : (pFile ? pFile->info()->duration : 0);
    // Speed scales the media's length on the time line: 10000 ms at a speed ratio of 2 gives 5000.
    int32_t iLimit = clampToInt32(std::trunc(iMediaDuration / pLink->speedRatio()));
    if (iLimit > 0) {
        const double dRate = pLink->frameRate();
        // Media shorter than one frame still spans a frame: 20 ms at 25 fps becomes 40.
        if (dRate > 0.0 && 1000.0 / dRate > iLimit)
            iLimit = frameMs(dRate);
        pClip->fullDuration = iLimit;
        pClip->duration = std::min(pClip->duration, iLimit);
        pClip->inOffset = std::max(0, std::min(pClip->inOffset, iLimit - pClip->duration));
    }

    setClipLength(pClip, timeToMs(timeText(element, "duration", overrides.duration)));

    // Without an offset, the clip starts where the enclosing element's start lies. With one,
    // context offset 10000, context start 3600000 and offset 3601000 give 11000. Starts before 0
    // become 0.
    const bool bHasOffset = !overrides.offset.isEmpty() || hasAttribute(element, "offset");
    if (bHasOffset) {
        const int32_t iOffset = timeToMs(timeText(element, "offset", overrides.offset));
        pClip->start = std::max(clampToInt32(int64_t(iContextOffset) + iOffset - iContextStart), 0);
    } else {
        pClip->start = std::max(iContextOffset, 0);
    }

    // The in point is the element's start minus the media's first timecode, kept between 0 and
    // fullDuration minus duration. Start 3601000 with timecode 3600000 gives 1000, cut to 500 when
    // fullDuration is 5000 and duration is 4500.
    const int64_t iIn =
        int64_t(timeToMs(timeText(element, "start", overrides.start))) - timecodeStartMs(pLink->info.startTimecode);
    pClip->inOffset =
        iIn < 0 ? 0 : std::max(0, clampToInt32(std::min<int64_t>(iIn, int64_t(pClip->fullDuration) - pClip->duration)));

    if (iKind != ClipType::Audio)
        return pClip;
    ChannelSystem& channels = pClip->updateChannelSystem(ChannelRefresh::WhenUnset);
    const XmlNode* pParent = element.parent;
    // srcCh is read only for a sound directly inside a clip element that has no nested audio
    // elements. The writer puts further discrete channels in such nested elements, so those sounds
    // read back with their media's channels.
    if (pParent && pParent->name == QLatin1String("clip") && hasAttribute(element, "srcCh") &&
        !element.child(QStringLiteral("audio"))) {
        // "srcCh" lists the media channels from 1.
        const QStringList parts = attributeOf(element, "srcCh").split(QLatin1Char(','));
        // A count that no named layout has (3 to 5 channels) keeps its channels as a set of
        // layout 0, which later refreshes from the media leave alone.
        const int32_t iLayout = channelLayoutIdForCount(parts.size());
        const int iCount = iLayout >= 1 ? 0 : std::min<int>(parts.size(), std::numeric_limits<uint8_t>::max());
        channels.init(iLayout, ChannelRouting::Renumber, static_cast<uint8_t>(iCount));
        // Each listed number minus one becomes a channel index: "1, 2" gives 0 and 1.
        for (int i = 0; i < channels.channelList.size(); ++i)
            channels.channelList[i] = clampToInt32(int64_t(parts[i].trimmed().toInt()) - 1);
    } else if (pLink->info.hasAudio || !pFile) {
        channels = pLink->info.channelSystem;
    } else {
        channels = pFile->info()->channelSystem;
    }
    return pClip;
}

void XmlFcpX::setClipLength(Clip* pClip, int32_t iMs)
{
    int32_t iLength = iMs;
    const double dRate = pClip->mediaLink->frameRate();
    // Below one frame, the length is raised to a frame even past fullDuration; otherwise it is
    // capped at fullDuration. At 25 fps, 10 ms gives 40, and 5000 ms with fullDuration 4000 gives
    // 4000. Without a rate, a negative length ends as 0.
    if (dRate > 0.0 && 1000.0 / dRate > iLength)
        iLength = frameMs(dRate); // a clip is at least one frame long
    else
        iLength = std::min(iLength, pClip->fullDuration);
    pClip->duration = std::max(iLength, 0);
}

void XmlFcpX::placeClipInLane(Clip* pClip, int iLane)
{
    // Every audio-only clip of a lane goes to that lane's first extra track, which is created on
    // first use.
    std::vector<AudioTrack*>& tracks = lane(iLane).extraAudio;
    if (tracks.empty())
        tracks.push_back(newAudioTrack());
    tracks.front()->insertClipShifted(pClip, 0, InsertMode::Unchecked);
}

VideoTrack* XmlFcpX::videoTrackOfLane(int iLane)
{
    // lane() inserts an empty entry for a new lane through std::map::operator[]. The track itself
    // is made on first use, so a lane holding only sounds gets no video track.
    LaneTracks& tracks = lane(iLane);
    if (!tracks.video)
        tracks.video = new VideoTrack();
    return tracks.video;
}

AudioTrack* XmlFcpX::linkedAudioTrackOfLane(int iLane)
{
    // Made on first use, like the video track; it holds the sounds linked to the lane's pictures.
    LaneTracks& tracks = lane(iLane);
    if (!tracks.linkedAudio)
        tracks.linkedAudio = newAudioTrack();
    return tracks.linkedAudio;
}

AudioTrack* XmlFcpX::newAudioTrack() const
{
    auto* pTrack = new AudioTrack();
    // currentSequence must be set before the walk starts. Each new audio track takes the
    // sequence's channel system.
    pTrack->channelSystem = currentSequence->settings.channelSystem;
    return pTrack;
}
