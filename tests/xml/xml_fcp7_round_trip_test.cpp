#include "xml/xml_fcp7.h"
#include "xml/xml_interchange.h"

#include "common/media_fixtures.h"
#include "common/test_environment.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/rates.h"
#include "xml_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every clip of a sequence as one line: track, timing, media file and link, channels, start timecode
// (in frames of the sequence rate, so that a re-timed timecode compares within a
// frame) and the clips it is linked to.
QStringList describeClips(const Sequence* pSequence)
{
    const auto place = [](const Clip* pClip) {
        return QStringLiteral("%1.%2@%3").arg(pClip->track->kind).arg(pClip->track->kindIndex).arg(pClip->start);
    };
    const double dRate = pSequence->settings.frameRate();
    QStringList lines;
    for (const Track* pTrack : pSequence->allTracks) {
        for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
            const Clip* pClip = pTrack->orderedClip(i);
            const MediaLink* pLink = pClip->mediaLink;
            QStringList partners;
            for (const Clip* pLinked : pClip->linkedClips)
                partners << place(pLinked);
            partners.sort();
            const int64_t iTimecodeFrames = std::llround(timecodeStartMs(pLink->info.startTimecode) * dRate / 1000.0);
            QStringList channels;
            for (int c : pClip->channelSystem.channelList)
                channels << QString::number(c);
            lines << QStringLiteral("%1 len %2 in %3 limit %4 %5 %6 ch %7:%8 tc %9 links %10")
                         .arg(place(pClip))
                         .arg(pClip->duration)
                         .arg(pClip->inOffset)
                         .arg(pClip->fullDuration)
                         .arg(pLink->file()->fileInfo().filePath(), pLink->id)
                         .arg(pClip->channelSystem.layoutId)
                         .arg(channels.join(','))
                         .arg(iTimecodeFrames)
                         .arg(partners.join(','));
        }
    }
    return lines;
}

struct ClipTimes {
    QString media;
    int32_t start;
    int32_t length;
    int32_t in;
};

std::vector<ClipTimes> clipTimes(const Sequence* pSequence)
{
    std::vector<ClipTimes> times;
    for (const Track* pTrack : pSequence->allTracks) {
        for (int32_t i = 0; i < pTrack->clipCount(); ++i) {
            const Clip* pClip = pTrack->orderedClip(i);
            times.push_back({pClip->mediaLink->file()->fileInfo().filePath(), pClip->start, pClip->duration,
                             pClip->inOffset});
        }
    }
    return times;
}

class XmlFcp7RoundTripTest : public ::testing::Test {
protected:
    XmlFcp7RoundTripTest() { interchange.setProject(&target.project); }

    // Writes sequence uIndex of the project into a new file; its path.
    QString exportSequence(uint32_t uIndex = 0)
    {
        const QString sPath = testenv::makeTempDir("export") + "/Concert synced.xml";
        EXPECT_EQ(interchange.exportSequence(uIndex, XmlFormat::Fcp7, sPath), ErrorCode::Success);
        return sPath;
    }

    xmltest::ImportTarget target;
    XmlInterchange interchange{&target.manager, nullptr};
};

// The multicam fixture at another frame rate: the frame numbers stay, their times change.
QString multicamAtRate(const QString& sMedia, const char* timebase, const char* ntsc)
{
    const QString sPath = xmltest::instantiate("multicam_premiere.xml", sMedia, "Concert multicam.xml");
    QByteArray content = readAll(sPath);
    QString sContent = QString::fromUtf8(content);
    sContent.replace(QRegularExpression("<timebase>25</timebase>(\\s*)<ntsc>FALSE</ntsc>"),
                     QStringLiteral("<timebase>%1</timebase>\\1<ntsc>%2</ntsc>").arg(timebase, ntsc));
    return xmltest::writeFile(sContent.toUtf8(), "Concert multicam.xml");
}

} // namespace

// Two cameras and a recorder over ffmpeg-made media survive import, export and
// re-import, at the rates editors use.
TEST_F(XmlFcp7RoundTripTest, ImportExportImportKeepsEveryClip)
{
    const QString sMedia = testenv::makeTempDir("multicam");
    QFile::copy(fixtures::mp4WithAac(fixtures::speechLikeWav(20.0, 1, 48000, 2)), sMedia + "/cam1.mp4");
    QFile::copy(fixtures::mp4WithAac(fixtures::speechLikeWav(12.0, 2, 48000, 2)), sMedia + "/cam2.mp4");
    QFile::copy(fixtures::speechLikeWav(15.0, 3, 48000, 2), sMedia + "/rec1.wav");

    const struct {
        const char* timebase;
        const char* ntsc;
    } rates[] = {{"24", "TRUE"}, {"25", "FALSE"}, {"30", "TRUE"}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.timebase);
        ASSERT_EQ(interchange.importFile(multicamAtRate(sMedia, r.timebase, r.ntsc)), 1);
        const QStringList original = describeClips(target.project.sequenceAt(0));
        ASSERT_EQ(original.size(), 5);
        const QString sFirst = exportSequence();
        EXPECT_EQ(readAll(exportSequence()), readAll(sFirst)); // exporting twice writes the same

        ASSERT_EQ(interchange.importFile(sFirst), 1);
        EXPECT_EQ(describeClips(target.project.sequenceAt(0)), original);
        // Every track has a named layout: the next generation is the same document.
        EXPECT_EQ(readAll(exportSequence()), readAll(sFirst));
    }
}

// A synchronized result as its export sequence presents it: copies of the imported
// clips (their source clipitems found through master), one track per kind, shifted
// starts, colour labels and links among the copies.
TEST_F(XmlFcp7RoundTripTest, ExportSequenceMatchesTheGoldenFile)
{
    ASSERT_EQ(interchange.importFile(xmltest::instantiate("multicam_premiere.xml", "/media/shoot", "in.xml")), 1);
    Sequence* pImported = target.project.sequenceAt(0);
    auto* pExport = new Sequence(&pImported->settings);
    pExport->origin = pImported;
    pExport->settings.name = QStringLiteral("Concert multicam - synced");
    target.project.addSequence(pExport);

    auto* pCameras = new VideoTrack();
    auto* pCameraSound = new AudioTrack();
    auto* pRecorders = new AudioTrack();
    pCameraSound->channelSystem.init(3, ChannelRouting::Renumber, 0);
    pRecorders->channelSystem.init(3, ChannelRouting::Renumber, 0);
    for (Track* pTrack : std::initializer_list<Track*>{pCameras, pCameraSound, pRecorders})
        pExport->addTrack(pTrack);
    const auto copy = [](const Clip* pSource, Track* pTarget, int32_t iStart, const char* label) {
        Clip* pCopy = new Clip(*pSource);
        pCopy->start = iStart;
        pCopy->setLabel(QString::fromLatin1(label));
        pTarget->insertClipShifted(pCopy, 0, InsertMode::Unchecked);
        return pCopy;
    };
    const auto imported = [&](uint32_t uKind, uint32_t uTrack) { return pImported->trackAt(uTrack, uKind)->clipAt(0); };
    for (uint32_t u = 0; u < 2; ++u) {
        const int32_t iStart = 1500 + 11000 * int32_t(u);
        Clip* pVideo = copy(imported(TrackKind::Video, u), pCameras, iStart, "Iris");
        pVideo->linkWith(copy(imported(TrackKind::Audio, u), pCameraSound, iStart, "Iris"));
    }
    copy(imported(TrackKind::Audio, 2), pRecorders, 0, "");

    const QByteArray written = readAll(exportSequence(1));
    const QByteArray golden = readAll(testenv::dataDir() + "/xml/export_golden.xml");
    if (written != golden) {
        const QString sActual = QDir::currentPath() + "/export_golden.actual.xml";
        QFile actual(sActual);
        actual.open(QIODevice::WriteOnly);
        actual.write(written);
        ADD_FAILURE() << "the written document differs from the golden file; it is kept in " << sActual.toStdString();
    }
    // What the model does not hold comes from the source document.
    EXPECT_TRUE(written.contains("<codectypecode>apcn</codectypecode>"));
    EXPECT_EQ(written.count("<effectid>brightness</effectid>"), 1); // one video copy

    EXPECT_EQ(written.count("<effectid>audiolevels</effectid>"), 2); // both channels of the recorder
}

namespace {

// Two clips of 20 s and 21 s at 25 fps, one after the other, each on a file element
// without an id.
QByteArray twoClipsOnUnnamedFiles()
{
    const auto clipItem = [](const char* id, int iStart, int iEnd, const char* path) {
        return QStringLiteral("<clipitem id=\"%1\"><duration>1500</duration><rate><timebase>25</timebase></rate>"
                              "<start>%2</start><end>%3</end><in>0</in><out>%4</out><file><pathurl>%5</pathurl>"
                              "<rate><timebase>25</timebase></rate><duration>1500</duration></file></clipitem>")
            .arg(QLatin1String(id))
            .arg(iStart)
            .arg(iEnd)
            .arg(iEnd - iStart)
            .arg(QLatin1String(path));
    };
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">"
                          "<sequence id=\"s\"><rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate><name>S</name>"
                          "<media><video><format><samplecharacteristics><rate><timebase>25</timebase></rate>"
                          "<width>1920</width><height>1080</height></samplecharacteristics></format><track>%1%2"
                          "</track></video></media></sequence></xmeml>\n")
        .arg(clipItem("c1", 0, 500, "file://localhost/m/a.mov"), clipItem("c2", 500, 1025, "file://localhost/m/b.mov"))
        .toUtf8();
}

// The media file of each clip of the first video track, in order.
QStringList mediaOfVideoClips(const Sequence* pSequence)
{
    QStringList paths;
    const Track* pTrack = pSequence->trackAt(0, TrackKind::Video);
    for (int32_t i = 0; i < pTrack->clipCount(); ++i)
        paths << pTrack->orderedClip(i)->mediaLink->file()->fileInfo().filePath();
    return paths;
}

} // namespace

// A file element without an id is a medium of its own, through import, export and import.
TEST_F(XmlFcp7RoundTripTest, FileElementsWithoutIdAreMediaOfTheirOwn)
{
    ASSERT_EQ(interchange.importFile(xmltest::writeFile(twoClipsOnUnnamedFiles(), "unnamed.xml")), 1);
    const QStringList media{"/m/a.mov", "/m/b.mov"};
    EXPECT_EQ(mediaOfVideoClips(target.project.sequenceAt(0)), media);

    const QString sPath = exportSequence();
    const QByteArray written = readAll(sPath);
    EXPECT_FALSE(written.contains("<file id=\"\"")) << written.constData();
    ASSERT_EQ(interchange.importFile(sPath), 1);
    EXPECT_EQ(mediaOfVideoClips(target.project.sequenceAt(0)), media);
}

// An export lasts as long as its clips: 41 s of content are 1025 frames at 25 fps.
TEST_F(XmlFcp7RoundTripTest, ExportLastsAsLongAsItsContent)
{
    ASSERT_EQ(interchange.importFile(xmltest::writeFile(twoClipsOnUnnamedFiles(), "short.xml")), 1);
    XmlDocument written;
    ASSERT_EQ(written.load(exportSequence()), 0);
    const XmlNode* pDuration = written.root->child("sequence")->child("duration");
    ASSERT_NE(pDuration, nullptr);
    EXPECT_EQ(pDuration->text, "1025");
}

// Documents whose every clip reads back from their export, on its medium, in a sequence that
// keeps its name and rate; no rate of 0 is written. A sequence without any rate is written
// at the rate its import assumed: its clips read back within a frame of that rate.
TEST_F(XmlFcp7RoundTripTest, ReimportKeepsEveryClip)
{
    const struct {
        const char* what;
        const char* document;
        const char* name = "S";   // of the sequence, as read back
        double rate = 25.0;       // of the imported sequence; 0 for none
        int clips = 1;
        QString rename = {};      // a name given to the sequence before the export
    } cases[] = {
        {"a sequence without a format: its clips are timed with its rate",
         "<xmeml version=\"4\"><sequence><rate><timebase>25</timebase></rate><name>S</name><media><video><track>"
         "<clipitem id=\"c1\"><duration>250</duration><rate><timebase>25</timebase></rate><start>0</start>"
         "<end>50</end><in>0</in><out>50</out><file id=\"f1\"><pathurl>file://localhost/m/a.mov</pathurl></file>"
         "</clipitem></track></video></media></sequence></xmeml>"},
        {"a sound-only sequence without a format, a clip without a rate of its own",
         "<xmeml version=\"4\"><sequence><rate><timebase>25</timebase></rate><name>S</name><media><audio><track>"
         "<clipitem id=\"c1\"><duration>250</duration><start>25</start><end>75</end><in>10</in><out>60</out>"
         "<file id=\"f1\"><pathurl>file://localhost/m/b.wav</pathurl></file><sourcetrack><mediatype>audio"
         "</mediatype><trackindex>1</trackindex></sourcetrack></clipitem></track></audio></media>"
         "</sequence></xmeml>"},
        // The file name decoded from the URL holds U+0010.
        {"a media name XML cannot hold",
         "<xmeml version=\"4\"><sequence><rate><timebase>25</timebase></rate><name>S</name><media><video><format>"
         "<samplecharacteristics><rate><timebase>25</timebase></rate></samplecharacteristics></format><track>"
         "<clipitem id=\"c1\"><duration>250</duration><start>0</start><end>50</end><in>0</in><out>50</out>"
         "<file id=\"f1\"><pathurl>file://localhost/m/c%10d.mov</pathurl></file></clipitem></track></video>"
         "</media></sequence></xmeml>"},
        // The reader takes a sequence's settings, its name among them, with a format only.
        {"an empty sequence without a rate",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n"
         "<xmeml version=\"5\"><sequence id=\"s1\"><name>Cut</name></sequence></xmeml>",
         "Sequence", 0.0, 0},
        {"a clip without a rate in a sequence without a rate",
         "<?xml version=\"1.0\"?><xmeml version=\"4\"><sequence><name>S</name><media><video><format>"
         "<samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></format></video>"
         "<audio><track><clipitem id=\"c1\"><duration>250</duration><start>50</start><end>100</end><in>25</in>"
         "<out>75</out><file id=\"f1\"><pathurl>file://localhost/m/a.wav</pathurl></file></clipitem></track>"
         "</audio></media></sequence></xmeml>",
         "S", 0.0, 1},
        // U+0010 is written as U+FFFD.
        {"a sequence name XML cannot hold",
         "<xmeml version=\"4\"><sequence><rate><timebase>25</timebase></rate><name>S</name><media><video><track>"
         "<clipitem id=\"c1\"><duration>250</duration><start>0</start><end>50</end><in>0</in><out>50</out>"
         "<file id=\"f1\"><pathurl>file://localhost/m/a.mov</pathurl></file></clipitem></track></video>"
         "</media></sequence></xmeml>",
         "S\xEF\xBF\xBDx", 25.0, 1, QStringLiteral("S\u0010x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(interchange.importFile(xmltest::writeFile(c.document, "in.xml")), 1);
        Sequence* pImported = target.project.sequenceAt(0);
        if (!c.rename.isEmpty())
            pImported->settings.name = c.rename;
        EXPECT_DOUBLE_EQ(pImported->settings.frameRate(), c.rate);
        const QStringList original = describeClips(pImported);
        const std::vector<ClipTimes> originalTimes = clipTimes(pImported);
        ASSERT_EQ(static_cast<int>(original.size()), c.clips);

        const QString sPath = exportSequence();
        EXPECT_FALSE(readAll(sPath).contains("<timebase>0</timebase>")) << readAll(sPath).constData();
        ASSERT_EQ(interchange.importFile(sPath), 1);
        const Sequence* pReimported = target.project.sequenceAt(0);
        EXPECT_EQ(pReimported->settings.name, QString::fromUtf8(c.name));
        if (c.rate > 0.0) {
            EXPECT_EQ(describeClips(pReimported), original);
            continue;
        }
        const std::vector<ClipTimes> times = clipTimes(pReimported);
        ASSERT_EQ(times.size(), originalTimes.size()) << readAll(sPath).constData();
        const int32_t iFrameMs = static_cast<int32_t>(1000.0 / kFallbackFrameRate);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(times[i].media, originalTimes[i].media);
            EXPECT_NEAR(times[i].start, originalTimes[i].start, iFrameMs);
            EXPECT_NEAR(times[i].length, originalTimes[i].length, iFrameMs);
            EXPECT_NEAR(times[i].in, originalTimes[i].in, iFrameMs);
        }
    }
}
