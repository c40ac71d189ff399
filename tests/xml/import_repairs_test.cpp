/*
 * Exercises the repairs that follow an import, plus path fixing and export, on projects assembled
 * by hand instead of parsed. A fixture owns an import target, an XmlInterchange over that target's
 * media manager, and a RecordingPrompts object that stands in for the user; helpers add sequences,
 * tracks, media links and clips to the target's project. Prompts reach the interchange only
 * through setImportPrompts, so tests that never set them see the behavior without prompts.
 */
#include "xml/import_prompts.h"
#include "xml/xml_interchange.h"

#include "common/test_environment.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/video_format.h"
#include "xml_test_support.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Records what the repairs ask of the user.
class RecordingPrompts : public ImportPrompts {
public:
    // Every warning text is kept in the order it arrives.
    void warning(const QString& sText) override { warnings << sText; }
    // Records the folder and the clips it is given, sets 7 invalid paths and returns 1, so a test
    // can tell that the interchange passes on the prompt's count and result.
    int runPathFixer(const QString& sXmlFolder, const std::vector<Clip*>& clips, int& iInvalidCount) override
    {
        folder = sXmlFolder;
        handed = clips;
        iInvalidCount = 7;
        return 1;
    }

    QStringList warnings;
    QString folder;
    std::vector<Clip*> handed;
};

class ImportRepairsTest : public ::testing::Test {
protected:
    ImportRepairsTest() { interchange.setProject(&target.project); }

    Sequence* addSequence()
    {
        auto* pSequence = new Sequence();
        target.project.addSequence(pSequence);
        return pSequence;
    }

    template <class TrackT> TrackT* addTrack(Sequence* pSequence)
    {
        auto* pTrack = new TrackT();
        pSequence->addTrack(pTrack);
        return pTrack;
    }

    MediaLink* addLink(const QString& sId, const QString& sPath)
    {
        // The path is registered with the manager and wrapped in a new link of the project; the id
        // is assigned afterwards.
        MediaLink* pLink = target.project.addMediaLink(target.manager.addFile(sPath));
        pLink->id = sId;
        return pLink;
    }

    Clip* addClip(Track* pTrack, MediaLink* pLink, int32_t iStart)
    {
        // The clip type follows the track kind: audio tracks get audio clips, and every other kind
        // gets video clips.
        Clip* pClip = Clip::create(pTrack->kind == TrackKind::Audio ? ClipType::Audio : ClipType::Video);
        pClip->mediaLink = pLink;
        pClip->start = iStart;
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        return pClip;
    }

    xmltest::ImportTarget target;
    // Declared after target, so the manager it points at already exists when the interchange is
    // built.
    XmlInterchange interchange{&target.manager, nullptr};
    RecordingPrompts prompts;
};

} // namespace

TEST_F(ImportRepairsTest, SplitUseKeepsADoubleSystemPartnerOnItsOwnFile)
{
    Sequence* pSequence = addSequence();
    auto* pVideo = addTrack<VideoTrack>(pSequence);
    auto* pAudio = addTrack<AudioTrack>(pSequence);
    MediaLink* pCamera = addLink("cam", "media/cam.mov"); // relative: every use is separate
    MediaLink* pRecorder = addLink("rec", "media/rec.wav");
    Clip* pFirst = addClip(pVideo, pCamera, 0);
    Clip* pSecond = addClip(pVideo, pCamera, 5000);
    Clip* pSecondSound = addClip(pAudio, pCamera, 5000); // the camera's own sound
    Clip* pRecorderSound = addClip(pAudio, pRecorder, 10000);
    // pSecond is linked both to its own sound and to the recorder's sound.
    pSecond->linkWith(pSecondSound);
    pSecond->linkWith(pRecorderSound);

    // pSecond and its camera sound must move together onto one new link that shares the camera's
    // file, while pFirst keeps the original link and the recorder sound, though linked to pSecond,
    // keeps its own.
    interchange.repairImportedProject();
    EXPECT_EQ(pFirst->mediaLink, pCamera);
    ASSERT_NE(pSecond->mediaLink, pCamera);
    EXPECT_EQ(pSecond->mediaLink->id, "cam_d2");
    EXPECT_EQ(pSecond->mediaLink->file(), pCamera->file());
    EXPECT_EQ(pSecondSound->mediaLink, pSecond->mediaLink);
    EXPECT_EQ(pRecorderSound->mediaLink, pRecorder);
}

TEST_F(ImportRepairsTest, BluRayNoticeOnceForFilesDirectlyInStream)
{
    // Each case lists the files added to the manager and how many notices one repair must raise.
    const struct {
        const char* what;
        QStringList paths;
        int notices;
    } cases[] = {
        {"two stream files", {"/disc/BDMV/STREAM/00001.MTS", "/disc/BDMV/STREAM/00002.MTS"}, 1},
        {"one folder deeper", {"/disc/BDMV/STREAM/copy/00001.MTS"}, 0},
        {"case matters", {"/disc/bdmv/stream/00001.MTS"}, 0},
        {"elsewhere", {"/media/00001.MTS"}, 0},
    };
    interchange.setImportPrompts(&prompts);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager and the warnings are cleared per case, so files from earlier cases cannot
        // trigger or add to a notice.
        target.manager.clear();
        prompts.warnings.clear();
        for (const QString& sPath : c.paths)
            target.manager.addFile(sPath);
        interchange.repairImportedProject(); // a project without sequences gets the notice check only
        // Two matching files still give a single notice; a file one folder deeper, a lower-case
        // path or a file elsewhere gives none.
        EXPECT_EQ(prompts.warnings.size(), c.notices);
        if (c.notices > 0)
            EXPECT_EQ(prompts.warnings.front(), questionTextXml(QuestionCode::BdmvStreamMedia));
    }

    // Without prompts the notice goes to the run log, as a message box would log it.
    interchange.setImportPrompts(nullptr);
    target.manager.addFile("/disc/BDMV/STREAM/00001.MTS");
    // The log is captured only from here on, so notices from the cases above are not included.
    xmltest::LogCapture log;
    interchange.repairImportedProject();
    EXPECT_EQ(log.lines(), QStringList{"WARNING msgbox: " + questionTextXml(QuestionCode::BdmvStreamMedia)});
    EXPECT_TRUE(questionTextXml(QuestionCode::BdmvStreamMedia).contains("/BDMV/STREAM"));
    // An unknown question code yields empty text.
    EXPECT_TRUE(questionTextXml(9999).isEmpty());
}

TEST_F(ImportRepairsTest, MissingMediaGoToThePathFixerInTimelineOrder)
{
    // An existing, empty file, created just by opening it for writing.
    const QString sPresent = testenv::makeTempDir("present") + "/here.mov";
    QFile(sPresent).open(QIODevice::WriteOnly);
    Sequence* pFirst = addSequence();
    auto* pVideo = addTrack<VideoTrack>(pFirst);
    auto* pAudio = addTrack<AudioTrack>(pFirst);
    MediaLink* pGone = addLink("gone", "/nowhere/gone.mov");
    MediaLink* pAlsoGone = addLink("also", "/nowhere/also.wav");
    // Added out of time order, so that neither insertion nor address order is time order.
    Clip* pLate = addClip(pVideo, pGone, 9000);
    Clip* pEarly = addClip(pVideo, pGone, 1000);
    addClip(pVideo, addLink("here", sPresent), 5000);
    Clip* pSound = addClip(pAudio, pAlsoGone, 0);
    Sequence* pSecond = addSequence();
    Clip* pOther = addClip(addTrack<VideoTrack>(pSecond), pAlsoGone, 0);

    // Without prompts: nothing fixed, and every missing file counted once.
    int iInvalid = -1;
    // With the all-ones index every sequence is scanned; gone.mov and also.wav count once each,
    // although gone.mov is used twice and also.wav in both sequences, giving 2, and the result
    // without prompts is 0.
    EXPECT_EQ(interchange.fixMissingMediaPaths("/xml", iInvalid, 0xFFFFFFFFu), 0);
    EXPECT_EQ(iInvalid, 2);

    interchange.setImportPrompts(&prompts);
    // With prompts set, both the result of 1 and the count of 7 come from RecordingPrompts.
    EXPECT_EQ(interchange.fixMissingMediaPaths("/xml", iInvalid, 0xFFFFFFFFu), 1);
    EXPECT_EQ(iInvalid, 7);
    EXPECT_EQ(prompts.folder, "/xml");
    // Clips are handed over track by track, by start within a track, then the next sequence; the
    // clip of the present file is left out.
    EXPECT_EQ(prompts.handed, (std::vector<Clip*>{pEarly, pLate, pSound, pOther}));

    // Index 1 limits the scan to the second sequence, whose only missing clip is pOther.
    EXPECT_EQ(interchange.fixMissingMediaPaths("/xml", iInvalid, 1), 1);
    EXPECT_EQ(prompts.handed, std::vector<Clip*>{pOther});

    // Nothing missing, or a sequence that is not there: nothing to fix.
    prompts.handed.clear();
    iInvalid = -1;
    // Index 2 names no sequence; the call still returns 1 and counts 0 invalid paths.
    EXPECT_EQ(interchange.fixMissingMediaPaths("/xml", iInvalid, 2), 1);
    EXPECT_EQ(iInvalid, 0);
    // Once both files point at the existing path, nothing is missing and no clip is handed over.
    pGone->file()->setFilePath(sPresent);
    pAlsoGone->file()->setFilePath(sPresent);
    iInvalid = -1;
    EXPECT_EQ(interchange.fixMissingMediaPaths("/xml", iInvalid, 0xFFFFFFFFu), 1);
    EXPECT_EQ(iInvalid, 0);
    EXPECT_TRUE(prompts.handed.empty());
}

TEST_F(ImportRepairsTest, ExportOfASequenceThatIsNotThere)
{
    VideoFormat format;
    format.frameRate = 25.0;
    // One sequence with a 25 fps format, so 0 is the only valid index.
    addSequence()->settings.videoFormat = internVideoFormat(format);
    const QString sPath = testenv::makeTempDir("export") + "/out.xml";
    // Both the all-ones index and 1 are out of range; neither call creates the output file.
    EXPECT_EQ(interchange.exportSequence(0xFFFFFFFFu, XmlFormat::Fcp7, sPath), ErrorCode::GeneralError);
    EXPECT_EQ(interchange.exportSequence(1, XmlFormat::Fcp7, sPath), ErrorCode::GeneralError);
    EXPECT_FALSE(QFile::exists(sPath));
    EXPECT_EQ(interchange.exportSequence(0, XmlFormat::Fcp7, sPath), ErrorCode::Success);
    EXPECT_TRUE(QFile::exists(sPath));
}
