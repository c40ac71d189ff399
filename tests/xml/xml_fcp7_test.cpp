/*
 * Tests XmlFcp7, the reader of xmeml documents, against fixture files and documents built inline.
 * The fixture points the reader at an ImportTarget's project and media manager, and its import
 * helper clears both before every read. Helpers reach sequences, tracks and media links by index
 * or id, and singleClip builds a one-clipitem document whose rates and frame counts vary per case.
 * Results are read back as millisecond timing, video formats, channel layouts and lists, start
 * timecodes, link groups among clips, and the reader's own clipRefs and sequenceNodes.
 */
#include "xml/xml_fcp7.h"

#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"
#include "xml_test_support.h"

#include <QDir>
#include <gtest/gtest.h>
#include <limits>

using xmltest::clipStartingAt;
using xmltest::instantiate;

namespace {

class XmlFcp7Test : public ::testing::Test {
protected:
    // project must be set before any importFile call. The media manager reaches the reader through
    // its constructor instead.
    XmlFcp7Test() { reader.project = &target.project; }

    // Clearing project and manager removes sequences and links from an earlier import. The
    // reader's own clipRefs and sequenceNodes are reset by importFile itself, as
    // EachImportStartsFromAnEmptyState checks.
    int import(const QString& sPath)
    {
        target.project.clear();
        target.manager.clear();
        return reader.importFile(sPath);
    }

    MediaLink* link(const QString& sId) const { return target.project.findMediaLink(sId); }

    Sequence* sequence(uint32_t u = 0) const { return target.project.sequenceAt(u); }

    Track* video(uint32_t u, uint32_t uSequence = 0) const { return sequence(uSequence)->trackAt(u, TrackKind::Video); }
    // Audio tracks are cast to AudioTrack so tests can read the track's channelSystem.
    AudioTrack* audio(uint32_t u) const { return static_cast<AudioTrack*>(sequence()->trackAt(u, TrackKind::Audio)); }

    xmltest::ImportTarget target;
    // Declared after target, so target.manager already exists when the reader is constructed;
    // members are built in declaration order.
    XmlFcp7 reader{&target.manager};
    const QString mediaFolder = QStringLiteral("/media/shoot");
};

// Builds the expected list in the QVector type that channelList compares with.
QVector<int> channels(std::initializer_list<int> list)
{
    return QVector<int>(list);
}

// One clipitem on an audio track of a sequence with a video format; rates of 0 are left out.
QByteArray singleClip(int iSeqTimebase, bool bSeqNtsc, int iClipTimebase, bool bClipNtsc, int iDuration, int iStart,
                      int iEnd, int iIn, int iOut)
{
    // A timebase of 0 leaves the rate element out entirely, so a case can drop the sequence's
    // rate, the clip's rate, or both.
    auto rate = [](int iTimebase, bool bNtsc) {
        return iTimebase == 0 ? QByteArray()
                              : QStringLiteral("<rate><timebase>%1</timebase><ntsc>%2</ntsc></rate>")
                                    .arg(iTimebase)
                                    .arg(bNtsc ? "true" : "FALSE") // any case
                                    .toUtf8();
    };
    // The video element holds only a format and no track, which gives the sequence its settings.
    // The single clipitem therefore sits on the first audio track, where audio(0) finds it.
    return "<?xml version=\"1.0\"?><xmeml version=\"4\"><sequence>" + rate(iSeqTimebase, bSeqNtsc) +
           "<name>S</name><media><video><format><samplecharacteristics><width>64</width><height>36</height>"
           "</samplecharacteristics></format></video><audio><track><clipitem id=\"c1\">" +
           QStringLiteral("<duration>%1</duration>").arg(iDuration).toUtf8() + rate(iClipTimebase, bClipNtsc) +
           QStringLiteral("<start>%1</start><end>%2</end><in>%3</in><out>%4</out>")
               .arg(iStart)
               .arg(iEnd)
               .arg(iIn)
               .arg(iOut)
               .toUtf8() +
           "<file id=\"f1\"><pathurl>file://localhost/m/a.wav</pathurl></file></clipitem></track></audio></media>"
           "</sequence></xmeml>";
}

} // namespace

TEST_F(XmlFcp7Test, ReadsMinimalSequence)
{
    // instantiate writes the fixture with its media paths under mediaFolder. The import returns
    // the number of sequence elements read.
    ASSERT_EQ(import(instantiate("minimal.xml", mediaFolder, "minimal.xml")), 1);
    ASSERT_EQ(target.project.sequenceCount(), 1u);
    EXPECT_EQ(sequence()->settings.name, "Minimal");
    ASSERT_NE(sequence()->settings.videoFormat, nullptr);
    EXPECT_EQ(sequence()->settings.videoFormat->frameRate, 25.0);
    EXPECT_EQ(sequence()->settings.videoFormat->width, 1920);
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Video), 1u);
    EXPECT_EQ(sequence()->trackCountOfKind(TrackKind::Audio), 0u);
    ASSERT_EQ(video(0)->clips().size(), 1u);
    const Clip* pClip = video(0)->clips().front();
    EXPECT_EQ(pClip->type, ClipType::Video);
    // At the sequence's 25 fps a frame is 40 ms, so a 10000 ms limit is 250 frames and a 1000 ms
    // in-offset is 25 frames.
    EXPECT_EQ(pClip->fullDuration, 10000);
    EXPECT_EQ(pClip->start, 2000);
    EXPECT_EQ(pClip->duration, 2000);
    EXPECT_EQ(pClip->inOffset, 1000);
    ASSERT_NE(pClip->mediaLink, nullptr);
    EXPECT_EQ(pClip->mediaLink->id, "file-1");
    EXPECT_EQ(pClip->mediaLink->file()->fileInfo().absoluteFilePath(), mediaFolder + "/cam.mov");
    // Without keepSourceNodes the reader records no source elements.
    EXPECT_EQ(reader.sequenceNodes.size(), 0u); // only kept when asked for
}

TEST_F(XmlFcp7Test, ClipTimingInMilliseconds)
{
    // Each row gives the frame values passed to singleClip and the expected results.
    const struct {
        const char* what;
        int seqTimebase;
        bool seqNtsc;
        int clipTimebase;
        bool clipNtsc;
        int duration, start, end, in, out;
        // Expected fullDuration, start, duration and inOffset, in milliseconds.
        int32_t limit, startMs, length, offset;
    } cases[] = {
        {"25 fps", 25, false, 25, false, 250, 50, 100, 25, 75, 10000, 2000, 2000, 1000},
        {"no media duration: one frame", 25, false, 25, false, 0, 50, 100, 25, 75, 40, 2000, 40, 0},
        {"clip without rate takes the sequence rate", 25, false, 0, false, 250, 50, 100, 25, 75, 10000, 2000, 2000,
         1000},
        {"29.97 truncates and rounds up", 30, true, 30, true, 1800, 300, 600, 600, 900, 60060, 10009, 10011, 20019},
        {"a day at 29.97 stays in 64 bits", 30, true, 30, true, 3000000, 2600000, 2600900, 2000000, 2000900, 100100000,
         86753333, 30031, 66733333},
        {"start -1 next to a transition", 25, false, 25, false, 250, -1, 100, 25, 75, 10000, 2000, 2000, 1000},
        {"end -1 next to a transition", 25, false, 25, false, 250, 50, -1, 25, 75, 10000, 2000, 2000, 1000},
        {"sequence without rate: no frame minimum", 0, false, 25, false, 250, 50, 100, 25, 75, 10000, 2000, 2000, 1000},
        {"no rate anywhere: the fallback rate", 0, false, 0, false, 250, 50, 100, 25, 75, 10000, 2000, 2000, 1000},
        {"length beyond the media is cut", 25, false, 25, false, 50, 0, 100, 0, 100, 2000, 0, 2000, 0},
    };
    // Worked row, "a day at 29.97": start 2600000 frames is 86753333.3 ms and is cut down to
    // 86753333. End 2600900 frames is 86783363.3 ms and is raised to 86783364. The length is
    // therefore 30031 ms, one more than the 30030 ms of 900 frames, and the products pass 2^31.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sPath = xmltest::writeFile(
            singleClip(c.seqTimebase, c.seqNtsc, c.clipTimebase, c.clipNtsc, c.duration, c.start, c.end, c.in, c.out),
            "timing.xml");
        ASSERT_EQ(import(sPath), 1);
        ASSERT_EQ(audio(0)->clips().size(), 1u);
        const Clip* pClip = audio(0)->clips().front();
        // With a media duration of 0 the limit becomes one frame, 40 ms, and the length and
        // in-offset are cut to fit inside it. In the last row a 50-frame medium limits the
        // 100-frame span to 2000 ms.
        EXPECT_EQ(pClip->fullDuration, c.limit);
        // A start of -1 is taken from the end minus the in/out span: 100 − (75 − 25) = 50 frames,
        // or 2000 ms. An end of -1 is filled the same way from the start.
        EXPECT_EQ(pClip->start, c.startMs);
        EXPECT_EQ(pClip->duration, c.length);
        EXPECT_EQ(pClip->inOffset, c.offset);
    }
}

// Hostile numbers saturate instead of overflowing.
TEST_F(XmlFcp7Test, HostileNumbersSaturate)
{
    // With a clip timebase of 1 each frame is 1000 ms, so 2147483647 frames of media are far
    // beyond int32 milliseconds. An end far below the start must still give a usable clip.
    ASSERT_EQ(import(xmltest::writeFile(
                  singleClip(25, false, 1, false, 2147483647, 2147483647, -2147483647, 0, 2147483647), "huge.xml")),
              1);
    ASSERT_EQ(audio(0)->clips().size(), 1u);
    const Clip* pClip = audio(0)->clips().front();
    // The limit clamps at the int32 maximum instead of wrapping to a negative value.
    EXPECT_EQ(pClip->fullDuration, std::numeric_limits<int32_t>::max());
    EXPECT_GE(pClip->start, 0);
    // Start stays non-negative and the length at least one millisecond, even though end precedes
    // start.
    EXPECT_GE(pClip->duration, 1);
}

TEST_F(XmlFcp7Test, ReadsFullFcp7Export)
{
    // keepSourceNodes makes the reader fill sequenceNodes, mapping each created sequence to the
    // element it was read from.
    reader.keepSourceNodes = true;
    ASSERT_EQ(import(instantiate("full_fcp7.xml", mediaFolder, "full.xml")), 1);
    ASSERT_EQ(target.project.sequenceCount(), 1u);
    ASSERT_EQ(reader.sequenceNodes.size(), 1u);
    EXPECT_EQ(reader.sequenceNodes.begin()->first, sequence());
    EXPECT_EQ(reader.sequenceNodes.begin()->second->attributes.value("id"), "sequence-1");

    // Sequence settings: copied at each format element.
    const SequenceSettings& settings = sequence()->settings;
    EXPECT_EQ(settings.name, "Full");
    ASSERT_NE(settings.videoFormat, nullptr);
    EXPECT_DOUBLE_EQ(settings.videoFormat->frameRate, 30 / 1.001);
    EXPECT_EQ(settings.videoFormat->fieldDominance, FieldDominance::UpperFirst);
    EXPECT_EQ(settings.videoFormat->pixelAspect, 1.0f);
    EXPECT_EQ(settings.hasAudio, 1);
    // A layoutId of -1 comes with an explicit channel list instead of a named layout.
    EXPECT_EQ(settings.channelSystem.layoutId, -1);
    EXPECT_EQ(settings.channelSystem.channelList, channels({0, 1}));
    EXPECT_EQ(settings.audioBits, 16);
    EXPECT_EQ(settings.audioRate, 48000);

    // Media links: one per file element with a path, in document order (bin first).
    ASSERT_EQ(target.project.mediaLinkCount(), 5u);
    // The project's links and the manager's files agree: one of each per file element with a path.
    EXPECT_EQ(target.manager.count(), 5);
    MediaLink* pCam = link("file-1");
    ASSERT_NE(pCam, nullptr);
    ASSERT_NE(pCam->info.videoFormat, nullptr);
    EXPECT_EQ(pCam->info.videoFormat->width, 1920);
    EXPECT_EQ(pCam->info.videoFormat->fieldDominance, FieldDominance::UpperFirst); // "Upper": any case
    EXPECT_DOUBLE_EQ(pCam->info.videoFormat->frameRate, 30 / 1.001);               // from the file rate
    EXPECT_EQ(pCam->info.duration, 60059);
    EXPECT_EQ(pCam->info.hasAudio, 1);
    EXPECT_EQ(pCam->info.channelSystem.layoutId, 3);
    EXPECT_EQ(pCam->info.audioBits, 16);
    EXPECT_EQ(pCam->info.audioRate, 48000);
    // The timecode start is a frame count at the timecode's fps, 107892 frames at 30 with the
    // drop-frame flag set, and rate.num holds 30000.
    EXPECT_EQ(pCam->info.startTimecode.start, 107892);
    EXPECT_EQ(pCam->info.startTimecode.flags & AV_TIMECODE_FLAG_DROPFRAME, AV_TIMECODE_FLAG_DROPFRAME);
    EXPECT_EQ(pCam->info.startTimecode.fps, 30u);
    EXPECT_EQ(pCam->info.startTimecode.rate.num, 30000);

    // Equal descriptions share one pooled format; a format without rate stays apart.
    ASSERT_NE(link("file-4")->info.videoFormat, nullptr);
    // Pooled formats are compared by pointer, so equal descriptions must yield the same
    // VideoFormat object.
    EXPECT_EQ(link("file-4")->info.videoFormat, link("file-5")->info.videoFormat);
    EXPECT_EQ(link("file-4")->info.videoFormat->frameRate, 0.0);
    EXPECT_NE(link("file-4")->info.videoFormat, pCam->info.videoFormat);

    MediaLink* pRecorder = link("file-2");
    // A sound-only file gets no video format at all.
    EXPECT_EQ(pRecorder->info.videoFormat, nullptr);
    EXPECT_EQ(pRecorder->info.channelSystem.layoutId, 4);
    EXPECT_EQ(pRecorder->info.audioBits, 24);
    EXPECT_EQ(pRecorder->info.duration, 120119);
    EXPECT_EQ(pRecorder->info.startTimecode.start, 15000); // "00:10:00:00" at 25 fps
    EXPECT_EQ(pRecorder->info.startTimecode.flags, 0u);
    EXPECT_EQ(pRecorder->file()->fileInfo().absoluteFilePath(), mediaFolder + "/REC_001.wav"); // file:///

    MediaLink* pPoly = link("file-3");
    EXPECT_EQ(pPoly->info.channelSystem.layoutId, -1);
    // Channels keep document order, 0, 1, 3, 2, not numeric order.
    EXPECT_EQ(pPoly->info.channelSystem.channelList, channels({0, 1, 3, 2}));
    EXPECT_EQ(pPoly->info.audioRate, 96000);

    // Video: the clip naming an unknown file is gone; file-1 serves three clipitems.
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Video), 1u);
    Track* pVideo = video(0);
    ASSERT_EQ(pVideo->clips().size(), 4u);
    // Each video clip that remains uses the one camera link object.
    for (const Clip* pClip : pVideo->clips())
        EXPECT_EQ(pClip->mediaLink, pCam);
    Clip* pFirst = clipStartingAt(pVideo, 0);
    Clip* pSecond = clipStartingAt(pVideo, 10009);
    ASSERT_TRUE(pFirst && pSecond);
    // At 29.97 the first clip's 300 frames come to 10010 ms, and the second starts at 10009 ms
    // because starts are cut down.
    EXPECT_EQ(pFirst->duration, 10010);
    EXPECT_EQ(pSecond->inOffset, 20019);
    Clip* pAfterTransition = clipStartingAt(pVideo, 20019); // start -1, end 750, 150 frames used
    ASSERT_NE(pAfterTransition, nullptr);
    // 600 frames is 20020 ms, cut to 20019 for the start. End 750 frames is 25025 ms, so the
    // length is 25025 − 20019 = 5006 ms.
    EXPECT_EQ(pAfterTransition->duration, 5006);
    EXPECT_EQ(pAfterTransition->inOffset, 3336);
    Clip* pBeforeTransition = clipStartingAt(pVideo, 25024); // end -1, 60 frames used
    ASSERT_NE(pBeforeTransition, nullptr);
    // The start of 25025 ms is cut to 25024, and the end 60 frames later is 27027 ms, so the
    // length is 2003 ms.
    EXPECT_EQ(pBeforeTransition->duration, 2003);

    // Audio: exploded members after the first are not read.
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Audio), 5u);
    EXPECT_EQ(audio(0)->channelSystem.layoutId, 4);
    EXPECT_EQ(audio(0)->channelSystem.channelList, channels({0}));
    EXPECT_EQ(audio(2)->channelSystem.layoutId, 4);  // premiereTrackType "Mono"
    EXPECT_EQ(audio(3)->channelSystem.layoutId, -1); // unknown type, four exploded tracks
    EXPECT_EQ(audio(3)->channelSystem.channelList, channels({0, 1, 2, 3}));
    EXPECT_EQ(audio(4)->channelSystem.layoutId, -1); // empty type, exploded pair
    EXPECT_EQ(audio(4)->channelSystem.channelList, channels({0, 1}));
    // Only the first member of each exploded group is read, so tracks 3 and 4 hold one clip each.
    ASSERT_EQ(audio(3)->clips().size(), 1u);
    ASSERT_EQ(audio(4)->clips().size(), 1u);

    const Clip* pLeft = clipStartingAt(audio(0), 0);
    const Clip* pRight = clipStartingAt(audio(1), 0);
    ASSERT_TRUE(pLeft && pRight);
    EXPECT_EQ(pLeft->type, ClipType::Audio);
    EXPECT_EQ(pLeft->channelSystem.layoutId, 4);
    EXPECT_EQ(pLeft->channelSystem.channelList, channels({0}));
    // Left and right share layout 4 but each carries its own one-channel list, 0 and 1.
    EXPECT_EQ(pRight->channelSystem.channelList, channels({1}));
    const Clip* pRecorderClip = audio(2)->clips().front();
    EXPECT_EQ(pRecorderClip->channelSystem.layoutId, 4);
    EXPECT_EQ(pRecorderClip->inOffset, 1000);
    EXPECT_EQ(pRecorderClip->duration, 30030);
    const Clip* pPolyClip = audio(3)->clips().front(); // stereo clip from source track 3
    EXPECT_EQ(pPolyClip->channelSystem.layoutId, 3);
    EXPECT_EQ(pPolyClip->channelSystem.channelList, channels({2, 3}));
    EXPECT_EQ(audio(4)->clips().front()->channelSystem.channelList, channels({0})); // no channel type: mono

    // Links: every member of a link group, both ways, once; no link to itself.
    EXPECT_EQ(pFirst->linkedClips.size(), 2u);
    EXPECT_TRUE(pFirst->isLinkedTo(pLeft) && pFirst->isLinkedTo(pRight));
    EXPECT_TRUE(pLeft->isLinkedTo(pFirst) && pLeft->isLinkedTo(pRight));
    // Links are symmetric, and a clip never appears in its own list.
    EXPECT_FALSE(pFirst->isLinkedTo(pFirst));
    EXPECT_EQ(pSecond->linkedClips.size(), 2u);
    EXPECT_TRUE(pAfterTransition->linkedClips.empty());
    EXPECT_EQ(reader.clipRefs.size(), 4u + 2 + 2 + 1 + 1 + 1);
}

TEST_F(XmlFcp7Test, NestedSequencesAndCrossSequenceLinks)
{
    // Outer, its nested Inner and an empty reference to Inner are three sequence elements.
    ASSERT_EQ(import(instantiate("nested.xml", mediaFolder, "nested.xml")), 3);
    ASSERT_EQ(target.project.sequenceCount(), 2u);
    EXPECT_EQ(sequence(0)->settings.name, "Outer");
    EXPECT_EQ(sequence(1)->settings.name, "Inner");
    // currentSequence is left on the last sequence created, Inner.
    EXPECT_EQ(reader.currentSequence, sequence(1));
    // Clipitems holding a nested sequence have no media of their own.
    ASSERT_EQ(video(0, 0)->clips().size(), 1u);
    ASSERT_EQ(video(0, 1)->clips().size(), 1u);
    Clip* pOuter = video(0, 0)->clips().front();
    Clip* pInner = video(0, 1)->clips().front();
    EXPECT_EQ(pOuter->start, 20000);
    EXPECT_EQ(pInner->duration, 10000); // no clip rate: the sequence's 25 fps
    EXPECT_TRUE(pInner->isLinkedTo(pOuter));
    EXPECT_TRUE(pOuter->isLinkedTo(pInner));
    // The outer clip has no media of its own and ends up on the same media link as the inner clip
    // it is linked to.
    EXPECT_EQ(pInner->mediaLink, pOuter->mediaLink);
}

TEST_F(XmlFcp7Test, RejectsWhatIsNotAnXmemlSequence)
{
    const struct {
        const char* fixture;
        int result;
        uint32_t links;
    } cases[] = {
        {"empty_sequences.xml", ErrorCode::NoSequencesInXml, 0},
        {"no_sequence.xml", ErrorCode::NoSequencesInXml, 1}, // the file pass already ran
        {"wrong_root.xml", ErrorCode::NotFcp7Xmeml, 0},
        {"fcpxml_root.xml", ErrorCode::NotFcp7Xmeml, 0},
        {"truncated.xml", ErrorCode::ErrorsInXml, 0},
        {"empty.xml", ErrorCode::XmlNotValid, 0},
    };
    // A failed import leaves no sequences. Only links made by the file pass before the sequence
    // search remain, which is why no_sequence.xml keeps one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(import(instantiate(c.fixture, mediaFolder, "broken.xml")), c.result);
        EXPECT_EQ(target.project.sequenceCount(), 0u);
        EXPECT_EQ(target.project.mediaLinkCount(), c.links);
    }
    // A missing path gives its own code before any parsing.
    EXPECT_EQ(import(QDir::tempPath() + "/no/such/file.xml"), ErrorCode::FileDoesNotExist);
}

// clipRefs and sequenceNodes are reset by importFile, not by clearing project and manager. A
// failed import empties them, and a later one holds only its own entries: minimal.xml has one clip
// and one sequence.
TEST_F(XmlFcp7Test, EachImportStartsFromAnEmptyState)
{
    reader.keepSourceNodes = true;
    ASSERT_EQ(import(instantiate("full_fcp7.xml", mediaFolder, "full.xml")), 1);
    ASSERT_FALSE(reader.clipRefs.empty());
    EXPECT_EQ(import(instantiate("wrong_root.xml", mediaFolder, "wrong.xml")), ErrorCode::NotFcp7Xmeml);
    EXPECT_TRUE(reader.clipRefs.empty());
    EXPECT_TRUE(reader.sequenceNodes.empty());
    ASSERT_EQ(import(instantiate("minimal.xml", mediaFolder, "minimal.xml")), 1);
    EXPECT_EQ(reader.clipRefs.size(), 1u);
    EXPECT_EQ(reader.sequenceNodes.size(), 1u);
}

TEST_F(XmlFcp7Test, MediaDescriptionsOfFiles)
{
    // No sequence: -991, but the links of the file pass stay for inspection.
    const auto file = [](const char* id, const char* aspect, const char* dominance, const char* timecode) {
        return QStringLiteral("<file id=\"%1\"><pathurl>file://localhost/m/%1.mov</pathurl>"
                              "<media><video><samplecharacteristics><width>720</width><height>480</height>"
                              "<pixelaspectratio>%2</pixelaspectratio><fielddominance>%3</fielddominance>"
                              "</samplecharacteristics></video></media>%4</file>")
            .arg(id, aspect, dominance, timecode)
            .toUtf8();
    };
    // The four files vary the pixel aspect name, the spelling of field dominance and the form of
    // the timecode; dvcpro has no timecode.
    const QByteArray doc = "<?xml version=\"1.0\"?><xmeml version=\"5\">" +
                           file("ntsc", "NTSC-601", "Upper", "<timecode><string>00:00:01:00</string></timecode>") +
                           file("hd", "HD-(1440x1080)", "lower",
                                "<timecode><rate><timebase>0.01</timebase></rate><frame>5</frame></timecode>") +
                           file("other", "weird", "progressive", "<timecode><string>garbage</string></timecode>") +
                           file("dvcpro", "DVCPROHD-1080i60", "none", "") + "</xmeml>";
    // There is no sequence element, so the import returns NoSequencesInXml while the links from
    // the file pass remain.
    EXPECT_EQ(import(xmltest::writeFile(doc, "files.xml")), ErrorCode::NoSequencesInXml);
    ASSERT_EQ(target.project.mediaLinkCount(), 4u);

    const struct {
        const char* id;
        float aspect;
        int dominance;
    } cases[] = {{"ntsc", 0.9091f, FieldDominance::UpperFirst},
                 {"hd", 1.333f, FieldDominance::LowerFirst},
                 {"other", 1.0f, FieldDominance::Unknown},
                 {"dvcpro", 1.5f, FieldDominance::None}};
    // Named aspects map to fixed ratios, and an unknown name gives 1.0. Dominance is matched
    // ignoring case; "none" gives None, while an unrecognised value such as "progressive" gives
    // Unknown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const VideoFormat* pFormat = link(c.id)->info.videoFormat;
        ASSERT_NE(pFormat, nullptr);
        EXPECT_EQ(pFormat->pixelAspect, c.aspect);
        EXPECT_EQ(pFormat->fieldDominance, c.dominance);
        EXPECT_EQ(pFormat->width, 720);
    }

    // A timecode without rate counts at 25 fps; one FFmpeg rejects stays unset.
    EXPECT_EQ(link("ntsc")->info.startTimecode.start, 25);
    EXPECT_EQ(link("ntsc")->info.startTimecode.rate.num, 25);
    // hd has a timebase of 0.01, other has an unparsable string and dvcpro has no timecode, so all
    // three leave start and rate at 0.
    for (const char* id : {"hd", "other", "dvcpro"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(link(id)->info.startTimecode.rate.num, 0);
        EXPECT_EQ(link(id)->info.startTimecode.start, 0);
    }
}

TEST_F(XmlFcp7Test, SourceChannelsOfMultichannelMedia)
{
    // One "audio" element per channel, its source channel numbered from 1; none counts as 0.
    const auto channel = [](const char* source) {
        return QStringLiteral("<audio><channelcount>1</channelcount><audiochannel><sourcechannel>%1</sourcechannel>"
                              "</audiochannel></audio>")
            .arg(source)
            .toUtf8();
    };
    // Three channel elements with source channels 2, the lowest int, and an empty value.
    const QByteArray doc = "<?xml version=\"1.0\"?><xmeml><file id=\"poly\"><pathurl>file:///m/poly.wav</pathurl>"
                           "<media>" +
                           channel("2") + channel("-2147483648") + channel("") + "</media></file></xmeml>";
    EXPECT_EQ(import(xmltest::writeFile(doc, "poly.xml")), ErrorCode::NoSequencesInXml);
    // Source channels count from 1 and are stored from 0. So 2 becomes 1, and an empty value
    // counts as 0 and becomes -1.
    ASSERT_NE(link("poly"), nullptr);
    // The lowest number saturates instead of wrapping around.
    EXPECT_EQ(link("poly")->info.channelSystem.channelList, channels({1, std::numeric_limits<int>::min(), -1}));
}

// Two video clipitems share the id "dup". References to "dup" must resolve to the first one in
// document order, and linkedClips must follow the order of the link elements.
TEST_F(XmlFcp7Test, RepeatedClipIdsAndLinkOrderFollowTheDocument)
{
    // Each clipitem spans 25 frames from iStart on its own named file, followed by one link
    // element per referenced id.
    const auto item = [](const char* id, const char* file, int iStart, std::initializer_list<const char*> links) {
        QByteArray refs;
        for (const char* link : links)
            refs += QStringLiteral("<link><linkclipref>%1</linkclipref></link>").arg(link).toUtf8();
        return QStringLiteral("<clipitem id=\"%1\"><duration>250</duration><start>%2</start><end>%3</end>"
                              "<in>0</in><out>25</out><file id=\"%4\"><pathurl>file:///m/%4.mov</pathurl></file>")
                   .arg(id)
                   .arg(iStart)
                   .arg(iStart + 25)
                   .arg(file)
                   .toUtf8() +
               refs + "</clipitem>";
    };
    // The empty format element still counts as a format. a1 and a2 sit on separate audio tracks,
    // and each links back to "dup".
    const QByteArray doc =
        "<?xml version=\"1.0\"?><xmeml><sequence><rate><timebase>25</timebase></rate><media><video><format/>"
        "<track>" +
        item("dup", "first", 0, {"a1", "a2"}) + item("dup", "second", 100, {}) +
        "</track></video><audio><track>" + item("a1", "first", 0, {"dup"}) + "</track><track>" +
        item("a2", "first", 0, {"dup"}) + "</track></audio></media></sequence></xmeml>";
    // Heap addresses vary from run to run; the result must not.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(import(xmltest::writeFile(doc, "dup.xml")), 1);
        Clip* pFirst = clipStartingAt(video(0), 0);
        // The second "dup" starts at frame 100, which is 4000 ms at 25 fps.
        Clip* pSecond = clipStartingAt(video(0), 4000);
        ASSERT_TRUE(pFirst && pSecond);
        Clip* pA1 = audio(0)->orderedClip(0);
        Clip* pA2 = audio(1)->orderedClip(0);
        // a1 comes before a2 because that is the order of the first dup's link elements.
        EXPECT_EQ(pFirst->linkedClips, (std::vector<Clip*>{pA1, pA2}));
        EXPECT_EQ(pA1->linkedClips, std::vector<Clip*>{pFirst});
        // The second "dup" gets no links, even though a1 and a2 name that id.
        EXPECT_TRUE(pSecond->linkedClips.empty());
    }
}
