#include "xml/xml_fcp7.h"

#include "common/test_environment.h"
#include "model/constants.h"
#include "model/media_link.h"
#include "model/texts.h"
#include "model/video_format.h"
#include "xml/xml_document.h"
#include "xml/xml_tree_walk.h"
#include "xml_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Builds sequences in code, writes them and reads the written document back as a tree.
class XmlFcp7WriterTest : public ::testing::Test {
protected:
    // The writer reads sequences from the fixture's own project, so whatever the builders add is
    // what gets exported.
    XmlFcp7WriterTest() { fcp7.project = &target.project; }

    // Every sequence is named "Synced", which yields the written id "sequence-1-synced". A rate of
    // zero or less leaves the sequence without a video format. iLowerLimit is stored as
    // settings.duration, which the written duration never falls below.
    Sequence* addSequence(double dRate, int32_t iLowerLimit = 0)
    {
        auto* pSequence = new Sequence();
        pSequence->settings.name = QStringLiteral("Synced");
        if (dRate > 0.0) {
            VideoFormat format;
            format.width = 1920;
            format.height = 1080;
            format.frameRate = dRate;
            format.pixelAspect = 1.0f;
            pSequence->settings.videoFormat = internVideoFormat(format);
        }
        pSequence->settings.duration = iLowerLimit;
        target.project.addSequence(pSequence);
        return pSequence;
    }

    Track* addVideoTrack(Sequence* pSequence)
    {
        // A bare video track with no clips; clips are added through addClip.
        auto* pTrack = new VideoTrack();
        pSequence->addTrack(pTrack);
        return pTrack;
    }

    // An audio track of a layout (3 stereo, 4 mono) or of discrete channels (-1).
    AudioTrack* addAudioTrack(Sequence* pSequence, int32_t iLayout, uint8_t uChannels = 0)
    {
        auto* pTrack = new AudioTrack();
        // Layout 3 gives the stereo track that the writer explodes into two tracks, and 4 gives
        // one mono track. -1 with uChannels gives discrete channels, one written track each.
        pTrack->channelSystem.init(iLayout, ChannelRouting::Renumber, uChannels);
        pSequence->addTrack(pTrack);
        return pTrack;
    }

    // An empty path defaults to /m/<id>.mov, so distinct ids give distinct files. The id is
    // assigned after the link is made, so tests can give it an empty or repeated id.
    MediaLink* addLink(const QString& sId, const QString& sPath = QString())
    {
        MediaLink* pLink =
            target.project.addMediaLink(target.manager.addFile(sPath.isEmpty() ? "/m/" + sId + ".mov" : sPath));
        pLink->id = sId;
        return pLink;
    }

    // Times are in thousandths of a second: at 25 fps a start of 2000 is written as frame 50.
    // iLimit is the media's full length and becomes the clipitem's duration. Audio clips copy
    // their track's channel system so the writer explodes them the same way.
    Clip* addClip(Track* pTrack, MediaLink* pLink, int32_t iStart, int32_t iLength, int32_t iIn = 0,
                  int32_t iLimit = 100000)
    {
        Clip* pClip = Clip::create(pTrack->kind == TrackKind::Audio ? ClipType::Audio : ClipType::Video);
        pClip->mediaLink = pLink;
        pClip->fullDuration = iLimit;
        pClip->start = iStart;
        pClip->duration = iLength;
        pClip->inOffset = iIn;
        if (pTrack->kind == TrackKind::Audio)
            pClip->channelSystem = static_cast<AudioTrack*>(pTrack)->channelSystem;
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        return pClip;
    }

    // Writes the sequence at uIndex and loads the result; the "sequence" element.
    const XmlNode* write(uint32_t uIndex = 0)
    {
        const QString sPath = testenv::makeTempDir("written") + "/out.xml";
        EXPECT_EQ(fcp7.exportSequence(uIndex, sPath, true, true), ErrorCode::Success);
        EXPECT_EQ(written.load(sPath), 0);
        clipItems.clear();
        walkPreOrder(written, [this](const XmlNode& node) {
            if (node.name == QLatin1String("clipitem"))
                clipItems.insert(node.attributes.value("id"), &node);
        });
        return written.root ? written.root->child("sequence") : nullptr;
    }

    // Returns null for an id that no written clipitem carries.
    const XmlNode* clipItem(const QString& sId) const { return clipItems.value(sId); }

    xmltest::ImportTarget target;
    XmlFcp7 fcp7{&target.manager};
    XmlDocument written;
    QMultiHash<QString, const XmlNode*> clipItems;
};

QString text(const XmlNode* pNode, const QString& sPath)
{
    for (const QString& sName : sPath.split('/'))
        pNode = pNode ? pNode->child(sName) : nullptr;
    return pNode ? pNode->text : QStringLiteral("<none>");
}

// The "linkclipref" values of a clipitem's links, in order.
QStringList linkRefs(const XmlNode* pItem)
{
    QStringList refs;
    // Stops at the first missing index, so a gap in the link children ends the list.
    for (int i = 0; pItem && pItem->child("link", i); ++i)
        refs << text(pItem->child("link", i), "linkclipref");
    return refs;
}

} // namespace

// NTSC rates are written as the rounded whole timebase with ntsc TRUE. A fractional non-NTSC rate
// such as 12.5 keeps two decimals, as "12.50".
TEST_F(XmlFcp7WriterTest, RatesOfSequences)
{
    const struct {
        double rate;
        const char* timebase;
        const char* ntsc;
    } cases[] = {{30000.0 / 1001, "30", "TRUE"},
                 {24000.0 / 1001, "24", "TRUE"},
                 {60000.0 / 1001, "60", "TRUE"},
                 {25.0, "25", "FALSE"},
                 {12.5, "12.50", "FALSE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Clearing between cases leaves only this case's sequence at index 0.
        target.project.clear();
        addSequence(c.rate);
        const XmlNode* pSequence = write();
        ASSERT_NE(pSequence, nullptr);
        EXPECT_EQ(text(pSequence, "rate/timebase"), c.timebase);
        EXPECT_EQ(text(pSequence, "rate/ntsc"), c.ntsc);
        // Without a source element: an id of its own, and audio in exploded tracks.
        EXPECT_EQ(pSequence->attributes.value("id"), "sequence-1-synced");
        EXPECT_EQ(pSequence->attributes.value("explodedTracks"), "true");
        EXPECT_NE(pSequence->child("media")->child("video")->child("format"), nullptr);
    }
}

// Starts and ins round to the nearest frame, while lengths and the media duration round down. At
// 25 fps, 1020 is 25.5 frames: start becomes 26, length 25, end 51. At 29.97, 10009 is 299.97,
// which rounds to 300, and 10010 is exactly 300. A 33 ms clip (0.989 frames) is still written as
// one frame, but its 33 ms media duration floors to 0.
TEST_F(XmlFcp7WriterTest, ClipFramesRoundStartsAndFloorLengths)
{
    const struct {
        const char* what;
        double rate;
        int32_t start, length, in, limit;
        int start_, end_, in_, out_, duration_;
    } cases[] = {
        {"whole frames", 25.0, 2000, 2000, 1000, 10000, 50, 100, 25, 75, 250},
        {"half a frame", 25.0, 1020, 1020, 0, 10000, 26, 51, 0, 25, 250},
        {"29.97 as the reader gives it", 30000.0 / 1001, 10009, 10010, 20019, 60060, 300, 600, 600, 900, 1800},
        {"23.976, a whole product", 24000.0 / 1001, 1001, 1001, 0, 1001, 24, 48, 0, 24, 24},
        {"59.94, a whole product", 60000.0 / 1001, 1001, 1001, 0, 1001, 60, 120, 0, 60, 60},
        {"a minimum clip is one frame", 30000.0 / 1001, 0, 33, 0, 33, 0, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        target.project.clear();
        Sequence* pSequence = addSequence(c.rate);
        addClip(addVideoTrack(pSequence), addLink("f"), c.start, c.length, c.in, c.limit);
        write();
        const XmlNode* pItem = clipItem("clipitem-S1-V1-1");
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(text(pItem, "start").toInt(), c.start_);
        EXPECT_EQ(text(pItem, "end").toInt(), c.end_);
        EXPECT_EQ(text(pItem, "in").toInt(), c.in_);
        EXPECT_EQ(text(pItem, "out").toInt(), c.out_);
        EXPECT_EQ(text(pItem, "duration").toInt(), c.duration_); // the media's, not the clip's
    }
}

// At 25 fps a limit of 60000 is 1500 frames. Clips ending at 30000 (750 frames) give 1500, and
// clips ending at 90000 give 2250, so the written value is the larger of the two.
TEST_F(XmlFcp7WriterTest, SequenceDurationIsNeverBelowTheLowerLimit)
{
    const struct {
        int32_t limit, clipEnd;
        int frames;
    } cases[] = {{60000, 30000, 1500}, {60000, 90000, 2250}, {0, 30000, 750}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipEnd);
        target.project.clear();
        Sequence* pSequence = addSequence(25.0, c.limit);
        Track* pTrack = addVideoTrack(pSequence);
        // With clipEnd 0 no clips are added, so a limit of 0 and an empty track give a duration of
        // 0.
        if (c.clipEnd > 0) {
            addClip(pTrack, addLink("a"), 0, c.clipEnd / 2);
            addClip(pTrack, addLink("b"), c.clipEnd / 2, c.clipEnd / 2);
        }
        EXPECT_EQ(text(write(), "duration").toInt(), c.frames);
    }
}

TEST_F(XmlFcp7WriterTest, FilesAreDescribedOnceThenReferenced)
{
    Sequence* pSequence = addSequence(25.0);
    Track* pTrack = addVideoTrack(pSequence);
    MediaLink* pFixed = addLink("file-1", "/media/new place/cam #1.mov"); // as the path fixer sets it
    MediaLink* pRead = addLink("file-2", "file://localhost/m/cam%202.mov");
    addClip(pTrack, pFixed, 0, 1000);
    addClip(pTrack, pFixed, 2000, 1000);
    addClip(pTrack, pRead, 4000, 1000);
    write();
    const XmlNode* pFull = clipItem("clipitem-S1-V1-1")->child("file");
    EXPECT_EQ(pFull->attributes.value("id"), "file-1");
    EXPECT_EQ(text(pFull, "name"), "cam #1.mov");
    EXPECT_EQ(text(pFull, "pathurl"), "file://localhost/media/new%20place/cam%20%231.mov");
    const XmlNode* pReference = clipItem("clipitem-S1-V1-2")->child("file");
    EXPECT_EQ(pReference->attributes.value("id"), "file-1");
    EXPECT_TRUE(pReference->children.isEmpty());
    EXPECT_EQ(pReference->attributes.size(), 1);
    EXPECT_EQ(text(clipItem("clipitem-S1-V1-3")->child("file"), "pathurl"), "file://localhost/m/cam%202.mov");
}

// A reference names its file by id alone: links without an id, or with one an earlier
// file took, are written under ids of their own.
TEST_F(XmlFcp7WriterTest, EveryFileIsWrittenUnderAnIdOfItsOwn)
{
    // Two links have empty ids and two share "cam", and the fifth clip reuses the first unnamed
    // link. The first "cam" keeps its id, and the others get unused ones, so each file element's
    // id is unique.
    Track* pTrack = addVideoTrack(addSequence(25.0));
    MediaLink* pUnnamed = addLink("", "/m/a.mov");
    addClip(pTrack, pUnnamed, 0, 1000);
    addClip(pTrack, addLink("", "/m/b.mov"), 1000, 1000);
    addClip(pTrack, addLink("cam", "/m/c.mov"), 2000, 1000);
    addClip(pTrack, addLink("cam", "/m/d.mov"), 3000, 1000);
    addClip(pTrack, pUnnamed, 4000, 1000);
    write();

    QMap<QString, QString> pathById;
    for (int i = 1; i <= 4; ++i) {
        const XmlNode* pFile = clipItem(QStringLiteral("clipitem-S1-V1-%1").arg(i))->child("file");
        const QString sId = pFile->attributes.value("id");
        EXPECT_FALSE(sId.isEmpty()) << i;
        EXPECT_FALSE(pathById.contains(sId)) << qPrintable(sId);
        pathById.insert(sId, text(pFile, "pathurl"));
    }
    EXPECT_EQ(pathById.value("cam"), "file://localhost/m/c.mov"); // a free id stays
    // The repeated use of a.mov is written as a bare reference to whatever id that file was given.
    const XmlNode* pReference = clipItem("clipitem-S1-V1-5")->child("file");
    EXPECT_TRUE(pReference->children.isEmpty());
    EXPECT_EQ(pathById.value(pReference->attributes.value("id")), "file://localhost/m/a.mov");
}

// The stereo clip becomes two written tracks, A1 and A2, each with its own clipitem and source
// channel. Mono gives A3. The discrete track gives A4 for channel 3 (written one-based as 4) and
// an empty fifth track for the sourceless -1 channel. Discrete tracks carry no exploded-track
// attributes, which read back as empty strings.
TEST_F(XmlFcp7WriterTest, AudioTracksAreExplodedPerChannel)
{
    Sequence* pSequence = addSequence(25.0);
    Track* pVideo = addVideoTrack(pSequence);
    AudioTrack* pStereo = addAudioTrack(pSequence, 3);
    AudioTrack* pMono = addAudioTrack(pSequence, 4);
    AudioTrack* pDiscrete = addAudioTrack(pSequence, -1, 2);
    Clip* pCamera = addClip(pVideo, addLink("cam"), 0, 4000);
    Clip* pCameraSound = addClip(pStereo, pCamera->mediaLink, 0, 4000);
    pCamera->linkWith(pCameraSound);
    addClip(pMono, addLink("rec"), 1000, 2000);
    Clip* pPoly = addClip(pDiscrete, addLink("poly"), 0, 1000);
    pPoly->channelSystem.channelList = {3, -1}; // the second channel has no source

    const XmlNode* pAudio = write()->child("media")->child("audio");
    ASSERT_NE(pAudio, nullptr);
    const struct {
        const char* index;
        const char* total;
        const char* type;
        const char* output;
        const char* clip;
        const char* source;
    } tracks[] = {
        {"0", "2", "Stereo", "1", "clipitem-S1-A1-1", "1"}, {"1", "2", "Stereo", "2", "clipitem-S1-A2-1", "2"},
        {"0", "1", "Mono", "<none>", "clipitem-S1-A3-1", "1"}, {"", "", "", "<none>", "clipitem-S1-A4-1", "4"},
        {"", "", "", "<none>", nullptr, nullptr},
    };
    // Exactly five written tracks are expected; the check after the loop confirms there is no
    // sixth.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const XmlNode* pTrack = pAudio->child("track", i);
        ASSERT_NE(pTrack, nullptr);
        EXPECT_EQ(pTrack->attributes.value("currentExplodedTrackIndex"), tracks[i].index);
        EXPECT_EQ(pTrack->attributes.value("totalExplodedTrackCount"), tracks[i].total);
        EXPECT_EQ(pTrack->attributes.value("premiereTrackType"), tracks[i].type);
        EXPECT_EQ(text(pTrack, "outputchannelindex"), tracks[i].output);
        const XmlNode* pItem = pTrack->child("clipitem");
        if (!tracks[i].clip) {
            EXPECT_EQ(pItem, nullptr);
            continue;
        }
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->attributes.value("id"), tracks[i].clip);
        EXPECT_EQ(text(pItem, "sourcetrack/trackindex"), tracks[i].source);
    }
    EXPECT_EQ(pAudio->child("track", 5), nullptr);
    EXPECT_EQ(clipItem("clipitem-S1-A1-1")->attributes.value("premiereChannelType"), "stereo");
    EXPECT_EQ(clipItem("clipitem-S1-A3-1")->attributes.value("premiereChannelType"), "mono");
    EXPECT_FALSE(clipItem("clipitem-S1-A4-1")->attributes.contains("premiereChannelType"));

    // Links reach every written copy of a clip, its own copies first.
    const QStringList stereoLinks{"clipitem-S1-A1-1", "clipitem-S1-A2-1", "clipitem-S1-V1-1"};
    // Each exploded copy lists its own copies first and then the linked video. The video lists
    // itself first and then every audio copy. A clip with no partners lists only itself.
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-A1-1")), stereoLinks);
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-A2-1")), stereoLinks);
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-V1-1")),
              QStringList({"clipitem-S1-V1-1", "clipitem-S1-A1-1", "clipitem-S1-A2-1"}));
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-A4-1")), QStringList({"clipitem-S1-A4-1"}));
    // Every linkclipref must name a clipitem that was actually written, so no link dangles.
    for (const XmlNode* pItem : clipItems) {
        for (const QString& sRef : linkRefs(pItem))
            EXPECT_TRUE(clipItems.contains(sRef))
                << qPrintable(pItem->attributes.value("id")) << " links to " << qPrintable(sRef);
    }
    // The second link of A1-1 points at A2-1: audio, written track 2, clip 1, in group 1. The
    // third link, to the video, carries no groupindex.
    const XmlNode* pLink = clipItem("clipitem-S1-A1-1")->child("link", 1);
    EXPECT_EQ(text(pLink, "mediatype"), "audio");
    EXPECT_EQ(text(pLink, "trackindex"), "2");
    EXPECT_EQ(text(pLink, "clipindex"), "1");
    EXPECT_EQ(text(pLink, "groupindex"), "1");
    EXPECT_EQ(text(clipItem("clipitem-S1-A1-1")->child("link", 2), "groupindex"), "<none>");
}

// Two stereo partners explode into four audio clipitems, A1 to A4, all of them linked from the
// video. The second video clip has no partners, so it links only to itself. Its clipindex of 2
// counts its position on the track.
TEST_F(XmlFcp7WriterTest, VideoLinkedToTwoStereoClips)
{
    Sequence* pSequence = addSequence(25.0);
    Track* pVideo = addVideoTrack(pSequence);
    AudioTrack* pFirst = addAudioTrack(pSequence, 3);
    AudioTrack* pSecond = addAudioTrack(pSequence, 3);
    Clip* pCamera = addClip(pVideo, addLink("cam"), 0, 4000);
    addClip(pVideo, addLink("cam2"), 5000, 1000); // second in order on the same track
    Clip* pSoundA = addClip(pFirst, pCamera->mediaLink, 0, 4000);
    Clip* pSoundB = addClip(pSecond, addLink("rec"), 0, 4000);
    pCamera->linkWith(pSoundA);
    pCamera->linkWith(pSoundB);
    write();
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-V1-1")),
              QStringList({"clipitem-S1-V1-1", "clipitem-S1-A1-1", "clipitem-S1-A2-1", "clipitem-S1-A3-1",
                           "clipitem-S1-A4-1"}));
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-V1-2")), QStringList({"clipitem-S1-V1-2"}));
    EXPECT_EQ(text(clipItem("clipitem-S1-V1-2")->child("link"), "clipindex"), "2");
}

TEST_F(XmlFcp7WriterTest, LabelsVideoFormatsAndTimecodes)
{
    Sequence* pSequence = addSequence(30000.0 / 1001);
    Track* pVideo = addVideoTrack(pSequence);
    AudioTrack* pAudio = addAudioTrack(pSequence, 4);
    // Pixel aspects near 1.2121 and 1.333 map to named formats with anamorphic TRUE. 1.1 is
    // written as square with FALSE. An aspect of 0 writes neither element.
    const struct {
        float aspect;
        const char* anamorphic;
        const char* name;
    } aspects[] = {{1.2121f, "TRUE", "NTSC-601"}, {1.333f, "TRUE", "DVCPROHD-720P"}, {1.1f, "FALSE", "square"},
                   {0.0f, "<none>", "<none>"}};
    int32_t iStart = 0;
    for (const auto& a : aspects) {
        VideoFormat format;
        format.width = 720;
        format.pixelAspect = a.aspect;
        format.fieldDominance = FieldDominance::LowerFirst;
        MediaLink* pLink = addLink(QString::number(a.aspect));
        pLink->info.videoFormat = internVideoFormat(format);
        // Only the first clip gets a label, so only it should carry labels/label2.
        addClip(pVideo, pLink, iStart, 1000)->setLabel(iStart == 0 ? "Mango" : "");
        iStart += 2000;
    }
    // A recorder's timecode of 10 s at 25 fps is 299.7 frames at 29.97, rounded to 300.
    MediaLink* pRecorder = addLink("rec");
    // Starting at 250 frames at 25 fps, the recorder's timecode is converted to the sequence's
    // 29.97 timebase.
    av_timecode_init(&pRecorder->info.startTimecode, AVRational{25, 1}, 0, 250, nullptr);
    addClip(pAudio, pRecorder, 0, 1000);
    // A camera's timecode stays in its own rate.
    av_timecode_init(&pVideo->orderedClip(0)->mediaLink->info.startTimecode, AVRational{30000, 1001},
                     AV_TIMECODE_FLAG_DROPFRAME, 1800, nullptr);
    write();

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(aspects[i].aspect);
        const XmlNode* pItem = clipItem(QStringLiteral("clipitem-S1-V1-%1").arg(i + 1));
        ASSERT_NE(pItem, nullptr);
        const QString sFormat = "file/media/video/samplecharacteristics/";
        EXPECT_EQ(text(pItem, sFormat + "anamorphic"), aspects[i].anamorphic);
        EXPECT_EQ(text(pItem, sFormat + "pixelaspectratio"), aspects[i].name);
        EXPECT_EQ(text(pItem, sFormat + "fielddominance"), "lower");
        // Only width was set on the format, so no height element is written.
        EXPECT_EQ(text(pItem, sFormat + "height"), "<none>");
        EXPECT_EQ(text(pItem, "labels/label2"), i == 0 ? "Mango" : "<none>");
        EXPECT_EQ(text(pItem, "file/timecode/string"), i == 0 ? "00:01:00;02" : "<none>");
    }
    const XmlNode* pCameraTimecode = clipItem("clipitem-S1-V1-1")->child("file")->child("timecode");
    EXPECT_EQ(text(pCameraTimecode, "displayformat"), "DF");
    EXPECT_EQ(text(pCameraTimecode, "frame"), "1800");
    const XmlNode* pRecorderTimecode = clipItem("clipitem-S1-A1-1")->child("file")->child("timecode");
    EXPECT_EQ(text(pRecorderTimecode, "frame"), "300");
    EXPECT_EQ(text(pRecorderTimecode, "string"), "00:00:10;00");
    EXPECT_EQ(text(pRecorderTimecode, "displayformat"), "DF");
    EXPECT_EQ(text(pRecorderTimecode, "rate/timebase"), "30");
}

// The root's version attribute is copied from the imported source. A source without one still gets
// the attribute, written empty. The DTD name is xmeml in both cases.
TEST_F(XmlFcp7WriterTest, RootVersionFollowsTheSource)
{
    const struct {
        const char* root;
        const char* version;
    } cases[] = {{"<xmeml version=\"5\">", "5"}, {"<xmeml>", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const QByteArray source = QByteArray("<?xml version=\"1.0\"?>") + c.root +
                                  "<sequence><rate><timebase>25</timebase></rate><media><video><format/></video>"
                                  "</media></sequence></xmeml>";
        target.project.clear();
        // Clearing the file manager too keeps files of the previous case out of this import.
        target.manager.clear();
        ASSERT_EQ(fcp7.importFile(xmltest::writeFile(source, "source.xml")), 1);
        write();
        EXPECT_EQ(written.root->attributes.value("version"), c.version);
        EXPECT_TRUE(written.root->attributes.contains("version"));
        EXPECT_EQ(written.dtdName, "xmeml");
    }
    // Every sequence at once: always version "4", media described once over all of them.
    Sequence* pSecond = addSequence(25.0);
    MediaLink* pLink = addLink("shared");
    addClip(addVideoTrack(target.project.sequenceAt(0)), pLink, 0, 1000);
    addClip(addVideoTrack(pSecond), pLink, 0, 1000);
    const QString sPath = testenv::makeTempDir("all") + "/all.xml";
    ASSERT_EQ(fcp7.exportFile(sPath, false), ErrorCode::Success);
    ASSERT_EQ(written.load(sPath), 0);
    EXPECT_EQ(written.root->attributes.value("version"), "4");
    ASSERT_NE(written.root->child("sequence", 1), nullptr);
    const auto fileOf = [&](int iSequence) {
        return written.root->child("sequence", iSequence)->child("media")->child("video")->child("track")->child(
            "clipitem")->child("file");
    };
    // The shared file is described fully in the first sequence and only referenced in the second.
    // writtenFiles ends empty after the export.
    EXPECT_FALSE(fileOf(0)->children.isEmpty());
    EXPECT_TRUE(fileOf(1)->children.isEmpty());
    EXPECT_TRUE(fcp7.writtenFiles.empty());
}

TEST_F(XmlFcp7WriterTest, ClipsThatCannotBeWrittenAreSkipped)
{
    Sequence* pSequence = addSequence(25.0);
    Track* pVideo = addVideoTrack(pSequence);
    Clip* pCamera = addClip(pVideo, addLink("cam"), 0, 1000);
    // A clip with no media link is dropped. The linked partner on no track and the partner in
    // another sequence are not written into this sequence either. One clipitem remains, linking
    // only to itself.
    addClip(pVideo, nullptr, 2000, 1000); // no media link
    Clip* pOffTrack = Clip::create(ClipType::Audio);
    pOffTrack->mediaLink = pCamera->mediaLink;
    pCamera->linkWith(pOffTrack); // a partner on no track
    pCamera->linkWith(addClip(addVideoTrack(addSequence(25.0)), pCamera->mediaLink, 0, 1000)); // one elsewhere
    write();
    EXPECT_EQ(clipItems.size(), 1);
    EXPECT_EQ(linkRefs(clipItem("clipitem-S1-V1-1")), QStringList({"clipitem-S1-V1-1"}));
    EXPECT_EQ(clipItem("clipitem-S1-V1-1")->child("filter"), nullptr); // no source clipitem
    // Unlinks the camera and releases the clip that no track holds, before the fixture is torn
    // down.
    pCamera->unlinkAll();
    pOffTrack->release();
}

TEST_F(XmlFcp7WriterTest, FailedWritesReportAndKeepTheEarlierFile)
{
    addSequence(25.0);
    // An empty path and an index past the only sequence both fail with GeneralError before
    // anything is written.
    EXPECT_EQ(fcp7.exportSequence(0, QString(), true, true), ErrorCode::GeneralError);
    EXPECT_EQ(fcp7.exportSequence(1, "/tmp/never.xml", true, true), ErrorCode::GeneralError);
    const QString sFolder = testenv::makeTempDir("fail");
    // A missing parent folder fails with SavingFileFailed, and the writer does not create that
    // folder.
    EXPECT_EQ(fcp7.exportSequence(0, sFolder + "/missing/out.xml", true, true), ErrorCode::SavingFileFailed);
    EXPECT_FALSE(QFileInfo::exists(sFolder + "/missing"));

    // A disk that fills part-way through the document.
    Track* pTrack = addVideoTrack(target.project.sequenceAt(0));
    // 2000 clips, each with its own file, make the document larger than the 64 KiB limit set
    // below.
    for (int i = 0; i < 2000; ++i)
        addClip(pTrack, addLink(QStringLiteral("file-%1").arg(i)), i * 1000, 1000);
    const QString sPath = sFolder + "/out.xml";
    QFile earlier(sPath);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export");
    earlier.close();
    // The write runs out of room part-way through and reports SavingFileFailed. The earlier file's
    // contents must still be intact afterwards.
    EXPECT_EQ(xmltest::resultUnderFileSizeLimit(64 * 1024, [&] { return fcp7.exportSequence(0, sPath, true, true); }),
              ErrorCode::SavingFileFailed);
    QFile after(sPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("earlier export"));
}

TEST_F(XmlFcp7WriterTest, ExtremeValuesSaturate)
{
    // A hostile document's rate of 50000 fps takes the frames of 32-bit times past 32 bits.
    Sequence* pSequence = addSequence(50000.0, std::numeric_limits<int32_t>::max());
    AudioTrack* pTrack = addAudioTrack(pSequence, 4);
    MediaLink* pLink = addLink("far");
    const int32_t iMax = std::numeric_limits<int32_t>::max();
    Clip* pClip = addClip(pTrack, pLink, iMax - 1, iMax, iMax, iMax);
    pClip->channelSystem.channelList = {iMax};
    av_timecode_init(&pLink->info.startTimecode, AVRational{60000, 1001}, AV_TIMECODE_FLAG_DROPFRAME,
                     std::numeric_limits<int>::min(), nullptr);
    const XmlNode* pSequenceNode = write();
    EXPECT_EQ(text(pSequenceNode, "duration"), QString::number(iMax));
    const XmlNode* pItem = clipItem("clipitem-S1-A1-1");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(text(pItem, "start"), QString::number(iMax));
    EXPECT_EQ(text(pItem, "end"), QString::number(iMax));
    EXPECT_EQ(text(pItem, "duration"), QString::number(iMax));
    // The timecode's start frame is written as given, even at INT_MIN.
    EXPECT_EQ(text(pItem, "file/timecode/frame"), QString::number(std::numeric_limits<int>::min()));
    // The channel index is written one-based without clamping, so INT32_MAX becomes 2147483648.
    EXPECT_EQ(text(pItem, "sourcetrack/trackindex"), QString::number(int64_t(iMax) + 1));
}
