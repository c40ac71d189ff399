/*
 * Checks how exportToSequence copies a synchronization result into a target sequence. The fixture
 * imports one camera recording as a video clip with two linked audio clips, adds three recorder
 * files, and builds a result over them. Each test then exports with some ExportOptions and reads
 * the target back. dumpTarget turns the whole target into text, so one comparison covers tracks,
 * times, labels and link counts. The fixture owns both sequences, and the builder owns the result
 * sequence, which points at both.
 */
#include "common/message_capture.h"
#include "engine/synchro_sequence.h"
#include "model/sequence.h"
#include "model/settings/export_options.h"
#include "model/video_format.h"
#include "result_model_builder.h"

#include <gtest/gtest.h>

using namespace testmodel;

namespace {

// A result of three id groups over an imported sequence:
// - CAM1 (id 0): one synchronized camera clip, taken from the first of two
//   audio clips linked to a video clip, at a negative start and in-offset;
// - REC1 (id 1, with overflow tracks REC1.1 and REC1.2): unsynchronized
//   recorder clips, one of them shorter than a frame of 23.976 fps media.
class SequenceExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pSource = new Sequence();
        m_pSource->settings.name = QStringLiteral("Event");
        m_pTarget = new Sequence();
        m_pTarget->origin = nullptr; // the export sets it
        auto* pVideoTrack = new VideoTrack();
        auto* pAudioTrack = new AudioTrack();
        m_pSource->addTrack(pVideoTrack);
        m_pSource->addTrack(pAudioTrack);

        // Group 0 is one camera track with a clip at 0 lasting 5000. Group 1 is three recorder
        // tracks, which become REC1, REC1.1 and REC1.2 in the target. Their clips start at 1000,
        // 2000 and 3000, and the middle one lasts only 10.
        SynchroSequence* pSeq = m_builder.build({{0, SourceType::Camera, {{0, 5000}}},
                                                 {1, SourceType::Recorder, {{1000, 4000}}},
                                                 {1, SourceType::Recorder, {{2000, 10}}},
                                                 {1, SourceType::Recorder, {{3000, 2000}}}});
        // The export reads clips from sourceSequence and writes into exportSequence, so both must
        // be set before any test exports.
        pSeq->sourceSequence = m_pSource;
        pSeq->exportSequence = m_pTarget;

        Clip* pVideo = sourceClip(pVideoTrack, ClipType::Video, QStringLiteral("cam.mov"));
        Clip* pAudio1 = sourceClip(pAudioTrack, ClipType::Audio, QStringLiteral("cam.mov"));
        Clip* pAudio2 = sourceClip(pAudioTrack, ClipType::Audio, QStringLiteral("cam.mov"));
        // All three pairs are linked, so the clips form one group in which every clip is linked to
        // the other two; this is where "links 2" in the expected dump comes from.
        pAudio1->linkWith(pVideo);
        pAudio1->linkWith(pAudio2);
        pVideo->linkWith(pAudio2);
        pAudio1->label = QStringLiteral("Imported");
        // Only the camera clip is marked synchronized, and it refers to the first audio clip. The
        // recorder clips stay unsynchronized, so the label options apply to the two kinds
        // differently.
        SynchroClip* pCam = m_builder.clip(0, 0);
        pCam->sourceClip = pAudio1->addRef();
        pCam->changeState(ClipState::Synced);
        // The negative start and in-offset check that the export clamps times to 0.
        pCam->start = -300;
        pCam->inOffset = -20;

        VideoFormat format;
        format.frameRate = 23.976;
        // Tracks 1 to 3 of the result are the recorder tracks. Each gets its own WAV file whose
        // link carries a 23.976 fps format, and that frame rate is what stretches the 10-long clip
        // to one frame.
        for (uint32_t uTrack = 1; uTrack < 4; ++uTrack) {
            const QString sFile = QStringLiteral("rec%1.wav").arg(uTrack);
            m_builder.linkFor(sFile)->info.videoFormat = internVideoFormat(format);
            SynchroClip* pRec = m_builder.clip(uTrack, 0);
            pRec->sourceClip = sourceClip(pAudioTrack, ClipType::Audio, sFile)->addRef();
            pRec->sourceClip->label = QStringLiteral("Imported");
        }
    }

    // The result sequence points at both sequences, so it is destroyed before they are released.
    void TearDown() override
    {
        m_builder.destroySequence();
        m_pTarget->release();
        m_pSource->release();
    }

    // Each new clip goes in at position 0 of its track, and its media link is shared by file name
    // through the builder.
    Clip* sourceClip(Track* pTrack, int32_t iType, const QString& sFile)
    {
        Clip* pClip = Clip::create(iType);
        pClip->mediaLink = m_builder.linkFor(sFile);
        pTrack->insertClipShifted(pClip, 0, InsertMode::Unchecked);
        return pClip;
    }

    // Every track with its kind and name, every clip with its times, label
    // and link count, in track order.
    std::string dumpTarget() const
    {
        QStringList lines;
        for (const Track* pTrack : m_pTarget->allTracks) {
            lines << QStringLiteral("%1 %2").arg(pTrack->kind).arg(pTrack->name);
            for (int32_t iPos = 0; iPos < pTrack->clipCount(); ++iPos) {
                const Clip* pClip = pTrack->orderedClip(iPos);
                lines << QStringLiteral("  %1 %2+%3 in %4 full %5 [%6] links %7")
                             .arg(pClip->type)
                             .arg(pClip->start)
                             .arg(pClip->duration)
                             .arg(pClip->inOffset)
                             .arg(pClip->fullDuration)
                             .arg(pClip->label)
                             .arg(pClip->linkedClips.size());
            }
        }
        // One line per track reads "kind name". One indented line per clip reads "type
        // start+duration in inOffset full fullDuration [label] links count".
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    ResultModelBuilder m_builder;
    Sequence* m_pSource = nullptr;
    Sequence* m_pTarget = nullptr;
};

// With default options, the synchronized camera clip keeps its label and is copied as a link group
// of three. The recorder clips get a colour label and no links.
TEST_F(SequenceExportTest, DefaultsGiveTracksTimesLabelsAndLinks)
{
    ExportOptions options;
    options.sequenceName = QStringLiteral("Event");
    m_builder.sequence()->exportToSequence(options);

    // Synchronized copies keep their imported labels; its copy and the copies
    // of both linked clips are linked with each other. Negative times become
    // 0; the clip shorter than a frame is one frame (1000 / 23.976) long.
    const std::string expected = QStringList{
        QStringLiteral("2 CAM1"),
        QStringLiteral("  2 0+5000 in 0 full 2147483647 [Imported] links 2"),
        QStringLiteral("1 CAM1"),
        QStringLiteral("  1 0+5000 in 0 full 2147483647 [] links 2"),
        QStringLiteral("2 CAM1"),
        QStringLiteral("  2 0+5000 in 0 full 2147483647 [] links 2"),
        QStringLiteral("2 REC1"),
        QStringLiteral("  2 1000+4000 in 0 full 2147483647 [Rose] links 0"),
        QStringLiteral("2 REC1.1"),
        QStringLiteral("  2 2000+41 in 0 full 2147483647 [Rose] links 0"),
        QStringLiteral("2 REC1.2"),
        QStringLiteral("  2 3000+2000 in 0 full 2147483647 [Rose] links 0"),
    }.join(QLatin1Char('\n')).toStdString();
    // The 10-long clip comes out 41 long: 1000 / 23.976 is about 41.71, and the export keeps the
    // whole part.
    EXPECT_EQ(dumpTarget(), expected);
    EXPECT_EQ(m_pTarget->settings.name, QStringLiteral("Event - synced"));
    EXPECT_EQ(m_pTarget->origin, m_pSource);
    EXPECT_TRUE(m_builder.sequence()->exported);

    // The three copies of the camera recording form one link group.
    const Clip* pOwn = m_pTarget->trackAtGlobal(0)->orderedClip(0);
    // Tracks 1 and 2 hold the copies of the video clip and the second audio clip. Track 0 holds
    // the copy of the clip the camera result refers to.
    for (uint32_t uTrack = 1; uTrack < 3; ++uTrack)
        EXPECT_TRUE(pOwn->isLinkedTo(m_pTarget->trackAtGlobal(uTrack)->orderedClip(0)));
    EXPECT_TRUE(m_pTarget->trackAtGlobal(1)->orderedClip(0)->isLinkedTo(m_pTarget->trackAtGlobal(2)->orderedClip(0)));
    // The copy's master is the clip the result referenced, not one of the other linked clips.
    EXPECT_EQ(pOwn->master, m_builder.clip(0, 0)->sourceClip);

    // A second export rebuilds the same target.
    m_builder.sequence()->exportToSequence(options);
    // Exporting again into the same target must replace its contents. Appending would double every
    // track in the dump.
    EXPECT_EQ(dumpTarget(), expected);
}

TEST_F(SequenceExportTest, TargetNameFromNameAndSuffix)
{
    struct Case {
        const char* name;
        const char* suffix;
        const char* expected;
    };
    // The name and suffix join with " - " only when both are non-empty; an empty part drops the
    // separator.
    for (const Case& c : {Case{"N", "synced", "N - synced"}, Case{"N", "", "N"}, Case{"", "synced", "synced"}}) {
        ExportOptions options;
        options.sequenceName = QString::fromLatin1(c.name);
        options.seqNameSuffix = QString::fromLatin1(c.suffix);
        // All three cases export into the same target in turn, so each export must overwrite the
        // name set by the one before.
        m_builder.sequence()->exportToSequence(options);
        EXPECT_EQ(m_pTarget->settings.name, QString::fromLatin1(c.expected)) << c.name << "/" << c.suffix;
    }
}

TEST_F(SequenceExportTest, LabelOptions)
{
    ExportOptions options;
    options.labelSynced = true;
    options.labelUnsynced = false;
    m_builder.sequence()->exportToSequence(options);
    // Global track 1 holds a synchronized copy whose label was empty under the defaults. With
    // labelSynced on, it receives the synced colour.
    EXPECT_EQ(m_pTarget->trackAtGlobal(1)->orderedClip(0)->label, QStringLiteral("Teal"));
    // With labelUnsynced off, the recorder copy keeps the label imported with its source clip
    // instead of the colour label.
    EXPECT_EQ(m_pTarget->trackAtGlobal(3)->orderedClip(0)->label, QStringLiteral("Imported"));
}

TEST_F(SequenceExportTest, UnknownColourKeepsLabelWithOneWarning)
{
    ExportOptions options;
    // 99 is not a known colour code. Every unsynchronized clip must then keep its imported label,
    // and the export must still finish.
    options.colorLabelUnsynced = 99;
    testenv::MessageCapture capture;
    m_builder.sequence()->exportToSequence(options);
    for (uint32_t uTrack = 3; uTrack < 6; ++uTrack)
        EXPECT_EQ(m_pTarget->trackAtGlobal(uTrack)->orderedClip(0)->label, QStringLiteral("Imported"));
    // The three recorder clips share one unknown colour, yet exactly one warning is expected, not
    // one per clip.
    EXPECT_EQ(capture.matching(QStringLiteral("unknown colour label")).size(), 1);
    EXPECT_TRUE(m_builder.sequence()->exported);
}

} // namespace
