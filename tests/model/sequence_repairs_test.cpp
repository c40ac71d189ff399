/*
 * Drives the Sequence repairs that run after an import. These merge pairs of mono audio tracks cut
 * from one file into a single track, link clips that cover the same piece of one file on different
 * tracks, and split linked clips that all claim one layout into consecutive mono channels. A
 * fixture builds sequences clip by clip on shared media links. The last test runs the combined
 * repairAfterImport and captures its debug log lines.
 */
#include "model/logging.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/sequence.h"

#include "track_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A sequence with media links on shared files, built clip by clip.
struct RepairFixture : ::testing::Test {
    // The sequence is reference counted and released in the fixture destructor. That body runs
    // before the vectors are destroyed, so the links and files stay alive while the sequence is
    // torn down. The files vector is declared before the links vector, so it is destroyed after
    // the links built on it.
    Sequence* pSequence = new Sequence();
    std::vector<std::unique_ptr<MediaFile>> files;
    std::vector<std::unique_ptr<MediaLink>> links;

    ~RepairFixture() override { pSequence->release(); }

    // Each call makes a new file and a new link even for a path used before. Clips match only when
    // they share the returned link.
    MediaLink* linkTo(const QString& sPath)
    {
        files.push_back(std::make_unique<MediaFile>(sPath));
        links.push_back(std::make_unique<MediaLink>(files.back().get()));
        return links.back().get();
    }

    template <class TrackT> TrackT* addTrack()
    {
        auto* pTrack = new TrackT();
        pSequence->addTrack(pTrack);
        return pTrack;
    }

    static Clip* place(Track* pTrack, int32_t iType, MediaLink* pLink, int32_t iStart, int32_t iDuration,
                       int32_t iInOffset = 0)
    {
        // In offset, start and duration are in sequence units. Two clips match only when all three
        // agree, as the tests below vary one at a time.
        Clip* pClip = Clip::create(iType);
        pClip->mediaLink = pLink;
        pTrack->insertClip(pClip, iStart, iDuration, iInOffset, InsertMode::Unchecked, -1);
        return pClip;
    }

    static void setMono(Clip* pClip, int iChannel)
    {
        // The clip is reset to a one-channel mono layout first, so channelList has exactly one
        // slot for the channel number.
        pClip->channelSystem.init(kMonoLayoutId, ChannelRouting::Renumber, 1);
        pClip->channelSystem.channelList[0] = iChannel;
    }
};

TEST_F(RepairFixture, MonoTrackPairOfOneStereoFileBecomesOneStereoTrack)
{
    MediaLink* pLink = linkTo(QStringLiteral("/media/stereo.wav"));
    auto* pLeft = addTrack<AudioTrack>();
    auto* pRight = addTrack<AudioTrack>();
    Clip* pL1 = place(pLeft, ClipType::Audio, pLink, 0, 1000);
    Clip* pL2 = place(pLeft, ClipType::Audio, pLink, 2000, 500, 3000);
    setMono(pL1, 0);
    setMono(pL2, 0);
    // The right track mirrors the left clip for clip, but uses channel 1 of the same file.
    setMono(place(pRight, ClipType::Audio, pLink, 0, 1000), 1);
    setMono(place(pRight, ClipType::Audio, pLink, 2000, 500, 3000), 1);

    pSequence->fixBrokenNativeMonoAudioTracks();

    // The left track survives and the right one is removed. The kept track and both of its clips
    // take layout 3, and their channel lists become {0, 1}.
    ASSERT_EQ(pSequence->trackCountOfKind(TrackKind::Audio), 1u);
    EXPECT_EQ(pSequence->trackCount(), 1u);
    EXPECT_EQ(pLeft->channelSystem.layoutId, 3);
    for (Clip* pClip : {pL1, pL2}) {
        EXPECT_EQ(pClip->channelSystem.layoutId, 3);
        EXPECT_EQ(pClip->channelSystem.channelList, (QVector<int>{0, 1}));
    }
}

TEST_F(RepairFixture, MonoTracksThatDifferInOneStartStayApart)
{
    MediaLink* pLink = linkTo(QStringLiteral("/media/stereo.wav"));
    auto* pLeft = addTrack<AudioTrack>();
    auto* pRight = addTrack<AudioTrack>();
    setMono(place(pLeft, ClipType::Audio, pLink, 0, 1000), 0);
    setMono(place(pLeft, ClipType::Audio, pLink, 2000, 500), 0);
    setMono(place(pRight, ClipType::Audio, pLink, 0, 1000), 1);
    // A start of 2040 instead of 2000 on a single clip keeps the whole pair apart.
    setMono(place(pRight, ClipType::Audio, pLink, 2040, 500), 1);
    // Clips without media never match either.
    auto* pOther = addTrack<AudioTrack>();
    auto* pOther2 = addTrack<AudioTrack>();
    setMono(place(pOther, ClipType::Audio, nullptr, 0, 1000), 0);
    setMono(place(pOther2, ClipType::Audio, nullptr, 0, 1000), 1);

    pSequence->fixBrokenNativeMonoAudioTracks();
    EXPECT_EQ(pSequence->trackCountOfKind(TrackKind::Audio), 4u);
}

TEST_F(RepairFixture, SamePieceOnTwoTracksGetsLinkedOnce)
{
    // Static, because the sequence keeps only the pointer and must be able to read it until the
    // fixture releases the sequence.
    static const VideoFormat format{1920, 1080, 25.0, 1, 1.0f};
    pSequence->settings.videoFormat = &format;
    MediaLink* pLink = linkTo(QStringLiteral("/media/cam.mov"));
    MediaLink* pOtherLink = linkTo(QStringLiteral("/media/other.mov"));
    auto* pVideo = addTrack<VideoTrack>();
    auto* pAudio = addTrack<AudioTrack>();
    Clip* pV = place(pVideo, ClipType::Video, pLink, 1000, 2000, 500);
    Clip* pA = place(pAudio, ClipType::Audio, pLink, 1000, 2000, 500);
    Clip* pLater = place(pAudio, ClipType::Audio, pLink, 5000, 2000, 500);
    // pLater shares the file but not the start, and pElsewhere shares the timing but not the file,
    // so neither gets linked.
    Clip* pElsewhere = place(pVideo, ClipType::Video, pOtherLink, 5000, 2000, 500);

    pSequence->fixBrokenNativeLinks();
    EXPECT_EQ(pV->linkedClips, (std::vector<Clip*>{pA}));
    EXPECT_TRUE(pLater->linkedClips.empty());
    EXPECT_TRUE(pElsewhere->linkedClips.empty());
    // A second run must not add the same link again. The counts of exactly one on both sides show
    // links are added without duplicates.
    pSequence->fixBrokenNativeLinks();
    EXPECT_EQ(pV->linkedClips.size(), 1u);
    EXPECT_EQ(pA->linkedClips.size(), 1u);
}

TEST_F(RepairFixture, LinksWithoutAnyVideoFormat)
{
    // No video format anywhere: frames are counted at a fallback rate.
    MediaLink* pLink = linkTo(QStringLiteral("/media/rec.wav"));
    auto* pFirst = addTrack<AudioTrack>();
    auto* pSecond = addTrack<AudioTrack>();
    // A start of 1001 is not a multiple of the fallback frame length, so the test also checks that
    // matching still works when no video format is set.
    Clip* pA = place(pFirst, ClipType::Audio, pLink, 1001, 2000);
    Clip* pB = place(pSecond, ClipType::Audio, pLink, 1001, 2000);
    pSequence->fixBrokenNativeLinks();
    EXPECT_TRUE(pA->isLinkedTo(pB));
    EXPECT_TRUE(pB->isLinkedTo(pA));
}

TEST_F(RepairFixture, LinkedClipsClaimingOneLayoutBecomeConsecutiveMonoChannels)
{
    MediaLink* pLink = linkTo(QStringLiteral("/media/stereo.wav"));
    auto* pFirst = addTrack<AudioTrack>();
    auto* pSecond = addTrack<AudioTrack>();
    Clip* pA = place(pFirst, ClipType::Audio, pLink, 0, 1000);
    Clip* pB = place(pSecond, ClipType::Audio, pLink, 0, 1000);
    // Both linked clips claim layout 3 with two channels. After the repair each becomes layout 4
    // with a single channel, numbered 0 and 1 in link order, and pA is marked with 1.
    pA->channelSystem.init(3, ChannelRouting::Renumber, 2);
    pB->channelSystem.init(3, ChannelRouting::Renumber, 2);
    pA->linkWith(pB);
    // An unlinked stereo clip is left alone.
    Clip* pAlone = place(pFirst, ClipType::Audio, pLink, 3000, 1000);
    pAlone->channelSystem.init(3, ChannelRouting::Renumber, 2);

    pSequence->fixChannelSystems();
    EXPECT_EQ(pA->channelSystem.layoutId, 4);
    EXPECT_EQ(pA->channelSystem.channelList, (QVector<int>{0}));
    EXPECT_EQ(pB->channelSystem.layoutId, 4);
    EXPECT_EQ(pB->channelSystem.channelList, (QVector<int>{1}));
    EXPECT_EQ(pAlone->channelSystem.layoutId, 3);
    EXPECT_EQ(pA->mark, 1);
    // The first track took its widest clip again.
    EXPECT_EQ(pFirst->channelSystem.layoutId, 3);
}

TEST_F(RepairFixture, RepairDriverRunsAllRepairsAndLogsThem)
{
    const bool bWasOn = lcSynch().isDebugEnabled();
    // lcSynch() returns a const reference, so a cast is needed to switch debug output on. The
    // previous state is saved and restored so other tests see logging as it was.
    auto& category = const_cast<QLoggingCategory&>(lcSynch());
    category.setEnabled(QtDebugMsg, true);
    // The handler must be a captureless lambda to convert to a QtMessageHandler, so the lines are
    // collected in a static list. That list is cleared first because it outlives each run.
    static QStringList s_lines;
    s_lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& sText) { s_lines << sText; });

    MediaLink* pLink = linkTo(QStringLiteral("/media/cam.mov"));
    auto* pVideo = addTrack<VideoTrack>();
    auto* pLeft = addTrack<AudioTrack>();
    auto* pRight = addTrack<AudioTrack>();
    place(pVideo, ClipType::Video, pLink, 0, 1000);
    setMono(place(pLeft, ClipType::Audio, pLink, 0, 1000), 0);
    setMono(place(pRight, ClipType::Audio, pLink, 0, 1000), 1);
    pSequence->repairAfterImport();

    // The previous handler and the category state are restored right after the repair, before any
    // expectation can return early.
    qInstallMessageHandler(previous);
    category.setEnabled(QtDebugMsg, bWasOn);
    EXPECT_EQ(pSequence->trackCountOfKind(TrackKind::Audio), 1u);
    // The expected log lines name tracks by index and files by display name, so the name is taken
    // from the file itself.
    const QString sName = files.front()->displayName();
    EXPECT_TRUE(s_lines.contains(QStringLiteral("Fixed broken native mono audiotracks 0 and 1")))
        << s_lines.join('\n').toStdString();
    EXPECT_TRUE(s_lines.contains(
        QStringLiteral("Fixed broken native link for clip 0 (file %1) on track 0 with clip 0 (file %1) on track 1")
            .arg(sName)));
}

} // namespace
