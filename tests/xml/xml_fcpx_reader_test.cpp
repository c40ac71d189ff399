/*
 * Exercises the FCPXML import of XmlFcpX. Each test writes a document to a file, imports it into a
 * fresh project, and checks the sequences, tracks, clips, resources and settings that result. The
 * static time and rate helpers are tested as well. The fixture ties the reader to its target
 * project once, then clears the project and media manager before every import, so the table-driven
 * cases within one test stay independent. Most spines are built over the shared standard resources
 * through importSpine, where r2 acts as a picture with sound and r3 as a sound-only asset.
 * importFile returns the number of sequences read, or an error code.
 */
#include "xml/xml_fcpx.h"

#include "fcpx_test_support.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"
#include "xml_test_support.h"

#include <gtest/gtest.h>

using fcpxtest::document;
using fcpxtest::standardResources;

namespace {

// Sequence attributes for most rows: format r1, which the defaults row of SequenceSettings reads
// as 25 fps, and a timecode origin of 0, so offsets map straight to time line positions.
const QString kSequence25 = QStringLiteral("format=\"r1\" tcStart=\"0s\"");

class XmlFcpXReaderTest : public ::testing::Test {
protected:
    // The reader writes into the target's project, so this link must exist before any import
    // through the fixture.
    XmlFcpXReaderTest() { reader.project = &target.project; }

    // Clearing both the project and the manager first means each case sees only the sequences and
    // media of its own document; the content is written to a file named pName and the reader's
    // result is returned unchanged.
    int import(const QByteArray& content, const char* pName = "in.fcpxml")
    {
        target.project.clear();
        target.manager.clear();
        return reader.importFile(xmltest::writeFile(content, QString::fromLatin1(pName)));
    }

    // A 1.8 document over the standard resources.
    int importSpine(const QString& sSpine, const QString& sSequenceAttributes = kSequence25)
    {
        return import(document("1.8", standardResources(), sSequenceAttributes, sSpine));
    }

    Sequence* sequence(uint32_t u = 0) const { return target.project.sequenceAt(u); }
    // Indexes across all tracks of the first sequence in lane order, as
    // ConnectedClipsGoToTheTracksOfTheirLane shows: lowest lane first, a picture track before its
    // linked sound track.
    Track* track(uint32_t uGlobal) const { return sequence()->trackAtGlobal(uGlobal); }
    // Records a failure instead of aborting when the track does not hold exactly one clip, and
    // returns nullptr for an empty track so that callers can assert on it before dereferencing.
    const Clip* onlyClip(uint32_t uGlobal) const
    {
        const Track* pTrack = track(uGlobal);
        EXPECT_EQ(pTrack->clips().size(), 1u);
        return pTrack->clips().empty() ? nullptr : pTrack->clips().front();
    }
    // The resource table stays on the reader after import, so tests can look up the media link
    // built for an asset id.
    MediaLink* link(const char* pId) const { return reader.resources.assetById(QString::fromLatin1(pId)); }

    xmltest::ImportTarget target;
    XmlFcpX reader{&target.manager};
};

} // namespace

// Each row pairs a whole document with the result importFile should give: a positive count of
// sequences read, or an error code after which no sequence may remain in the project.
TEST_F(XmlFcpXReaderTest, ResultCodes)
{
    // Two root projects, each with a sequence, so the 1.8 row expects both to count.
    const QString sTwoProjects =
        QStringLiteral("<resources><format id=\"r1\"/></resources><project name=\"A\"><sequence/></project>"
                       "<project name=\"B\"><sequence/></project>");
    const struct {
        const char* what;
        QByteArray content;
        int result;
    } cases[] = {
        {"1.3 reads only the first root project",
         "<fcpxml version=\"1.3\"><project><resources/><sequence/></project><project><sequence/></project></fcpxml>",
         1},
        {"1.8 reads every root project", "<fcpxml version=\"1.8\">" + sTwoProjects.toUtf8() + "</fcpxml>", 2},
        {"1.5 with resources in the project", document("1.3", "", "", "").replace("1.3", "1.5"),
         ErrorCode::ErrorsInXml},
        {"1.2 without resources", "<fcpxml version=\"1.2\"><project><sequence/></project></fcpxml>",
         ErrorCode::ErrorsInXml},
        {"root xmeml", "<xmeml version=\"4\"><sequence/></xmeml>", ErrorCode::NotFcpxXml},
        {"no project with a sequence", "<fcpxml version=\"1.8\"><resources/><project/></fcpxml>",
         ErrorCode::NoSequencesInXml},
        {"events at the root and in a library",
         "<fcpxml version=\"1.6\"><resources/><event><project><sequence/></project></event>"
         "<library><event><project><sequence/></project><project><sequence/></project></event></library></fcpxml>",
         3},
        {"malformed", "<fcpxml version=\"1.8\"><resources>", ErrorCode::ErrorsInXml},
    };
    // SCOPED_TRACE labels any failure with the row's description, since every row runs in the same
    // test body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import(c.content), c.result);
        // A failed import must leave the project empty; on success, the count returned must equal
        // the sequences present.
        EXPECT_EQ(target.project.sequenceCount(), c.result > 0 ? uint32_t(c.result) : 0u);
    }
    // Called without the import helper, so no file is written and the missing path itself must
    // give FileDoesNotExist.
    EXPECT_EQ(reader.importFile(QStringLiteral("/nonexistent/a.fcpxml")), ErrorCode::FileDoesNotExist);
}

TEST_F(XmlFcpXReaderTest, SequenceSettings)
{
    // Each row gives sequence attributes and the settings they should produce; a rate of -1 marks
    // a row where no video format is expected at all.
    const struct {
        const char* what;
        QString attributes;
        double rate;
        int32_t audioRate;
        int32_t layout;
        const char* colorSpace;
        int timecodeFrame;
    } cases[] = {
        {"defaults", "format=\"r1\"", 25.0, 48000, -1, "Rec. 709", 0},
        {"44.1k surround", "format=\"r1\" audioRate=\"44.1k\" audioLayout=\"surround\"", 25.0, 44100, 0x63F, "Rec. 709",
         0},
        {"48k stereo", "format=\"r1\" audioRate=\"48k\" audioLayout=\"stereo\"", 25.0, 48000, 3, "Rec. 709", 0},
        {"plain Hz", "format=\"r1\" audioRate=\"48000\" audioLayout=\"mono\"", 25.0, 48000, 4, "Rec. 709", 0},
        {"unknown layout word", "format=\"r1\" audioLayout=\"quad\" renderColorSpace=\"Rec. 2020\"", 25.0, 48000, 0,
         "Rec. 2020", 0},
        {"tcStart one hour at 25", "format=\"r1\" tcStart=\"3600s\"", 25.0, 48000, -1, "Rec. 709", 90000},
        {"unknown format: 25 fps timecode", "format=\"r9\" tcStart=\"3600s\"", -1.0, 48000, -1, "Rec. 709", 90000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(importSpine("", c.attributes), 1);
        const SequenceSettings& settings = sequence()->settings;
        // Format r9 is not among the resources, so the sequence has no video format and frameRate
        // is not asked for.
        if (c.rate < 0.0)
            EXPECT_EQ(settings.videoFormat, nullptr);
        else
            EXPECT_DOUBLE_EQ(settings.frameRate(), c.rate);
        EXPECT_EQ(settings.name, "P");
        EXPECT_EQ(settings.audioRate, c.audioRate);
        EXPECT_EQ(settings.audioBits, 16);
        EXPECT_EQ(settings.hasAudio, 1);
        EXPECT_EQ(settings.channelSystem.layoutId, c.layout);
        EXPECT_EQ(settings.renderColorSpace, c.colorSpace);
        // Start timecode is counted in frames: tcStart 3600 s at 25 fps is 3600 × 25 = 90000. The
        // unknown-format row also expects 90000, so without a format the conversion uses 25 fps.
        EXPECT_EQ(settings.startTimecode.start, c.timecodeFrame);
    }
}

TEST_F(XmlFcpXReaderTest, FormatsAndAssets)
{
    // Covers formats defined by name, by frame duration and by pixel aspect, and assets with
    // sources, names, media representations and an out-of-range channel count. Asset a1 refers to
    // f2, which appears only after it.
    const QString sResources = QStringLiteral(
        "<asset id=\"a1\" src=\"file:///m/x.mov\" uid=\"U1\" start=\"3600s\" duration=\"10s\" hasVideo=\"1\" "
        "format=\"f2\" hasAudio=\"1\" audioChannels=\"4\" audioRate=\"44.1k\"/>"
        "<format id=\"f1\" name=\"FFVideoFormat1080i5994\" frameDuration=\"1001/30000s\" fieldOrder=\"Upper First\"/>"
        "<format id=\"f2\" frameDuration=\"0s\" width=\"720\" height=\"576\" paspH=\"16\" paspV=\"15\"/>"
        "<format id=\"f3\" frameDuration=\"bad\" paspH=\"4\" paspV=\"0\"/>"
        "<asset id=\"a2\" name=\"/m/named.wav\" hasAudio=\"1\" audioRate=\"48000\" audioChannels=\"70000\"/>"
        "<asset id=\"a3\" format=\"f9\"><media-rep kind=\"proxy-media\" src=\"file:///m/proxy.mov\"/>"
        "<media-rep kind=\"original-media\" src=\"file:///m/orig.mov\"/></asset>"
        "<asset id=\"a4\" hasVideo=\"1\" format=\"f1\" start=\"3600s\">"
        "<media-rep kind=\"proxy-media\" src=\"file:///m/only%20proxy.mov\"/></asset>");
    ASSERT_EQ(import(document("1.10", sResources, "format=\"f1\"", "")), 1);

    // f1 has no width attribute, so its 1920 comes from its name; frameDuration 1001/30000 s gives
    // 30000/1001 ≈ 29.97002997 fps, and "Upper First" maps to UpperFirst.
    const VideoFormat* pInterlaced = reader.resources.formatById("f1")->format;
    EXPECT_NEAR(pInterlaced->frameRate, 29.97002997, 1e-8);
    EXPECT_EQ(pInterlaced->fieldDominance, FieldDominance::UpperFirst);
    EXPECT_EQ(pInterlaced->width, 1920);
    // f2's paspH over paspV gives 16/15 as the pixel aspect, beside its explicit 720 width.
    const VideoFormat* pPal = reader.resources.formatById("f2")->format;
    EXPECT_EQ(pPal->frameRate, 0.0); // "0s" is no rate, not infinity
    EXPECT_EQ(pPal->width, 720);
    EXPECT_FLOAT_EQ(pPal->pixelAspect, 16.0f / 15.0f);
    // f3's frameDuration cannot be parsed, which leaves a rate of 0.
    const VideoFormat* pBad = reader.resources.formatById("f3")->format;
    EXPECT_EQ(pBad->frameRate, 0.0);
    EXPECT_EQ(pBad->pixelAspect, 1.0f); // paspV 0: the name's square pixels stay

    // The asset listed before its format resolves it.
    const MediaInfo& video = link("a1")->info;
    EXPECT_EQ(video.videoFormat, pPal);
    EXPECT_EQ(link("a1")->uid, "U1");
    EXPECT_EQ(video.startTimecode.start, 90000); // no rate of its own: 25 fps
    // duration 10s is stored in milliseconds.
    EXPECT_EQ(video.duration, 10000);
    EXPECT_EQ(video.audioRate, 44100);
    // audioChannels 4 becomes the zero-based channel list 0 to 3, and 44.1k is read as 44100 Hz.
    EXPECT_EQ(video.channelSystem.channelList, QVector<int>({0, 1, 2, 3}));
    EXPECT_EQ(video.hasAudio, 1);

    // a2 has no src, so its name serves as the file path; its audioChannels of 70000 ends up as
    // 255 channels.
    const MediaInfo& audio = link("a2")->info;
    EXPECT_EQ(audio.videoFormat, nullptr);
    EXPECT_EQ(audio.audioRate, 48000);
    EXPECT_EQ(audio.channelSystem.channelCount(), 255);
    EXPECT_EQ(link("a2")->file()->fileInfo().absoluteFilePath(), "/m/named.wav");

    // a3 lists a proxy first, yet the original-media representation is chosen; a4 has only a
    // proxy, which is then used, with %20 decoded to a space.
    EXPECT_EQ(link("a3")->file()->fileInfo().absoluteFilePath(), "/m/orig.mov");
    EXPECT_EQ(*link("a3")->info.videoFormat, VideoFormat()); // unknown format id
    EXPECT_EQ(link("a3")->info.audioRate, 0);
    EXPECT_EQ(link("a4")->file()->fileInfo().absoluteFilePath(), "/m/only proxy.mov");
    EXPECT_EQ(link("a4")->info.startTimecode.start, 107892); // 3600 s at 29.97 drop frame
    // The 29.97 fps rate of f1 makes this timecode drop-frame, and the flag must show it.
    EXPECT_EQ(link("a4")->info.startTimecode.flags & AV_TIMECODE_FLAG_DROPFRAME, AV_TIMECODE_FLAG_DROPFRAME);
}

// A second format with id r1 overwrites the first one's data but keeps its slot, so the table
// stays at three entries in first-seen order and the later width, 300, wins.
TEST_F(XmlFcpXReaderTest, RepeatedResourceIdReplacesItsEntryInPlace)
{
    const QString sResources = QStringLiteral(
        "<format id=\"r1\" width=\"100\"/><format id=\"r2\" width=\"200\"/><format id=\"r1\" width=\"300\"/>"
        "<asset id=\"r3\" src=\"/m/a.wav\" hasAudio=\"1\"/>");
    ASSERT_EQ(import(document("1.8", sResources, "", "")), 1);
    const auto& entries = reader.resources.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, "r1");
    EXPECT_EQ(entries[0].format->format->width, 300);
    EXPECT_EQ(entries[1].id, "r2");
    EXPECT_EQ(entries[2].kind, FcpxResourceKind::Asset);
}

TEST_F(XmlFcpXReaderTest, PositionsInPointsAndLengths)
{
    // Each row is one clip in a spine: start is its time line position, inOffset its in-point in
    // the media, and duration its length, all in milliseconds.
    const struct {
        const char* what;
        QString sequenceAttributes;
        QString spine;
        int32_t start, inOffset, duration;
    } cases[] = {
        {"offset equal to tcStart is 0", "format=\"r1\" tcStart=\"3600s\"",
         "<asset-clip ref=\"r3\" offset=\"3600s\" duration=\"5s\" start=\"2s\"/>", 0, 2000, 5000},
        {"ten seconds later", "format=\"r1\" tcStart=\"3600s\"",
         "<asset-clip ref=\"r3\" offset=\"3610s\" duration=\"5s\"/>", 10000, 0, 5000},
        {"before the time line is raised to 0", kSequence25, "<asset-clip ref=\"r3\" offset=\"-5s\" duration=\"5s\"/>",
         0, 0, 5000},
        {"no offset begins at the context", kSequence25, "<asset-clip ref=\"r3\" duration=\"5s\"/>", 0, 0, 5000},
        {"shorter than a frame becomes one frame", kSequence25,
         "<asset-clip ref=\"r2\" offset=\"1s\" duration=\"1/100s\"/>", 1000, 0, 40},
        {"longer than the media is cut", kSequence25, "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"90s\"/>", 0, 0,
         60000},
        {"in-point kept inside the media", kSequence25,
         "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"30s\" start=\"50s\"/>", 0, 30000, 30000},
        {"clip of duration 0s is walked like a gap", kSequence25,
         "<clip offset=\"10s\" duration=\"0s\" start=\"100s\"><asset-clip ref=\"r3\" offset=\"102s\" "
         "duration=\"1s\"/></clip>",
         12000, 0, 1000},
        {"gap with start", "format=\"r1\" tcStart=\"3600s\"",
         "<gap offset=\"3610s\" duration=\"20s\" start=\"3600s\"><asset-clip ref=\"r3\" lane=\"1\" offset=\"3605s\" "
         "duration=\"1s\"/></gap>",
         15000, 0, 1000},
        {"nested spine with offset", kSequence25,
         "<gap offset=\"0s\" duration=\"60s\" start=\"100s\"><spine lane=\"1\" offset=\"103s\">"
         "<asset-clip ref=\"r3\" offset=\"2s\" duration=\"1s\"/></spine></gap>",
         5000, 0, 1000},
        {"nested spine without offset starts at the parent's start", kSequence25,
         "<gap offset=\"4s\" duration=\"60s\" start=\"100s\"><spine lane=\"1\">"
         "<asset-clip ref=\"r3\" offset=\"2s\" duration=\"1s\"/></spine></gap>",
         0, 0, 1000},
    };
    // Worked rows: "gap with start" puts the gap at 3610 − 3600 = 10 s and its child at 10 + (3605
    // − 3600) = 15 s. "shorter than a frame" raises 1/100 s to one 25 fps frame, 40 ms. In
    // "in-point kept inside the media", an in-point of 50 s plus 30 s would pass r3's 60 s, so the
    // in-point moves back to 60 − 30 = 30 s. The nested spine with offset 103 s lands at 0 + (103
    // − 100) = 3 s, and its child 2 s later, at 5 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(importSpine(QStringLiteral("<spine>%1</spine>").arg(c.spine), c.sequenceAttributes), 1);
        // Only global track 0 is checked; for r2 that track holds the picture, and its linked
        // sound sits on the next track.
        const Clip* pClip = onlyClip(0);
        ASSERT_NE(pClip, nullptr);
        EXPECT_EQ(pClip->start, c.start);
        EXPECT_EQ(pClip->inOffset, c.inOffset);
        EXPECT_EQ(pClip->duration, c.duration);
    }
}

TEST_F(XmlFcpXReaderTest, ConnectedClipsGoToTheTracksOfTheirLane)
{
    // An audio-video primary clip at 2 s with start 3 s; a connected one on lane 1 at its 5 s;
    // an audio-only clip below it; a connected storyline on lane -2.
    ASSERT_EQ(importSpine("<spine><gap offset=\"0s\" duration=\"2s\"/>"
                          "<asset-clip ref=\"r2\" offset=\"2s\" duration=\"10s\" start=\"3s\">"
                          "<asset-clip ref=\"r2\" lane=\"1\" offset=\"5s\" duration=\"2s\"/>"
                          "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"4s\" duration=\"2s\"/>"
                          "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"4s\" duration=\"3s\"/>"
                          "<spine lane=\"-2\" offset=\"3s\"><asset-clip ref=\"r3\" offset=\"0s\" duration=\"1s\"/>"
                          "</spine></asset-clip></spine>"),
              1);
    // Lane order: -2 (extra audio), -1 (extra audio), 0 (video, linked audio), 1 (video, linked audio).
    ASSERT_EQ(sequence()->trackCount(), 6u);
    // Lanes map to tracks in ascending order: negative lanes give sound tracks only, while lanes 0
    // and 1 each give a picture track followed by its linked sound track.
    const uint32_t expectedKinds[] = {TrackKind::Audio, TrackKind::Audio, TrackKind::Video,
                                      TrackKind::Audio, TrackKind::Video, TrackKind::Audio};
    for (uint32_t u = 0; u < 6; ++u)
        EXPECT_EQ(track(u)->kind, expectedKinds[u]) << u;

    // Track 0 is lane -2. Its spine sits at 3 s in the primary's media, so 2000 + 3000 − 3000 =
    // 2000, and its clip begins at 0 s within that spine.
    EXPECT_EQ(onlyClip(0)->start, 2000);
    EXPECT_EQ(track(1)->clips().size(), 2u); // overlapping audio-only clips share the lane's track
    // Lane -1's clips both sit at 4 s in the primary's media, so 2000 + 4000 − 3000 = 3000.
    EXPECT_EQ(track(1)->clips().front()->start, 3000);
    const Clip* pPrimary = onlyClip(2);
    const Clip* pPrimaryAudio = onlyClip(3);
    EXPECT_EQ(pPrimary->start, 2000);
    EXPECT_EQ(pPrimary->inOffset, 3000);
    EXPECT_TRUE(pPrimary->isLinkedTo(pPrimaryAudio));
    // The primary's linked sound takes the channels of r2 itself, 0 and 1.
    EXPECT_EQ(pPrimaryAudio->channelSystem.channelList, QVector<int>({0, 1}));
    const Clip* pConnected = onlyClip(4);
    EXPECT_EQ(pConnected->start, 4000); // 2000 + 5000 - 3000
    EXPECT_TRUE(pConnected->isLinkedTo(onlyClip(5)));
    // Imported tracks are left unnamed.
    EXPECT_TRUE(track(0)->name.isEmpty());
    // A lane-1 clip that is not a spine clears spinesOnlyLayout; no spine sits inside a clip
    // element, so clipSpineLayout stays false.
    EXPECT_FALSE(reader.spinesOnlyLayout);
    EXPECT_FALSE(reader.clipSpineLayout);
}

TEST_F(XmlFcpXReaderTest, AssetWithoutVideoFormatOrAudioGivesBothParts)
{
    // Here r1 is an asset with neither hasVideo nor hasAudio, yet a clip of it is expected to give
    // a picture track and a linked sound track.
    const QString sResources = QStringLiteral("<asset id=\"r1\" src=\"/m/still.png\" duration=\"10s\"/>");
    ASSERT_EQ(import(document("1.8", sResources, "",
                              "<spine><asset-clip ref=\"r1\" offset=\"0s\" duration=\"1s\"/>"
                              "<asset-clip ref=\"r9\" offset=\"1s\" duration=\"1s\"><asset-clip ref=\"r1\" "
                              "lane=\"1\"/></asset-clip></spine>")),
              1);
    ASSERT_EQ(sequence()->trackCount(), 2u); // the unknown ref is passed over with its child
    EXPECT_TRUE(onlyClip(0)->isLinkedTo(onlyClip(1)));
    EXPECT_EQ(onlyClip(0)->duration, 1000);
}

TEST_F(XmlFcpXReaderTest, ClipElementsAndTheirChannels)
{
    const struct {
        const char* what;
        QString audioAttributes;
        int32_t layout;
        QVector<int> channels;
    } cases[] = {
        {"stereo pair", "srcCh=\"1, 2\"", 3, {0, 1}},
        {"mono source channel 3", "srcCh=\"3\"", 4, {2}},
        {"three channels: a numbered set", "srcCh=\"1, 2, 3\"", 0, {0, 1, 2}},
        {"four channels", "srcCh=\"2,1,4,3\"", 0, {1, 0, 3, 2}},
        {"five channels", "srcCh=\"1, 2, 3, 4, 6\"", 0, {0, 1, 2, 3, 5}},
        {"no srcCh: the asset's channels", "", -1, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A clip element takes its position, in-point and length from its own attributes (1 s, 6 s
        // and 4 s), not from the audio element inside it.
        ASSERT_EQ(importSpine(QStringLiteral("<spine><clip offset=\"1s\" duration=\"4s\" start=\"6s\">"
                                             "<audio ref=\"r3\" %1/></clip></spine>")
                                  .arg(c.audioAttributes)),
                  1);
        const Clip* pClip = onlyClip(0);
        EXPECT_EQ(pClip->start, 1000);
        EXPECT_EQ(pClip->inOffset, 6000);
        EXPECT_EQ(pClip->duration, 4000);
        // srcCh lists one-based source channels, read into zero-based lists in the given order.
        // Two channels get the layout id that audioLayout "stereo" gives in SequenceSettings, and
        // one channel the id of "mono". Three to five channels get layout 0, and without srcCh the
        // layout stays -1 with the asset's channels.
        EXPECT_EQ(pClip->channelSystem.layoutId, c.layout);
        EXPECT_EQ(pClip->channelSystem.channelList, c.channels);
    }
}

TEST_F(XmlFcpXReaderTest, ClipMediaElementIsReadOnce)
{
    // Whatever stands before it, the element that gives the clip its media is read once.
    const struct {
        const char* what;
        const char* content;
        uint32_t tracks; // each holding one clip
    } cases[] = {
        {"empty spine before the video", "<spine/><video ref=\"r2\"/>", 1},
        {"empty spine before a gap's audio", "<spine/><gap><audio ref=\"r3\"/></gap>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(importSpine(QStringLiteral("<spine><clip offset=\"0s\" duration=\"4s\">%1</clip></spine>")
                                  .arg(QLatin1String(c.content))),
                  1);
        // Reading the media element twice would show up as a second track, or as a second clip on
        // the track.
        ASSERT_EQ(sequence()->trackCount(), c.tracks);
        for (uint32_t u = 0; u < c.tracks; ++u)
            EXPECT_EQ(track(u)->clips().size(), 1u) << u;
    }
}

TEST_F(XmlFcpXReaderTest, AudioOfAClipsVideoPlaysWithThePicture)
{
    // The clip's own times override the video's; the video's own audio takes the clip's
    // times; a connected clip of the clip is timed against the clip's start.
    ASSERT_EQ(importSpine("<spine><clip offset=\"2s\" duration=\"10s\" start=\"5s\">"
                          "<video ref=\"r2\" offset=\"0s\" duration=\"60s\" start=\"0s\">"
                          "<audio ref=\"r2\" lane=\"-1\" offset=\"0s\" duration=\"60s\" srcCh=\"1, 2\"/>"
                          "<audio ref=\"r3\" lane=\"-1\" offset=\"6s\" duration=\"1s\"/></video>"
                          "<asset-clip ref=\"r3\" lane=\"1\" offset=\"7s\" duration=\"1s\"/>"
                          "</clip></spine>"),
              1);
    ASSERT_EQ(sequence()->trackCount(), 3u); // lane 0 video and linked audio, lane 1 extra audio
    const Clip* pVideo = onlyClip(0);
    EXPECT_EQ(pVideo->start, 2000);
    EXPECT_EQ(pVideo->inOffset, 5000);
    EXPECT_EQ(pVideo->duration, 10000);
    const Track* pLinked = track(1);
    ASSERT_EQ(pLinked->clips().size(), 2u);
    // The video's own sound shares its media link and takes the clip's 2 s position, 5 s in-point
    // and 10 s length, not the video's 0 s start and 60 s duration.
    const Clip* pOwnAudio = xmltest::clipStartingAt(pLinked, 2000);
    ASSERT_NE(pOwnAudio, nullptr);
    EXPECT_EQ(pOwnAudio->mediaLink, pVideo->mediaLink);
    EXPECT_EQ(pOwnAudio->inOffset, 5000);
    EXPECT_EQ(pOwnAudio->duration, 10000);
    EXPECT_TRUE(pVideo->isLinkedTo(pOwnAudio));
    const Clip* pOther = xmltest::clipStartingAt(pLinked, 3000); // 2000 + 6000 - 5000
    ASSERT_NE(pOther, nullptr);
    EXPECT_TRUE(pVideo->isLinkedTo(pOther));
    EXPECT_EQ(onlyClip(2)->start, 4000); // 2000 + 7000 - 5000
}

TEST_F(XmlFcpXReaderTest, LayoutFlags)
{
    // spinesOnlyLayout is expected true when the only connected items are lane spines, including
    // when there are none at all; clipSpineLayout is expected true once a spine sits inside a clip
    // element.
    const struct {
        const char* what;
        QString spine;
        bool spinesOnly;
        bool clipSpine;
    } cases[] = {
        {"plain storyline", "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"1s\"/>", true, false},
        {"lane spines only",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"1s\"><spine lane=\"1\"><asset-clip ref=\"r3\" "
         "offset=\"0s\" duration=\"1s\"/></spine></asset-clip>",
         true, false},
        {"connected clip",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"1s\"><asset-clip ref=\"r3\" lane=\"-1\"/>"
         "</asset-clip>",
         false, false},
        {"spine in a clip",
         "<clip offset=\"0s\" duration=\"1s\"><video ref=\"r2\"/><spine><asset-clip ref=\"r3\" offset=\"0s\" "
         "duration=\"1s\"/></spine></clip>",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(importSpine(QStringLiteral("<spine>%1</spine>").arg(c.spine)), 1);
        EXPECT_EQ(reader.spinesOnlyLayout, c.spinesOnly);
        EXPECT_EQ(reader.clipSpineLayout, c.clipSpine);
    }
}

TEST_F(XmlFcpXReaderTest, TimeHelpersNeverGoInfinite)
{
    // timeToMs truncates toward zero: 1001/30000 s is about 33.37 ms and gives 33, and −1/3 s
    // gives −333. A zero denominator or non-numeric text gives 0, and a value beyond int32 is
    // clamped to its maximum.
    EXPECT_EQ(XmlFcpX::timeToMs("1001/30000s"), 33);
    EXPECT_EQ(XmlFcpX::timeToMs("3600s"), 3600000);
    EXPECT_EQ(XmlFcpX::timeToMs("-1/3s"), -333);
    EXPECT_EQ(XmlFcpX::timeToMs("5/0s"), 0);
    EXPECT_EQ(XmlFcpX::timeToMs("1e300s"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(XmlFcpX::timeToMs("nan"), 0);

    AVTimecode timecode = defaultTimecode();
    XmlFcpX::initTimecodeFromMs(timecode, 1020, 25.0);
    EXPECT_EQ(timecode.start, 26); // 25.5 rounds up
    // A rate of 0 or NaN falls back to 25 fps: 1000 ms gives frame 25 with rate numerator 25, and
    // 2000 ms gives frame 50.
    XmlFcpX::initTimecodeFromMs(timecode, 1000, 0.0);
    EXPECT_EQ(timecode.start, 25);
    EXPECT_EQ(timecode.rate.num, 25);
    XmlFcpX::initTimecodeFromMs(timecode, 2000, std::nan(""));
    EXPECT_EQ(timecode.start, 50);

    // audioRateFromText returns the fallback for empty text and for a negative value; it reads a k
    // suffix as thousands and a plain number as Hz.
    EXPECT_EQ(XmlFcpX::audioRateFromText("", 7), 7);
    EXPECT_EQ(XmlFcpX::audioRateFromText("32k", 0), 32000);
    EXPECT_EQ(XmlFcpX::audioRateFromText("96000", 0), 96000);
    EXPECT_EQ(XmlFcpX::audioRateFromText("-5", 0), 0);
}
