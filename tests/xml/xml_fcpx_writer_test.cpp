/*
 * Exercises the FCPXML export of XmlFcpX. Most tests import a document, may change the sequence in
 * memory, export it, and then inspect the written file as bytes, as an element tree, or by
 * importing it again. Golden files pin the exact output for several source versions, including the
 * second multicam file that some versions produce. Edge cases cover lengths, audio rate and
 * layout, channels, gaps and angles, and round trips compare clip keys before and after. The last
 * test forces write failures, including a full disk simulated in a forked child with a file size
 * limit.
 */
#include "xml/xml_fcpx.h"

#include "common/test_environment.h"
#include "fcpx_test_support.h"
#include "model/constants.h"
#include "model/media_link.h"
#include "model/rates.h"
#include "model/video_format.h"
#include "xml/fcpx_timing.h"
#include "xml/xml_document.h"
#include "xml_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/rational.h>
}

using fcpxtest::document;

namespace {

// A file that cannot be opened yields a fixed marker instead of an empty array, so byte
// comparisons show it.
QByteArray readAll(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Formats at 25 and 23.976 fps; an audio-video asset at each rate; an audio-only recorder.
QString goldenResources()
{
    // r4 declares 1001/24000 s frames, 24000/1001 ≈ 23.976 fps, next to the 25 fps r1 of the
    // standard resources; r5 is a one-channel camera on r4 with a one-hour timecode origin.
    return fcpxtest::standardResources() +
           QStringLiteral(
               "<format id=\"r4\" name=\"FFVideoFormat1080p2398\" frameDuration=\"1001/24000s\" width=\"1920\" "
               "height=\"1080\"/>"
               "<asset id=\"r5\" name=\"c\" uid=\"C5\" src=\"file:///m/c%20d.mov\" start=\"3600s\" duration=\"20s\" "
               "hasVideo=\"1\" format=\"r4\" hasAudio=\"1\" audioChannels=\"1\" audioRate=\"48k\"/>");
}

// A primary clip with a recorder below it and a second camera above it, a gap, then a
// second primary clip and a recorder clip after the last one.
QString goldenSpine()
{
    // Traced with the reader's mapping: the lane -1 recorder sits at 3 s in media that the first
    // clip starts at 1 s, so it lands at 2 s, and the lane 1 camera at 1 s. The second primary
    // follows the 5 s gap at 15 s, and the last recorder at 25 + 2 = 27 s, after every primary has
    // ended.
    return QStringLiteral(
        "<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"10s\" start=\"1s\">"
        "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"3s\" duration=\"4s\" start=\"2s\"/>"
        "<asset-clip ref=\"r5\" lane=\"1\" offset=\"2s\" duration=\"5s\" start=\"3603s\"/></asset-clip>"
        "<gap offset=\"10s\" duration=\"5s\" start=\"0s\"/>"
        "<asset-clip ref=\"r2\" offset=\"15s\" duration=\"10s\" start=\"20s\"/>"
        "<gap offset=\"25s\" duration=\"10s\" start=\"0s\"><asset-clip ref=\"r3\" lane=\"-1\" offset=\"2s\" "
        "duration=\"3s\"/></gap></spine>");
}

// Names the tracks as an export of a synchronization result does: video tracks are
// cameras, an audio track takes the name of the camera whose clips its clips belong to,
// any other audio track is a recorder.
void nameTracks(Sequence& sequence)
{
    // The counter numbers recorders in track order, so the first audio track without a linked
    // picture becomes REC1.
    int iRecorders = 0;
    for (Track* pTrack : sequence.allTracks) {
        if (pTrack->kind == TrackKind::Video)
            pTrack->name = QStringLiteral("CAM%1").arg(pTrack->kindIndex + 1);
    }
    // This loop must run after the cameras are named, because an audio track copies the name of
    // its linked picture's track; only the first clip of the track is consulted.
    for (Track* pTrack : sequence.allTracks) {
        if (pTrack->kind != TrackKind::Audio)
            continue;
        const Clip* pVideo = pTrack->clips().empty() ? nullptr : pTrack->clips().front()->linkedClipOfType(ClipType::Video);
        pTrack->name = pVideo ? pVideo->track->name : QStringLiteral("REC%1").arg(++iRecorders);
    }
}

class XmlFcpXWriterTest : public ::testing::Test {
protected:
    // The same reader that imports also performs the export.
    XmlFcpXWriterTest() { reader.project = &target.project; }

    int import(const QByteArray& content)
    {
        // Clearing both the project and the manager means that reimporting an exported file fully
        // replaces the earlier imported state.
        target.project.clear();
        target.manager.clear();
        return reader.importFile(xmltest::writeFile(content, QStringLiteral("in.fcpxml")));
    }

    Sequence* sequence() const { return target.project.sequenceAt(0); }

    // Exports the first sequence into a new folder and returns the path.
    QString exportFirst(const QString& sName = QStringLiteral("out.fcpxml"))
    {
        const QString sPath = testenv::makeTempDir(QStringLiteral("fcpxout")) + QLatin1Char('/') + sName;
        // A failed export is recorded, but the path is still returned, so the caller's later read
        // also shows the problem.
        EXPECT_EQ(reader.exportSequence(0, sPath), ErrorCode::Success);
        return sPath;
    }

    // The exported file loaded as an element tree.
    std::unique_ptr<XmlDocument> exportTree()
    {
        // A load result other than 0 is recorded, but the tree is returned anyway, so callers
        // check root before using it.
        auto pDocument = std::make_unique<XmlDocument>();
        EXPECT_EQ(pDocument->load(exportFirst()), 0);
        return pDocument;
    }

    xmltest::ImportTarget target;
    XmlFcpX reader{&target.manager};
};

// Every element with that name in the tree, in document order.
void collect(const XmlNode* pNode, const QString& sName, std::vector<const XmlNode*>& found)
{
    // Visits a parent before its children, which yields document order.
    if (pNode->name == sName)
        found.push_back(pNode);
    for (const XmlNode* pChild : pNode->children)
        collect(pChild, sName, found);
}

std::vector<const XmlNode*> elements(const XmlDocument& document, const char* pName)
{
    std::vector<const XmlNode*> found;
    collect(document.root, QString::fromLatin1(pName), found);
    return found;
}

// The same inside the written sequence only (not in the multicam angles).
std::vector<const XmlNode*> inSequence(const XmlDocument& document, const char* pName)
{
    std::vector<const XmlNode*> found;
    // Requires at least one sequence element in the tree; the search starts from the first one in
    // document order.
    collect(elements(document, "sequence").front(), QString::fromLatin1(pName), found);
    return found;
}

} // namespace

TEST_F(XmlFcpXWriterTest, GoldenOutputsInTheSourcesDialect)
{
    // Every source version imports the same golden document, names the sequence and its tracks as
    // a synchronization export does, exports, and compares each written file byte for byte with a
    // stored file named after the source version.
    const QString sGolden = testenv::dataDir() + QStringLiteral("/xml/fcpx/");
    // When this variable is set, the outputs overwrite the golden files before the comparison, so
    // the same run passes and the stored files are renewed.
    const bool bUpdate = qEnvironmentVariableIsSet("MORVANTA_UPDATE_GOLDEN");
    const struct {
        const char* source;
        const char* written;
        bool multicamFile;
    } cases[] = {
        {"1.8", "1.6", false}, {"1.5", "1.5", false}, {"1.2", "1.2", true}, {"1.1", "1.1", true}, {"1.0", "1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(import(document(c.source, goldenResources(), "format=\"r1\" audioLayout=\"stereo\" audioRate=\"48k\"",
                                  goldenSpine())),
                  1);
        sequence()->settings.name = QStringLiteral("Synced");
        nameTracks(*sequence());
        const QString sPath = exportFirst(QStringLiteral("out.fcpxml"));
        // The second file sits beside the main one: out.fcpxml gives "out Multicam.fcpxml".
        const QString sMulticam = QFileInfo(sPath).absolutePath() + QStringLiteral("/out Multicam.fcpxml");
        EXPECT_EQ(QFileInfo::exists(sMulticam), c.multicamFile);

        QStringList outputs{sPath};
        if (c.multicamFile)
            outputs << sMulticam;
        for (const QString& sOutput : outputs) {
            // The golden name replaces the dots of the source version, e.g. golden_1_8.fcpxml,
            // with _multicam added for the second file.
            const QString sName = QStringLiteral("golden_%1%2.fcpxml")
                                      .arg(QString::fromLatin1(c.source).replace('.', '_'),
                                           sOutput == sPath ? QString() : QStringLiteral("_multicam"));
            if (bUpdate) {
                // The old file is removed first because QFile::copy does not overwrite an existing
                // file.
                QFile::remove(sGolden + sName);
                QFile::copy(sOutput, sGolden + sName);
            }
            EXPECT_EQ(readAll(sOutput), readAll(sGolden + sName)) << sName.toStdString();
            // The declared version is checked separately from the golden bytes.
            EXPECT_TRUE(readAll(sOutput).contains(QStringLiteral("<fcpxml version=\"%1\">").arg(c.written).toUtf8()));
            // Validated against the DTD of the version written, not that of the source.
            fcpxtest::expectValidAgainstDtd(sOutput, QString::fromLatin1(c.written));
        }
        // The same state writes the same bytes again.
        EXPECT_EQ(readAll(exportFirst()), readAll(sPath));
    }
}

TEST_F(XmlFcpXWriterTest, WriterEdgeCases)
{
    const QString sSequence = QStringLiteral("format=\"r1\"");
    // Each case names a spine, an optional change to the imported sequence made before export, and
    // a check run on the exported tree; change may be null.
    struct Case {
        const char* what;
        QString spine;
        std::function<void(Sequence&)> change;
        std::function<void(const XmlDocument&)> check;
    };
    // A primary sound of iMs in a sequence of rate dRate (a second sound connected to it):
    // its length counts the frames that end before iMs + 1, also where one ends exactly there.
    const auto length = [](const char* what, double dRate, int32_t iMs, const char* pExpected) {
        // The change gives the sequence a 1920×1080 format at the row's rate and sets the first
        // clip of the first audio track to iMs.
        return Case{what,
                    "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"60s\"><asset-clip ref=\"r3\" lane=\"-1\" "
                    "offset=\"0s\" duration=\"1s\"/></asset-clip>",
                    [dRate, iMs](Sequence& s) {
                        VideoFormat format;
                        format.width = 1920;
                        format.height = 1080;
                        format.frameRate = dRate;
                        s.settings.videoFormat = internVideoFormat(format);
                        s.trackAt(0, TrackKind::Audio)->orderedClip(0)->duration = iMs;
                    },
                    [pExpected](const XmlDocument& d) {
                        const auto clips = inSequence(d, "asset-clip");
                        ASSERT_EQ(clips.size(), 2u);
                        EXPECT_EQ(clips.front()->attributes.value("duration"), pExpected);
                    }};
    };
    // Worked rows: at 25 fps frames end every 40 ms, so 279 ms holds six whole frames (6/25 s) and
    // 280 ms holds seven. At 24000/1001 fps a frame lasts about 41.708 ms and frame 72 ends at
    // 3003 ms, so 3002 ms holds 71 frames, 71 × 1001/24000 s. At 29.97 fps, 1000 ms holds 29
    // frames of 1001/30000 s.
    const Case cases[] = {
        length("39 ms at 25 fps: the first frame ends at 40", 25.0, 39, "0s"),
        length("279 ms at 25 fps: the seventh frame ends at 280", 25.0, 279, "6/25s"),
        length("280 ms at 25 fps", 25.0, 280, "7/25s"),
        length("3002 ms at 23.976 fps: frame 72 ends at 3003", 24000.0 / 1001.0, 3002, "71071/24000s"),
        length("3003 ms at 23.976 fps", 24000.0 / 1001.0, 3003, "72072/24000s"),
        length("1000 ms at 29.97 fps: frame 30 ends at 1001", 29.97, 1000, "29029/30000s"),
        length("33666 ms at 29.97 fps: frame 1009 ends at 33666.33", 29.97, 33666, "1010009/30000s"),
        {"audioRate 50000 as the nearest declared rate, unknown layout id", "",
         [](Sequence& s) {
             // 50000 Hz is not a rate that can be written, so the nearest, 48k, is expected;
             // layout id 7 has no audioLayout word, so the attribute is omitted.
             s.settings.audioRate = 50000;
             s.settings.channelSystem.layoutId = 7;
         },
         [](const XmlDocument& d) {
             const XmlNode* pSequence = elements(d, "sequence").front();
             EXPECT_EQ(pSequence->attributes.value("audioRate"), "48k");
             EXPECT_FALSE(pSequence->attributes.contains("audioLayout"));
         }},
        {"44.1k", "", [](Sequence& s) { s.settings.audioRate = 44100; },
         [](const XmlDocument& d) {
             EXPECT_EQ(elements(d, "sequence").front()->attributes.value("audioRate"), "44.1k");
         }},
        {"no tracks: an empty spine, a bare mc-clip", "", nullptr,
         [](const XmlDocument& d) {
             EXPECT_TRUE(elements(d, "spine").front()->children.isEmpty());
             EXPECT_TRUE(elements(d, "mc-clip").front()->children.isEmpty());
             EXPECT_TRUE(elements(d, "mc-angle").empty());
         }},
        {"clips 10 ms apart have no gap; a clip at 0 no leading gap",
         "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"1s\"/><asset-clip ref=\"r3\" offset=\"1010/1000s\" "
         "duration=\"1s\"/>",
         nullptr, [](const XmlDocument& d) { EXPECT_TRUE(elements(d, "gap").empty()); }},
        {"stereo srcCh and discrete channels in lanes below",
         "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"1s\"/><asset-clip ref=\"r3\" offset=\"2s\" duration=\"1s\"/>",
         [](Sequence& s) {
             // The first clip gets layout 3, the id that a stereo srcCh reads as, and the second a
             // numbered set of three channels. The stereo clip is expected as srcCh "1, 2". The
             // three channels are split into one audio element each: channel 1 with the primary,
             // and the others on lanes -2 and -1, the highest channel in the lowest lane.
             Track* pTrack = s.trackAt(0, TrackKind::Audio);
             pTrack->orderedClip(0)->channelSystem.init(3, ChannelRouting::Renumber, 0);
             pTrack->orderedClip(1)->channelSystem.init(kNumberedLayoutId, ChannelRouting::Renumber, 3);
         },
         [](const XmlDocument& d) {
             const auto audio = inSequence(d, "audio");
             ASSERT_EQ(audio.size(), 4u);
             EXPECT_EQ(audio[0]->attributes.value("srcCh"), "1, 2");
             EXPECT_EQ(audio[1]->attributes.value("srcCh"), "1");
             EXPECT_EQ(audio[2]->attributes.value("lane"), "-2");
             EXPECT_EQ(audio[2]->attributes.value("srcCh"), "3");
             EXPECT_EQ(audio[3]->attributes.value("lane"), "-1");
             EXPECT_EQ(audio[3]->attributes.value("srcCh"), "2");
         }},
        {"three listed channels stay listed; no channel list plays the media's own",
         "<clip offset=\"0s\" duration=\"1s\"><audio ref=\"r3\" srcCh=\"1, 2, 3\"/></clip>"
         "<asset-clip ref=\"r3\" offset=\"2s\" duration=\"1s\"/>",
         [](Sequence& s) {
             // Layout 0 with no channels gives the second clip no list of its own, so its audio
             // element must carry no srcCh; the default value "none" marks the absent attribute in
             // the comparison.
             s.trackAt(0, TrackKind::Audio)->orderedClip(1)->channelSystem.init(0, ChannelRouting::Renumber, 0);
         },
         [](const XmlDocument& d) {
             QStringList channels;
             for (const XmlNode* pAudio : inSequence(d, "audio"))
                 channels << pAudio->attributes.value("srcCh", "none");
             EXPECT_EQ(channels, QStringList({"1", "3", "2", "none"}));
         }},
        {"a sequence format that is not a resource: one of its own, named by sequence and multicam", "",
         [](Sequence& s) { s.settings.videoFormat = nullptr; },
         [](const XmlDocument& d) {
             const QString sId = elements(d, "sequence").front()->attributes.value("format");
             EXPECT_EQ(elements(d, "multicam").front()->attributes.value("format"), sId);
             const auto formats = elements(d, "format");
             const auto own = std::find_if(formats.begin(), formats.end(), [&](const XmlNode* pFormat) {
                 return pFormat->attributes.value("id") == sId;
             });
             ASSERT_NE(own, formats.end()) << sId.toStdString();
             EXPECT_EQ((*own)->attributes.value("frameDuration"), "1/25s");
         }},
        {"lengths are whole frames the media holds: 1030 ms at 25 fps is 25 frames",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"103/100s\"/>",
         [](Sequence& s) { s.trackAt(0, TrackKind::Video)->orderedClip(0)->mediaLink->info.duration = 1030; },
         [](const XmlDocument& d) {
             for (const XmlNode* pNode : elements(d, "asset")) {
                 if (pNode->attributes.value("hasVideo") == "1") {
                     EXPECT_EQ(pNode->attributes.value("duration"), "1s");
                 }
             }
             for (const char* pName : {"asset-clip", "video"}) {
                 for (const XmlNode* pNode : elements(d, pName))
                     EXPECT_EQ(pNode->attributes.value("duration"), "1s") << pName;
             }
         }},
        {"linked audio written once, inside its picture; recorder below it on lane -1",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r3\" lane=\"-1\" offset=\"1s\" "
         "duration=\"1s\"/></asset-clip>",
         nullptr,
         [](const XmlDocument& d) {
             // The recorder must be a child of the picture clip, not a second primary, and the
             // picture's linked sound adds no asset-clip of its own.
             const auto clips = inSequence(d, "asset-clip");
             ASSERT_EQ(clips.size(), 2u);
             EXPECT_EQ(clips[1]->parent, clips[0]);
             EXPECT_EQ(clips[1]->attributes.value("lane"), "-1"); // the first audio track
         }},
        {"audio track first is the primary storyline",
         "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r3\" lane=\"-1\" offset=\"1s\" "
         "duration=\"1s\"/></asset-clip>",
         nullptr,
         [](const XmlDocument& d) {
             ASSERT_EQ(inSequence(d, "asset-clip").size(), 2u);
             // Both tracks are sound, so the first becomes the primary storyline and the other is
             // connected to its first clip on lane -1.
             const XmlNode* pConnected = elements(d, "spine").front()->children.front()->children.front();
             EXPECT_EQ(pConnected->attributes.value("lane"), "-1");
         }},
        {"two tracks of one name share an angle",
         "<asset-clip ref=\"r3\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r3\" lane=\"-1\" offset=\"1s\" "
         "duration=\"1s\"/></asset-clip>",
         [](Sequence& s) {
             // Giving every track the same name merges them into one angle that holds a single
             // clip.
             for (Track* pTrack : s.allTracks)
                 pTrack->name = QStringLiteral("REC1");
         },
         [](const XmlDocument& d) {
             ASSERT_EQ(elements(d, "mc-angle").size(), 1u);
             EXPECT_EQ(elements(d, "mc-angle").front()->children.size(), 1u); // the higher index wins
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a 1.8 document over the standard resources with the case's spine.
        ASSERT_EQ(import(document("1.8", fcpxtest::standardResources(), sSequence,
                                  QStringLiteral("<spine>%1</spine>").arg(c.spine))),
                  1);
        if (c.change)
            c.change(*sequence());
        const auto pTree = exportTree();
        ASSERT_NE(pTree->root, nullptr);
        c.check(*pTree);
    }
}

TEST_F(XmlFcpXWriterTest, NestedAudioKeepsItsPictureInSync)
{
    // A clip element with a 5 s in-point: the sound inside the picture starts where the
    // picture does, at the media's own timecode.
    const QString sResources = fcpxtest::standardResources().replace("start=\"0s\" duration=\"60s\" hasVideo",
                                                                     "start=\"10s\" duration=\"60s\" hasVideo");
    ASSERT_EQ(import(document("1.5", sResources, "format=\"r1\"",
                              "<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\" start=\"15s\"/></spine>")),
              1);
    const auto pTree = exportTree();
    const auto video = elements(*pTree, "video");
    const auto audio = elements(*pTree, "audio");
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    // The clip keeps its 15 s in-point, while the picture and its sound inside it both start at 10
    // s, the media's own origin, which keeps them aligned with each other.
    EXPECT_EQ(elements(*pTree, "clip").front()->attributes.value("start"), "15s");
    EXPECT_EQ(video.front()->attributes.value("offset"), "10s");
    EXPECT_EQ(video.front()->attributes.value("start"), "10s");
    EXPECT_EQ(audio.front()->attributes.value("offset"), "10s");
    EXPECT_EQ(audio.front()->attributes.value("start"), "10s");
}

TEST_F(XmlFcpXWriterTest, RoundTripsKeepClipsAndSettings)
{
    const struct {
        const char* frameDuration;
        const char* version;
        bool laneSpines;
        const char* primary; // asset of the primary clip
    } cases[] = {
        {"1001/24000s", "1.8", false, "v"}, {"100/2500s", "1.8", true, "v"},    {"1001/30000s", "1.5", false, "v"},
        {"1001/30000s", "1.8", true, "v"},  {"1001/24000s", "1.2", false, "v"}, {"100/2500s", "1.0", false, "v"},
        {"1001/30000s", "1.2", false, "v"}, {"100/2500s", "1.8", true, "w"},    {"100/2500s", "1.8", false, "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frameDuration) + " " + c.version + (c.laneSpines ? " lane spines" : "") +
                     " primary " + c.primary);
        // Times as the editing program writes them: whole frames of the sequence.
        const AVRational frame = av_d2q(parseRationalTime(c.frameDuration), 1000000);
        // av_d2q recovers the frame duration as a fraction (1001/24000, or 1/25 for 100/2500s),
        // and at(n) writes n frames as n × num over den seconds.
        const auto at = [frame](int64_t iFrames) { return rationalToTimeString64(iFrames * frame.num, frame.den); };
        const bool bPicture = c.primary[0] == 'v';
        const int64_t iTimecode = bPicture ? 90000 : 0; // frames of the primary's media
        const int64_t iLocal = iTimecode + 25;          // the primary's start in its media
        // The picture asset starts at 90000 frames of the format, and the sound asset w starts at
        // 0.
        const QString sResources =
            QStringLiteral("<format id=\"f\" frameDuration=\"%1\" width=\"1920\" height=\"1080\"/>"
                           "<asset id=\"v\" src=\"file:///m/v.mov\" start=\"%2\" duration=\"600s\" hasVideo=\"1\" "
                           "format=\"f\" hasAudio=\"1\" audioChannels=\"2\" audioRate=\"48k\"/>"
                           "<asset id=\"w\" src=\"file:///m/w.wav\" start=\"0s\" duration=\"600s\" hasAudio=\"1\" "
                           "audioChannels=\"2\" audioRate=\"48k\"/>")
                .arg(c.frameDuration, at(90000));
        // A 300-frame primary clip with a connected recorder and a second camera (without
        // any picture the primary storyline is a sound).
        const QString sPrimary = QString::fromLatin1(c.primary);
        // The recorder plays 300 frames from frame 175 of w; the second camera plays 300 frames
        // from 500 frames past the primary's media origin.
        const QString sRecorder = QStringLiteral("ref=\"w\" duration=\"%1\" start=\"%2\"").arg(at(300), at(175));
        const QString sSecond =
            QStringLiteral("ref=\"%1\" duration=\"%2\" start=\"%3\"").arg(sPrimary, at(300), at(iTimecode + 500));
        // Connected items sit at 75 and 100 frames past the primary's in-point, so on the time
        // line they fall 125 and 150 frames in. They are written either as clips at 0 inside lane
        // spines or as plain lane clips.
        const QString sConnected =
            c.laneSpines ? QStringLiteral("<spine lane=\"-1\" offset=\"%1\"><asset-clip offset=\"0s\" %2/></spine>"
                                          "<spine lane=\"1\" offset=\"%3\"><asset-clip offset=\"0s\" %4/></spine>")
                               .arg(at(iLocal + 75), sRecorder, at(iLocal + 100), sSecond)
                         : QStringLiteral("<asset-clip lane=\"-1\" offset=\"%1\" %2/>"
                                          "<asset-clip lane=\"1\" offset=\"%3\" %4/>")
                               .arg(at(iLocal + 75), sRecorder, at(iLocal + 100), sSecond);
        const QString sSpine = QStringLiteral("<spine><asset-clip ref=\"%1\" offset=\"%2\" duration=\"%3\" "
                                              "start=\"%4\">%5</asset-clip></spine>")
                                   .arg(sPrimary, at(50), at(300), at(iLocal), sConnected);
        ASSERT_EQ(
            import(document(c.version, sResources, "format=\"f\" audioLayout=\"stereo\" audioRate=\"44.1k\"", sSpine)),
            1);
        // The reader must report a spines-only layout exactly when the document used lane spines.
        ASSERT_EQ(reader.spinesOnlyLayout, c.laneSpines);
        const auto before = fcpxtest::clipKeys(*sequence());
        const double dRate = sequence()->settings.frameRate();
        const SequenceSettings settings = sequence()->settings;
        // With a picture primary there are five clips: picture and sound of the primary and of the
        // second camera, plus the recorder. A sound-only primary leaves three.
        ASSERT_EQ(before.size(), c.primary[0] == 'v' ? 5u : 3u);

        const QString sPath = exportFirst();
        // Reimporting into the same fixture replaces the imported sequence, so the settings and
        // keys that follow describe the exported file.
        ASSERT_EQ(import(readAll(sPath)), 1);
        const SequenceSettings& after = sequence()->settings;
        EXPECT_DOUBLE_EQ(after.frameRate(), dRate);
        EXPECT_EQ(after.audioRate, settings.audioRate);
        EXPECT_EQ(after.channelSystem, settings.channelSystem);
        auto keys = fcpxtest::clipKeys(*sequence());
        if (c.laneSpines) {
            // Lane spines hold pictures and sounds as separate elements.
            auto unlinked = [](std::multiset<fcpxtest::ClipKey> set) {
                std::multiset<fcpxtest::ClipKey> result;
                for (auto key : set) {
                    std::get<5>(key).clear();
                    result.insert(key);
                }
                return result;
            };
            EXPECT_EQ(unlinked(keys), unlinked(before));
        } else {
            EXPECT_EQ(keys, before);
        }
        // The fifth key field of every clip must equal 300, the number of frames each clip in the
        // document was given.
        for (const auto& key : keys)
            EXPECT_EQ(std::get<4>(key), 300);
    }
}

TEST_F(XmlFcpXWriterTest, EachVersionGetsOnlyWhatItDeclares)
{
    // A 23.976 camera connected to a 25 fps one needs rate conforming.
    const struct {
        const char* version;
        int32_t layoutId;
        int32_t rate;
        const char* layout;
        const char* audioRate;
        const char* conform; // the element written for it, if any
    } cases[] = {
        {"1.0", kMonoLayoutId, 22050, "stereo", "32k", nullptr},
        {"1.2", 3, 44100, "stereo", "44.1k", "timeMap"},
        {"1.3", kMonoLayoutId, 50000, "stereo", "48k", "conform-rate"},
        {"1.4", kMonoLayoutId, 96000, "mono", "96k", "conform-rate"},
        {"1.8", 0x60F, 192000, "surround", "192k", "conform-rate"},
    };
    // Each row sets a layout id and rate before export and expects the written audioLayout and
    // audioRate, plus the element that conforms the 23.976 fps camera r5 to the 25 fps sequence.
    // 1.0 writes none, 1.2 a timeMap, later versions conform-rate. The mono layout is expected as
    // stereo in 1.0 and 1.3 but as mono in 1.4, and 22050 and 50000 become 32k and 48k.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_EQ(import(document(c.version, goldenResources(), "format=\"r1\"",
                                  "<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"10s\"><asset-clip ref=\"r5\" "
                                  "lane=\"1\" offset=\"2s\" duration=\"5s\" start=\"3603s\"/></asset-clip></spine>")),
                  1);
        sequence()->settings.channelSystem.init(c.layoutId, ChannelRouting::Renumber, 0);
        sequence()->settings.audioRate = c.rate;
        const auto pTree = exportTree();
        const XmlNode* pSequence = elements(*pTree, "sequence").front();
        EXPECT_EQ(pSequence->attributes.value("audioLayout"), c.layout);
        EXPECT_EQ(pSequence->attributes.value("audioRate"), c.audioRate);
        const size_t uTimeMaps = inSequence(*pTree, "timeMap").size();
        const size_t uConforms = inSequence(*pTree, "conform-rate").size();
        // Exactly one conforming element of either kind must appear, or none where the row names
        // no element.
        EXPECT_EQ(uTimeMaps + uConforms, c.conform ? 1u : 0u);
        if (c.conform) {
            EXPECT_EQ(inSequence(*pTree, c.conform).size(), 1u);
        }
    }
}

TEST_F(XmlFcpXWriterTest, ReimportKeepsEveryClip)
{
    const struct {
        const char* what;
        const char* version;
        QString spine;
        size_t clips;
        bool repair;           // link what the import repairs link
        QString rename = {};   // a name given to the sequence before the export
        QString readBack = {}; // the name the export reads back as, when renamed
    } cases[] = {
        // The repairs link the two pictures of one camera; the second is no sound of the first.
        {"second picture of a camera on lane 1 (asset-clips)", "1.8",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r2\" lane=\"1\" "
         "offset=\"0s\" duration=\"4s\"/></asset-clip>",
         4, true},
        {"second picture of a camera on lane 1 (clips)", "1.5",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r2\" lane=\"1\" "
         "offset=\"0s\" duration=\"4s\"/></asset-clip>",
         4, true},
        // The last clip by start lasts 0 ms (no duration, a medium without frame rate).
        {"connected clips after the last primary clip, the last of no length", "1.8",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"/><gap offset=\"4s\" duration=\"3s\">"
         "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"0s\" duration=\"2s\"/>"
         "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"1s\"/></gap>",
         4, false},
        {"a clip of no length alone after the primary", "1.8",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"/><gap offset=\"4s\" duration=\"1s\">"
         "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"0s\"/></gap>",
         3, false},
        // Pictures of no length written as "clip" elements must not read back as gaps.
        {"a primary picture of no length", "1.5",
         "<clip offset=\"0s\" start=\"0s\"><video ref=\"r6\" offset=\"0s\" start=\"0s\"/></clip>"
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"/>",
         3, false},
        {"a connected picture of no length", "1.8",
         "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"><clip lane=\"1\" offset=\"1s\" start=\"0s\">"
         "<video ref=\"r6\" offset=\"0s\" start=\"0s\"/></clip></asset-clip>",
         3, false},
        // The clip's name comes from that file name.
        {"a media name XML cannot hold", "1.8",
         "<asset-clip ref=\"r7\" offset=\"0s\" duration=\"4s\"><asset-clip ref=\"r3\" lane=\"-1\" offset=\"1s\" "
         "duration=\"1s\"/></asset-clip>",
         3, false},
        {"a sequence name XML cannot hold", "1.8", "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"/>", 2, true,
         QStringLiteral("S\u0010x"), QStringLiteral("S\uFFFDx")},        // A picture with its own sound, though its asset states no sound, or no picture.
        {"the sound of a camera whose asset states no sound", "1.8",
         "<clip offset=\"0s\" start=\"0s\" duration=\"4s\"><video ref=\"r8\" offset=\"0s\" start=\"0s\" "
         "duration=\"4s\"><audio ref=\"r8\"/></video></clip>",
         2, false},
        {"the picture of a recorder whose asset states no picture", "1.8",
         "<clip offset=\"0s\" start=\"0s\" duration=\"4s\"><video ref=\"r3\" offset=\"0s\" start=\"0s\" "
         "duration=\"4s\"><audio ref=\"r3\"/></video></clip>",
         2, false},
        {"a clip of an asset that states neither picture nor sound", "1.8",
         "<clip offset=\"0s\" start=\"5s\" duration=\"2s\"><video ref=\"r9\" offset=\"5s\" start=\"5s\" "
         "duration=\"2s\"/></clip>",
         1, false},
    };
    // r6, a camera whose asset states no frame rate: a clip of it without a duration lasts
    // 0 ms; r7, a camera whose URL decodes to a file name with U+0010; r8, a camera whose
    // asset states no sound; r9, an asset that states neither kind and starts at 4 s.
    const QString sResources =
        fcpxtest::standardResources() +
        QStringLiteral("<asset id=\"r6\" src=\"file:///m/c.mov\" start=\"0s\" duration=\"60s\" hasVideo=\"1\" "
                       "hasAudio=\"0\"/><asset id=\"r7\" src=\"file:///m/c%10d.mov\" start=\"0s\" duration=\"60s\" "
                       "hasVideo=\"1\" format=\"r1\" hasAudio=\"1\" audioChannels=\"2\" audioRate=\"48k\"/>"
                       "<asset id=\"r8\" src=\"file:///m/d.mov\" start=\"0s\" duration=\"60s\" hasVideo=\"1\" "
                       "format=\"r1\"/><asset id=\"r9\" src=\"file:///m/e.mov\" start=\"4s\" duration=\"60s\"/>");
    // Exports and reimports each sequence, repairing after both imports when the row asks, so
    // links made by the repair take part in the comparison; clip keys and sequence name must come
    // back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            import(document(c.version, sResources, "format=\"r1\"", QStringLiteral("<spine>%1</spine>").arg(c.spine))),
            1);
        if (c.repair)
            sequence()->repairAfterImport();
        if (!c.rename.isEmpty())
            sequence()->settings.name = c.rename;
        // A renamed sequence holding U+0010, which XML cannot hold, is expected back as the name
        // given in readBack, with U+FFFD in its place.
        const QString sName = c.rename.isEmpty() ? sequence()->settings.name : c.readBack;
        const auto before = fcpxtest::clipKeys(*sequence());
        ASSERT_EQ(before.size(), c.clips);
        ASSERT_EQ(import(readAll(exportFirst())), 1);
        if (c.repair)
            sequence()->repairAfterImport();
        EXPECT_EQ(fcpxtest::clipKeys(*sequence()), before);
        EXPECT_EQ(sequence()->settings.name, sName);
    }
}

TEST_F(XmlFcpXWriterTest, SaveFailures)
{
    ASSERT_EQ(
        import(document("1.2", fcpxtest::standardResources(), "format=\"r1\"",
                        "<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"4s\"/>"
                        "<asset-clip ref=\"r3\" offset=\"5s\" duration=\"1s\"><asset-clip ref=\"r3\" lane=\"-1\"/>"
                        "</asset-clip></spine>")),
        1);
    // An empty path is expected as a general error rather than a failed save.
    EXPECT_EQ(reader.exportSequence(0, QString()), ErrorCode::GeneralError);
    const QString sFolder = testenv::makeTempDir(QStringLiteral("fcpxfail"));
    // The export must not create the missing folders on its way.
    EXPECT_EQ(reader.exportSequence(0, sFolder + "/no/such/out.fcpxml"), ErrorCode::SavingFileFailed);
    EXPECT_FALSE(QFileInfo::exists(sFolder + "/no"));

    // A second file that cannot be saved fails the export; the main file is complete.
    const QString sPath = sFolder + "/seq";
    // Version 1.2 writes a second multicam file, which for "seq" would be "seq Multicam."; a
    // directory at that name makes the second save fail after the main file has been written.
    ASSERT_TRUE(QDir(sFolder).mkdir("seq Multicam."));
    EXPECT_EQ(reader.exportSequence(0, sPath), ErrorCode::SavingFileFailed);
    XmlDocument written;
    EXPECT_EQ(written.load(sPath), 0);

    // A child whose files may not grow much beyond the earlier file stands in for a full disk.
    ASSERT_EQ(import(document("1.8", fcpxtest::standardResources(), "format=\"r1\"",
                              "<spine><asset-clip ref=\"r3\" offset=\"0s\" duration=\"4s\"/></spine>")),
              1);
    const QString sFull = sFolder + "/full.fcpxml";
    ASSERT_EQ(reader.exportSequence(0, sFull), ErrorCode::Success);
    const QByteArray before = readAll(sFull);
    // Forking keeps the added clips and the file size limit in the child, leaving the parent's
    // sequence and limits as they were.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        Track* pTrack = sequence()->trackAt(0, TrackKind::Audio);
        // Two hundred more 1 s clips at 5 s intervals enlarge the export beyond the limit set
        // below.
        for (int i = 1; i <= 200; ++i) {
            Clip* pClip = Clip::create(ClipType::Audio);
            pClip->setMediaLink(pTrack->clips().front()->mediaLink);
            pClip->start = i * 5000;
            pClip->duration = 1000;
            pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        }
        // The limit allows only 1024 bytes beyond the size of the earlier complete file.
        const rlimit limit{rlim_t(before.size() + 1024), rlim_t(before.size() + 1024)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the test framework's teardown in the child, and the exit status carries the
        // result.
        _exit(reader.exportSequence(0, sFull) == ErrorCode::SavingFileFailed ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    // The failed export must leave the earlier file intact and no other file, hidden ones
    // included, whose name starts with "full".
    EXPECT_EQ(readAll(sFull), before);
    EXPECT_EQ(QDir(sFolder).entryList({"full*"}, QDir::Files | QDir::Hidden), QStringList{"full.fcpxml"});
}
