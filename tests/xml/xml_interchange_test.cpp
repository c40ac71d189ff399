/*
 * Tests the XML interchange layer by importing fixture files into a project and checking which
 * dialect was picked, which error came back, what was logged, and what sequences, tracks, clips
 * and media links were built. Each test uses the fixture below, whose interchange is bound to the
 * fixture's project in its constructor and reuses it across imports. Files are written by
 * instantiate or writeFile, read with importFile, then inspected through the project, its first
 * sequence and the media manager. The last tests export with exportSequence and read the output
 * back. Clip times are in milliseconds, as the 20.0 s file giving a limit of 20000 shows.
 */
#include "xml/xml_interchange.h"

#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "fcpx_test_support.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "xml/fcpx_timing.h"
#include "xml/xml_fcp7.h"
#include "xml/xml_tree_walk.h"
#include "xml_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

using xmltest::clipStartingAt;
using xmltest::instantiate;

namespace {

class XmlInterchangeTest : public ::testing::Test {
protected:
    // The project must be set before any import; target is declared before interchange, so its
    // manager is already constructed when interchange receives a pointer to it.
    XmlInterchangeTest() { interchange.setProject(&target.project); }

    // Tests call this only after a successful import, because it takes sequence 0 with no check
    // that one exists.
    Sequence* sequence() const { return target.project.sequenceAt(0); }
    Track* track(uint32_t u, uint32_t uKind) const { return sequence()->trackAt(u, uKind); }

    xmltest::ImportTarget target;
    XmlInterchange interchange{&target.manager, nullptr};
};

} // namespace

TEST_F(XmlInterchangeTest, FormatBySuffixAndRoot)
{
    // Each row gives an expected importFile result, either a positive value or an ErrorCode, and
    // the format reported afterwards.
    const struct {
        const char* fixture;
        const char* suffix;
        int result;
        int lastFormat;
    } cases[] = {
        {"minimal.xml", "xml", 1, XmlFormat::Fcp7},    // FCPXML first, falls back to XMEML
        {"minimal.xml", "fcpxml", 1, XmlFormat::Fcp7}, // XMEML first
        {"minimal.xml", "XML", 1, XmlFormat::Fcp7},    // the suffix rule is case-sensitive
        {"wrong_root.xml", "xml", ErrorCode::NotFcp7Xmeml, XmlFormat::None},
        {"wrong_root.xml", "fcpxml", ErrorCode::NotFcpxXml, XmlFormat::None},
        {"wrong_root.xml", "txt", ErrorCode::NotFcpxXml, XmlFormat::None},
        {"fcpxml_root.xml", "xml", ErrorCode::NoSequencesInXml, XmlFormat::None},    // FCPXML without a project
        {"fcpxml_root.xml", "fcpxml", ErrorCode::NoSequencesInXml, XmlFormat::None}, // XMEML refuses, FCPXML tries
        {"no_sequence.xml", "fcpxml", ErrorCode::NoSequencesInXml, XmlFormat::None}, // no fallback
        {"truncated.xml", "fcpxml", ErrorCode::ErrorsInXml, XmlFormat::None},        // no fallback
        {"empty.xml", "xml", ErrorCode::XmlNotValid, XmlFormat::None},
    };
    // The same interchange imports every row, so the sequence-count check also shows that each
    // import starts from an empty project rather than adding to the last one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " as ." + c.suffix);
        // The second argument sets the media directory the fixture's paths point at, and the third
        // sets the file name, so its suffix picks the reader order.
        const QString sPath = instantiate(c.fixture, "/media", QStringLiteral("in.") + c.suffix);
        EXPECT_EQ(interchange.importFile(sPath), c.result);
        EXPECT_EQ(interchange.lastFormat(), c.lastFormat);
        EXPECT_EQ(target.project.sequenceCount(), c.result > 0 ? 1u : 0u);
    }
}

// A successful import first fills the project and manager, so the checks show that a failing
// import clears them instead of just leaving them untouched.
TEST_F(XmlInterchangeTest, FailedImportLeavesEverythingEmpty)
{
    ASSERT_EQ(interchange.importFile(instantiate("minimal.xml", "/media", "a.xml")), 1);
    ASSERT_EQ(target.manager.count(), 1);
    // The file is missing, so the import fails before any parsing, yet the earlier sequence, links
    // and media files must still be gone.
    EXPECT_EQ(interchange.importFile(QDir::tempPath() + "/missing/a.xml"), ErrorCode::FileDoesNotExist);
    EXPECT_EQ(interchange.lastFormat(), XmlFormat::None);
    EXPECT_EQ(target.project.sequenceCount(), 0u);
    EXPECT_EQ(target.project.mediaLinkCount(), 0u);
    EXPECT_EQ(target.manager.count(), 0);
}

TEST_F(XmlInterchangeTest, ExportWithoutWriterIsGeneralError)
{
    // lastFormat is still None here, and the interchange was built with a null second argument, so
    // no writer exists for any format.
    EXPECT_EQ(interchange.exportSequence(0, interchange.lastFormat(), "/tmp/out.xml"), ErrorCode::GeneralError);
    // 7 names no known format, so exporting with it and importing with it both fail with the
    // general error.
    EXPECT_EQ(interchange.exportSequence(0, 7, "/tmp/out.xml"), ErrorCode::GeneralError);
    EXPECT_EQ(interchange.importWithFormat(7, "/tmp/in.xml"), ErrorCode::GeneralError);
}

TEST_F(XmlInterchangeTest, LogsWhatWasLoaded)
{
    xmltest::LogCapture log;
    const QString sPath = instantiate("nested.xml", "/media", "nested.xml");
    ASSERT_EQ(interchange.importFile(sPath), 3);
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 3);
    // The log line is matched exactly, including its double spaces, and the sequence lines must
    // follow it directly in file order.
    const int iLoaded = lines.indexOf("Loaded  1 :  \"" + sPath + "\"");
    ASSERT_GE(iLoaded, 0) << lines.join('\n').toStdString();
    ASSERT_GT(lines.size(), iLoaded + 2);
    EXPECT_EQ(lines[iLoaded + 1], "Sequence \"Outer\" fps =  25.00 videotracks =  1 audiotracks =  0");
    EXPECT_EQ(lines[iLoaded + 2], "Sequence \"Inner\" fps =  25.00 videotracks =  1 audiotracks =  0");
}

TEST_F(XmlInterchangeTest, FailedImportLogsNothingLoaded)
{
    xmltest::LogCapture log;
    EXPECT_LT(interchange.importFile(instantiate("wrong_root.xml", "/media", "w.xml")), 0);
    // A failed import must write no line containing "Loaded" at all.
    EXPECT_TRUE(log.lines().filter("Loaded").isEmpty());
}

TEST_F(XmlInterchangeTest, RepairsMergeNativeMonoTracks)
{
    // Final Cut Pro 7 writes the two channels of a stereo clip as two mono tracks.
    ASSERT_EQ(interchange.importFile(instantiate("full_fcp7.xml", "/media", "full.xml")), 1);
    // Four audio tracks remain once the mono pairs are merged.
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Audio), 4u);
    auto* pStereo = static_cast<AudioTrack*>(track(0, TrackKind::Audio));
    EXPECT_EQ(pStereo->channelSystem.layoutId, 3);
    ASSERT_EQ(pStereo->clips().size(), 2u);
    // The merged clip at 0 carries both channels, 0 and 1, instead of one mono clip per track.
    Clip* pAudio = clipStartingAt(pStereo, 0);
    ASSERT_NE(pAudio, nullptr);
    EXPECT_EQ(pAudio->channelSystem.layoutId, 3);
    EXPECT_EQ(pAudio->channelSystem.channelList, QVector<int>({0, 1}));
    Clip* pVideo = clipStartingAt(track(0, TrackKind::Video), 0);
    ASSERT_NE(pVideo, nullptr);
    // The video clip must link only to the merged clip, not to two mono clips.
    EXPECT_EQ(pVideo->linkedClips, std::vector<Clip*>{pAudio});
}

TEST_F(XmlInterchangeTest, SplitsSeparateUsesOfARelativeMediaPath)
{
    // The same two clips with absolute paths keep their shared link.
    ASSERT_EQ(interchange.importFile(instantiate("full_fcp7.xml", "/media", "abs.xml")), 1);
    // With absolute paths the fixture yields 5 links; the relative import below is checked for
    // split links instead.
    EXPECT_EQ(target.project.mediaLinkCount(), 5u);

    ASSERT_EQ(interchange.importFile(instantiate("full_fcp7.xml", "relative", "rel.xml")), 1);
    Track* pVideo = track(0, TrackKind::Video);
    Clip* pFirst = clipStartingAt(pVideo, 0);
    // Each later use of the same relative path gets its own link named with a _d2 or _d3 suffix,
    // yet it points at the same file with the same duration.
    Clip* pSecond = clipStartingAt(pVideo, 10009);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pFirst->mediaLink->id, "file-1");
    EXPECT_EQ(pSecond->mediaLink->id, "file-1_d2");
    EXPECT_EQ(pSecond->mediaLink->file(), pFirst->mediaLink->file());
    EXPECT_EQ(pSecond->mediaLink->info.duration, pFirst->mediaLink->info.duration);
    // Clips linked to the second use must move to its new link too, or the pair would span two
    // links.
    for (Clip* pLinked : pSecond->linkedClips)
        EXPECT_EQ(pLinked->mediaLink, pSecond->mediaLink);
    EXPECT_EQ(clipStartingAt(pVideo, 20019)->mediaLink->id, "file-1_d3");
}

// A Premiere Pro export of two cameras and a sound recorder, over media made by ffmpeg.
TEST_F(XmlInterchangeTest, LoadsRealMulticamExport)
{
    const QString sMedia = testenv::makeTempDir("multicam");
    // ASSERT inside a lambda only returns from the lambda, so a failed copy is recorded but the
    // test goes on.
    const auto place = [&](const QString& sSource, const QString& sName) {
        ASSERT_TRUE(QFile::copy(sSource, sMedia + "/" + sName)) << sName.toStdString();
    };
    place(fixtures::mp4WithAac(fixtures::speechLikeWav(20.0, 1, 48000, 2)), "cam1.mp4");
    place(fixtures::mp4WithAac(fixtures::speechLikeWav(12.0, 2, 48000, 2)), "cam2.mp4");
    place(fixtures::speechLikeWav(15.0, 3, 48000, 2), "rec1.wav");

    ASSERT_EQ(interchange.importFile(instantiate("multicam_premiere.xml", sMedia, "Concert multicam.xml")), 1);
    EXPECT_EQ(interchange.lastFormat(), XmlFormat::Fcp7);
    ASSERT_EQ(target.project.sequenceCount(), 1u);
    EXPECT_EQ(sequence()->settings.name, "Concert multicam");
    EXPECT_EQ(sequence()->settings.frameRate(), 25.0);
    // sequenceNodes maps each imported sequence back to the XML node it came from.
    EXPECT_EQ(interchange.fcp7().sequenceNodes.at(sequence())->attributes.value("id"), "sequence-1");

    // One media file per recording, every one on disk.
    ASSERT_EQ(target.manager.count(), 3);
    for (int i = 0; i < target.manager.count(); ++i)
        EXPECT_TRUE(target.manager.at(i)->fileInfo().exists()) << i;
    ASSERT_EQ(target.project.mediaLinkCount(), 3u);

    // Cameras on their video tracks, each linked to its stereo audio.
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Video), 2u);
    ASSERT_EQ(sequence()->trackCountOfKind(TrackKind::Audio), 3u);
    const struct {
        int32_t start, duration, inOffset, limit, timecodeFrame;
        const char* file;
    } cams[] = {{0, 10000, 0, 20000, 250, "cam1.mp4"}, {2000, 10000, 1000, 12000, 300, "cam2.mp4"}};
    // Camera u sits on video track u and audio track u.
    for (uint32_t u = 0; u < 2; ++u) {
        SCOPED_TRACE(cams[u].file);
        Track* pVideoTrack = track(u, TrackKind::Video);
        auto* pAudioTrack = static_cast<AudioTrack*>(track(u, TrackKind::Audio));
        ASSERT_EQ(pVideoTrack->clips().size(), 1u);
        ASSERT_EQ(pAudioTrack->clips().size(), 1u);
        Clip* pVideo = pVideoTrack->clips().front();
        Clip* pAudio = pAudioTrack->clips().front();
        for (Clip* pClip : {pVideo, pAudio}) {
            EXPECT_EQ(pClip->start, cams[u].start);
            EXPECT_EQ(pClip->duration, cams[u].duration);
            EXPECT_EQ(pClip->inOffset, cams[u].inOffset);
            EXPECT_EQ(pClip->fullDuration, cams[u].limit);
            EXPECT_EQ(pClip->mediaLink->file()->fileInfo().fileName(), cams[u].file);
        }
        // Video and audio of one camera share one media link and link each other both ways.
        EXPECT_EQ(pVideo->mediaLink, pAudio->mediaLink);
        EXPECT_EQ(pVideo->linkedClips, std::vector<Clip*>{pAudio});
        EXPECT_EQ(pAudio->linkedClips, std::vector<Clip*>{pVideo});
        EXPECT_EQ(pAudioTrack->channelSystem.layoutId, 3);
        EXPECT_EQ(pAudio->channelSystem.layoutId, 3);
        EXPECT_EQ(pAudio->channelSystem.channelList, QVector<int>({0, 1}));
        const MediaInfo& info = pVideo->mediaLink->info;
        EXPECT_EQ(info.channelSystem.layoutId, 3);
        EXPECT_EQ(info.audioRate, 48000);
        EXPECT_EQ(info.duration, cams[u].limit);
        EXPECT_EQ(info.startTimecode.start, cams[u].timecodeFrame);
        ASSERT_NE(info.videoFormat, nullptr);
        EXPECT_EQ(info.videoFormat->width, 64);
    }

    // The recorder: stereo, on its own, unlinked.
    auto* pRecorderTrack = static_cast<AudioTrack*>(track(2, TrackKind::Audio));
    ASSERT_EQ(pRecorderTrack->clips().size(), 1u);
    Clip* pRecorder = pRecorderTrack->clips().front();
    EXPECT_EQ(pRecorder->start, 0);
    EXPECT_EQ(pRecorder->duration, 15000);
    EXPECT_TRUE(pRecorder->linkedClips.empty());
    EXPECT_EQ(pRecorder->channelSystem.channelList, QVector<int>({0, 1}));
    EXPECT_EQ(pRecorderTrack->channelSystem.layoutId, 3);
    EXPECT_EQ(pRecorder->mediaLink->info.videoFormat, nullptr);
    // The recorder's path must resolve into the temporary media directory.
    EXPECT_EQ(QFileInfo(pRecorder->mediaLink->file()->fileInfo().absoluteFilePath()).path(), sMedia);
}

TEST_F(XmlInterchangeTest, FcpxmlOverRealMediaComesBackInItsDialect)
{
    const QString sMedia = testenv::makeTempDir("fcpxmedia");
    ASSERT_TRUE(QFile::copy(fixtures::movWithPcm(fixtures::speechLikeWav(12.0, 4, 48000, 2)), sMedia + "/cam 1.mov"));
    ASSERT_TRUE(QFile::copy(fixtures::speechLikeWav(15.0, 5, 48000, 2), sMedia + "/rec1.wav"));
    // FullyEncoded turns the space in "cam 1.mov" into %20 inside the asset src.
    const QString sUrl = QUrl::fromLocalFile(sMedia).toString(QUrl::FullyEncoded);
    const QString sResources =
        QStringLiteral("<format id=\"r1\" name=\"FFVideoFormat1080p2997\" frameDuration=\"1001/30000s\" "
                       "width=\"1920\" height=\"1080\"/>"
                       "<asset id=\"r2\" src=\"%1/cam%201.mov\" start=\"0s\" duration=\"12012/1000s\" hasVideo=\"1\" "
                       "format=\"r1\" hasAudio=\"1\" audioChannels=\"2\" audioRate=\"48k\"/>"
                       "<asset id=\"r3\" src=\"%1/rec1.wav\" start=\"0s\" duration=\"15s\" hasAudio=\"1\" "
                       "audioChannels=\"2\" audioRate=\"48k\"/>")
            .arg(sUrl);
    // Times are rational seconds: 300300/30000 s is 10.01 s and 1001/30000 s is one frame at 29.97
    // fps; r3 hangs below the primary clip on lane -1.
    const QString sSpine = QStringLiteral(
        "<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"300300/30000s\" start=\"1001/30000s\">"
        "<asset-clip ref=\"r3\" lane=\"-1\" offset=\"2002/1000s\" duration=\"150150/30000s\" start=\"3003/1000s\"/>"
        "</asset-clip></spine>");
    const QString sPath =
        xmltest::writeFile(fcpxtest::document("1.8", sResources, "format=\"r1\"", sSpine), "concert.fcpxml");

    ASSERT_EQ(interchange.importFile(sPath), 1);
    ASSERT_EQ(interchange.lastFormat(), XmlFormat::FcpX);
    for (int i = 0; i < target.manager.count(); ++i)
        EXPECT_TRUE(target.manager.at(i)->fileInfo().exists()) << i;
    const auto before = fcpxtest::clipKeys(*sequence());
    // clipKeys gives a comparable summary of the sequence's clips; this document yields three.
    ASSERT_EQ(before.size(), 3u);

    const QString sOut = testenv::makeTempDir("fcpxout") + "/concert synced.fcpxml";
    ASSERT_EQ(interchange.exportSequence(0, interchange.lastFormat(), sOut), ErrorCode::Success);
    QFile written(sOut);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray first = written.readAll();
    // Input declares version 1.8 but the writer emits 1.6, and the encoded space in the media path
    // is kept.
    EXPECT_TRUE(first.contains("<fcpxml version=\"1.6\">"));
    EXPECT_TRUE(first.contains("/cam%201.mov\""));
    // A second export to the same path must give byte-identical output, so the writer's output
    // depends only on the sequence.
    ASSERT_EQ(interchange.exportSequence(0, interchange.lastFormat(), sOut), ErrorCode::Success);
    QFile again(sOut);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);

    // Reading the export back must rebuild the same clips, and every media file must still be
    // found on disk.
    ASSERT_EQ(interchange.importFile(sOut), 1);
    EXPECT_EQ(fcpxtest::clipKeys(*sequence()), before);
    for (int i = 0; i < target.manager.count(); ++i)
        EXPECT_TRUE(target.manager.at(i)->fileInfo().exists()) << i;
}

// An export lasts as long as its content: the multicam clip written beside the sequence
// covers its 41 s of clips, not more.
TEST_F(XmlInterchangeTest, FcpxmlMulticamClipLastsAsLongAsItsContent)
{
    // Two clips of 20 s and 21 s back to back give 41 s of content.
    const QString sSpine =
        QStringLiteral("<spine><asset-clip ref=\"r2\" offset=\"0s\" duration=\"20s\" start=\"0s\"/>"
                       "<asset-clip ref=\"r2\" offset=\"20s\" duration=\"21s\" start=\"0s\"/></spine>");
    const QString sPath = xmltest::writeFile(
        fcpxtest::document("1.8", fcpxtest::standardResources(), "format=\"r1\"", sSpine), "short.fcpxml");
    ASSERT_EQ(interchange.importFile(sPath), 1);
    const QString sOut = testenv::makeTempDir("fcpxout") + "/out.fcpxml";
    ASSERT_EQ(interchange.exportSequence(0, XmlFormat::FcpX, sOut), ErrorCode::Success);
    XmlDocument written;
    // load returns 0 on success.
    ASSERT_EQ(written.load(sOut), 0);
    const XmlNode* pMcClip = nullptr;
    // Pre-order walk; if several mc-clip nodes exist, the last one visited is kept.
    walkPreOrder(written, [&pMcClip](const XmlNode& node) {
        if (node.name == QLatin1String("mc-clip"))
            pMcClip = &node;
    });
    ASSERT_NE(pMcClip, nullptr);
    // 41000 ms written at 25 fps is the expected duration attribute.
    EXPECT_EQ(pMcClip->attributes.value("duration"), timeAtRate(41000, 25.0));
}
