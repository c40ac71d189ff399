/*
 * Reads an FCPXML file into the project, one sequence per project element found. The import first
 * resets its per-file state, then fills the resource tables with formats and then assets, each
 * asset becoming a media link. Each project's sequence element then builds a Sequence whose spines
 * are read into per-lane tracks. Those tracks are held in m_lanes until appendLaneTracks hands
 * them to the sequence; clearLanes releases any that were never handed over. The version parsed
 * from the root decides where resources stand and how many projects are read.
 */
#include "xml/xml_fcpx.h"

#include "media/media_cache_manager.h"
#include "model/constants.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/rates.h"
#include "model/sequence.h"
#include "model/time_math.h"
#include "model/track.h"
#include "model/video_format.h"
#include "xml/xml_attribute.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kOriginalMedia = QStringLiteral("original-media");

// Resources moved from the project to the root of the file with this version.
const AppVersion kRootResourcesVersion(1, 4, 0);

// Where the file of an asset is. Since 1.9 it stands in "media-rep" children.
QString assetPath(const XmlNode& element)
{
    // An asset that names its file directly in "src" wins over any media-rep children.
    QString sPath = attributeOf(element, "src");
    if (!sPath.isEmpty())
        return sPath;
    // The first media-rep is kept as a fallback for when no original-media rep carries a src;
    // failing that, the asset's name stands for its path.
    const XmlNode* pFirst = nullptr;
    for (const XmlNode* pChild : element.children) {
        if (pChild->name != QLatin1String("media-rep"))
            continue;
        if (!pFirst)
            pFirst = pChild;
        const QString sKind = attributeOf(*pChild, "kind");
        if (sKind.isEmpty() || sKind == kOriginalMedia) {
            sPath = attributeOf(*pChild, "src");
            if (!sPath.isEmpty())
                return sPath;
        }
    }
    if (pFirst)
        sPath = attributeOf(*pFirst, "src");
    return sPath.isEmpty() ? attributeOf(element, "name") : sPath;
}

// A timecode's start in ms, as the time line's clock reads it.
int32_t timecodeStart(const AVTimecode& timecode)
{
    // Milliseconds beyond the int32 range are clamped rather than wrapped.
    return clampToInt32(timecodeStartMs(timecode));
}

double rateOf(const VideoFormat* pFormat)
{
    // 0.0 means no known rate; initTimecodeFromMs turns it into the fallback rate.
    return pFormat ? pFormat->frameRate : 0.0;
}

} // namespace

XmlFcpX::XmlFcpX(MediaCacheManager* pMediaCacheManager) : BasicImporter(pMediaCacheManager) {}

XmlFcpX::~XmlFcpX()
{
    // Releases lane tracks from a sequence read that never reached appendLaneTracks.
    clearLanes();
}

int32_t XmlFcpX::timeToMs(const QString& sTime)
{
    // Seconds are scaled to ms and truncated toward zero, so a time of 1001/30000 s (33.37 ms)
    // gives 33.
    return clampToInt32(std::trunc(parseRationalTime(sTime) * 1000.0));
}

void XmlFcpX::initTimecodeFromMs(AVTimecode& timecode, int32_t iMs, double dRate)
{
    dRate = rateOrFallback(dRate);
    // Rounds half up to a frame: 1001 ms at 29.97 fps is 30.0 frames, giving frame 30.
    const int32_t iFrame = clampToInt32(std::floor(double(iMs) * dRate / 1000.0 + 0.5));
    AVTimecode fresh{};
    // The timecode is replaced only when av_timecode_init succeeds; on failure it keeps its
    // earlier value.
    if (av_timecode_init(&fresh, frameRateToRational(dRate), isDropFrameRate(dRate) ? AV_TIMECODE_FLAG_DROPFRAME : 0,
                         iFrame, nullptr) == 0)
        timecode = fresh;
}

int32_t XmlFcpX::audioRateFromText(const QString& sText, int32_t iMissing)
{
    // An absent attribute gives the caller's default, so sequences and assets can differ (48000 vs
    // 0).
    if (sText.isEmpty())
        return iMissing;
    double dHz = 0.0;
    if (sText.contains(QLatin1Char('k'))) {
        QString sKhz = sText;
        sKhz.remove(QLatin1Char('k'));
        // Single precision, as the editing program writes "44.1k" for 44100 Hz.
        dHz = std::trunc(sKhz.toFloat() * 1000.0f);
    } else {
        // Text that does not parse as a number reads as 0, and negatives are clamped to 0 below.
        dHz = sText.toDouble();
    }
    return std::max(clampToInt32(dHz), 0);
}

int XmlFcpX::importFile(const QString& sPath)
{
    if (!project || !mediaCacheManager)
        return ErrorCode::GeneralError;
    // All per-file state is reset before loading, so nothing from an earlier import leaks into
    // this one.
    path = sPath;
    currentSequence = nullptr;
    resources.clear();
    importedVersion = AppVersion();
    spinesOnlyLayout = false;
    clipSpineLayout = false;
    clearLanes();

    const int iLoaded = document.load(sPath);
    if (iLoaded != 0)
        return iLoaded;
    const XmlNode& root = *document.root;
    if (root.name != QLatin1String("fcpxml"))
        return ErrorCode::NotFcpxXml;
    importedVersion = parseVersion(attributeOf(root, "version"));

    const XmlNode* pResources = nullptr;
    // From 1.4 on, resources sit under the root; earlier files keep them in the first project.
    if (importedVersion >= kRootResourcesVersion) {
        pResources = root.child(QStringLiteral("resources"));
    } else if (const XmlNode* pProject = root.child(QStringLiteral("project"))) {
        pResources = pProject->child(QStringLiteral("resources"));
    }
    if (!pResources)
        return ErrorCode::ErrorsInXml;

    // Formats first: an asset may name a format listed after it.
    for (const XmlNode* pChild : pResources->children) {
        if (pChild->name == QLatin1String("format"))
            readFormat(*pChild);
    }
    for (const XmlNode* pChild : pResources->children) {
        if (pChild->name == QLatin1String("asset"))
            readAsset(*pChild);
    }
    // The result is the number of sequences read, or an error when none were.
    const int iCount = readProjects();
    return iCount > 0 ? iCount : ErrorCode::NoSequencesInXml;
}

void XmlFcpX::readFormat(const XmlNode& element)
{
    // The format name gives the starting values; each attribute present then overrides its field.
    VideoFormat format = parseFcpxFormatName(attributeOf(element, "name"));
    if (hasAttribute(element, "frameDuration")) {
        const double dSeconds = parseRationalTime(attributeOf(element, "frameDuration"));
        // A frameDuration of 1001/30000s gives a rate of 29.97; a zero, negative or infinite
        // duration leaves the rate at 0.
        format.frameRate = dSeconds > 0.0 && std::isfinite(dSeconds) ? 1.0 / dSeconds : 0.0;
    }
    if (hasAttribute(element, "fieldOrder")) {
        const QString sOrder = attributeOf(element, "fieldOrder").toLower();
        // Any other field order, such as progressive, counts as no field dominance.
        if (sOrder == QLatin1String("upper first"))
            format.fieldDominance = FieldDominance::UpperFirst;
        else if (sOrder == QLatin1String("lower first"))
            format.fieldDominance = FieldDominance::LowerFirst;
        else
            format.fieldDominance = FieldDominance::None;
    }
    if (hasAttribute(element, "width"))
        format.width = attributeOf(element, "width").toUShort();
    if (hasAttribute(element, "height"))
        format.height = attributeOf(element, "height").toUShort();
    if (hasAttribute(element, "paspH") && hasAttribute(element, "paspV")) {
        // The pixel aspect is paspH divided by paspV, and it is left unset when paspV is 0.
        const float fV = attributeOf(element, "paspV").toFloat();
        if (fV != 0.0f)
            format.pixelAspect = attributeOf(element, "paspH").toFloat() / fV;
    }
    resources.addFormat(attributeOf(element, "id"), attributeOf(element, "name"), internVideoFormat(format));
}

void XmlFcpX::readAsset(const XmlNode& element)
{
    // Every asset element adds a new media link, even one that points at a file seen before.
    MediaLink* pLink = project->addMediaLink(mediaCacheManager->addFile(assetPath(element)));
    MediaInfo& info = pLink->info;
    pLink->uid = attributeOf(element, "uid");
    // An asset whose format id is unknown still gets a default format, so it counts as having
    // video.
    if (attributeOf(element, "hasVideo") == QLatin1String("1") || hasAttribute(element, "format")) {
        const FcpxFormat* pFormat = resources.formatById(attributeOf(element, "format"));
        info.videoFormat = pFormat ? pFormat->format : internVideoFormat(VideoFormat());
    }
    if (hasAttribute(element, "start"))
        initTimecodeFromMs(info.startTimecode, timeToMs(attributeOf(element, "start")), rateOf(info.videoFormat));
    if (hasAttribute(element, "duration"))
        info.duration = timeToMs(attributeOf(element, "duration"));
    info.audioRate = audioRateFromText(attributeOf(element, "audioRate"), 0);
    if (hasAttribute(element, "audioChannels")) {
        // Capped at 255 so the count fits the uint8_t the channel system takes.
        const int iCount = int(std::min<qulonglong>(attributeOf(element, "audioChannels").toULongLong(), 255));
        info.channelSystem.init(kNumberedLayoutId, ChannelRouting::Renumber, static_cast<uint8_t>(iCount));
    }
    // Only the exact text "1" marks audio; anything else, including absence, clears it.
    info.hasAudio = attributeOf(element, "hasAudio") == QLatin1String("1") ? 1 : 0;
    resources.addAsset(attributeOf(element, "id"), pLink);
}

int XmlFcpX::readProjects()
{
    // Projects are counted from three places: directly under the root, under library events, and
    // under root-level events.
    int iCount = 0;
    for (const XmlNode* pChild : document.root->children) {
        if (pChild->name == QLatin1String("project")) {
            iCount += readSequence(*pChild) ? 1 : 0;
            // Before resources moved to the root, a file held one project.
            if (importedVersion < kRootResourcesVersion)
                return iCount;
        } else if (pChild->name == QLatin1String("library")) {
            for (const XmlNode* pEvent : pChild->children) {
                if (pEvent->name != QLatin1String("event"))
                    continue;
                for (const XmlNode* pProject : pEvent->children) {
                    if (pProject->name == QLatin1String("project"))
                        iCount += readSequence(*pProject) ? 1 : 0;
                }
            }
        } else if (pChild->name == QLatin1String("event")) {
            for (const XmlNode* pProject : pChild->children) {
                if (pProject->name == QLatin1String("project"))
                    iCount += readSequence(*pProject) ? 1 : 0;
            }
        }
    }
    return iCount;
}

bool XmlFcpX::readSequence(const XmlNode& projectElement)
{
    // Lanes left over from an earlier sequence are released so their tracks do not mix into this
    // one.
    clearLanes();
    const XmlNode* pSequence = projectElement.child(QStringLiteral("sequence"));
    if (!pSequence)
        return false;
    const XmlNode& sequence = *pSequence;

    SequenceSettings settings;
    if (const FcpxFormat* pFormat = resources.formatById(attributeOf(sequence, "format")))
        settings.videoFormat = pFormat->format;
    settings.renderFormat = attributeOf(sequence, "renderFormat");
    settings.renderColorSpace = hasAttribute(sequence, "renderColorSpace")
                                    ? attributeOf(sequence, "renderColorSpace")
                                    : checkedAt(colorSpaces, defaultColorSpaceId);
    const QString sLayout = attributeOf(sequence, "audioLayout");
    int32_t iLayout = 0;
    // Layout names that are not listed keep 0, while a missing attribute gives -1.
    if (sLayout == QLatin1String("stereo"))
        iLayout = 3;
    else if (sLayout == QLatin1String("mono"))
        iLayout = 4;
    else if (sLayout == QLatin1String("surround"))
        iLayout = 0x63F;
    else if (sLayout.isEmpty())
        iLayout = -1;
    settings.channelSystem.init(iLayout, ChannelRouting::Renumber, 0);
    // The sample depth is always 16 and audio is always marked present; the sample rate defaults
    // to 48000 Hz.
    settings.audioBits = 16;
    settings.audioRate = audioRateFromText(attributeOf(sequence, "audioRate"), 48000);
    settings.hasAudio = 1;
    settings.name = attributeOf(projectElement, "name");
    initTimecodeFromMs(settings.startTimecode, timeToMs(attributeOf(sequence, "tcStart")),
                       rateOf(settings.videoFormat));

    // The sequence is added to the project before its spines are read, so even a sequence with no
    // spine counts as read.
    currentSequence = new Sequence(&settings);
    project->addSequence(currentSequence);
    spinesOnlyLayout = true;
    clipSpineLayout = false;

    SpineContext context;
    context.kind = QStringLiteral("sequence");
    // Spine times are offset from the sequence's start timecode, taken in ms.
    context.start = timecodeStart(currentSequence->settings.startTimecode);
    for (const XmlNode* pChild : sequence.children) {
        if (pChild->name == QLatin1String("spine"))
            readLaneSpine(*pChild, context);
    }
    // Lane tracks are added only after every spine has been read, in the order that m_lanes yields
    // them.
    appendLaneTracks();
    return true;
}

void XmlFcpX::appendLaneTracks()
{
    // Lanes below the primary storyline come first.
    for (auto& entry : m_lanes) {
        LaneTracks& tracks = entry.second;
        // A lane's video track comes first, then its linked audio, then its extra audio tracks.
        if (tracks.video)
            currentSequence->addTrack(tracks.video);
        if (tracks.linkedAudio)
            currentSequence->addTrack(tracks.linkedAudio);
        for (AudioTrack* pTrack : tracks.extraAudio)
            currentSequence->addTrack(pTrack);
    }
    // The entries are dropped without calling release, unlike in clearLanes, so the tracks just
    // added to the sequence are not released here.
    m_lanes.clear();
}

void XmlFcpX::clearLanes()
{
    // Null track slots are skipped; every track that is present is released once.
    for (auto& entry : m_lanes) {
        if (entry.second.video)
            entry.second.video->release();
        if (entry.second.linkedAudio)
            entry.second.linkedAudio->release();
        for (AudioTrack* pTrack : entry.second.extraAudio)
            pTrack->release();
    }
    m_lanes.clear();
}
