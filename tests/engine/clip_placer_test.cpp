/*
 * Tests how ClipPlacer sets the clips' starts on a track from file modification times, file-name
 * counters and the order setting. Each test builds a fixture and adds files whose times are
 * baseTime plus an offset. It puts clips on those files at arbitrary starts, runs place, then
 * checks starts, overflow tracks, placed groups and clip flags. Expected starts follow from the
 * offset differences at 25 fps, where one frame is 40 ms. One test captures the placer's log
 * through a temporary message handler.
 */
#include "clip_placer_fixture.h"

#include "common/media_fixtures.h"
#include "engine/clip_placer.h"
#include "model/media_file.h"
#include "model/settings/placing_settings.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using placertest::baseTime;
using placertest::PlacerFixture;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Used to check that a start falls on a frame boundary and that a gap is within one frame.
constexpr int32_t kFrameMs = 40; // 25 fps

// A two-second movie with sound, copied under each name the tests give it.
QString movieSource()
{
    return fixtures::movWithPcm(fixtures::sineWav(440.0, 2.0));
}

// Filled only while collectMessage is the installed handler, and cleared before each placement
// that reads it.
QStringList g_messages;

// Keeps every message whatever its type, so debug output and warnings both land in g_messages.
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& sText)
{
    g_messages << sText;
}

// Places the sequence of the fixture with the given order setting.
void place(PlacerFixture& fixture, PlacingOrder eOrder)
{
    // Only the order is set; every other placing setting keeps its default.
    PlacingSettings settings;
    settings.order = eOrder;
    ClipPlacer placer(&settings, &fixture.manager());
    placer.placeClips(fixture.sequence());
}

} // namespace

// The files are three days apart, which is more than the largest allowed pause. The later clip
// therefore follows the first one after about kMaxGapMs, even though the track lists it first.
TEST(ClipPlacerTest, DaysApartBecomeTwelveHoursToTheFrame)
{
    PlacerFixture fixture;
    const QString sMovie = movieSource();
    SynchroSequence* pSequence = fixture.newSequence(25.0);
    SynchroTrack* pTrack = fixture.addTrack(0);
    SynchroClip* pLater = fixture.addClip(pTrack, fixture.addFile("zulu.mov", baseTime(3 * kDayMs), sMovie), 0, 2010);
    SynchroClip* pFirst = fixture.addClip(pTrack, fixture.addFile("alpha.mov", baseTime(), sMovie), 5000, 2010);
    uint uReportedLength = 0;
    // Keeps the last length the sequence reports to the UI, which must equal the end of the last
    // clip.
    QObject::connect(pSequence, &SynchroSequence::updateUiContent, [&uReportedLength](uint u) { uReportedLength = u; });

    place(fixture, PlacingOrder::Automatic);

    EXPECT_EQ(pFirst->start, 0);
    EXPECT_EQ(pLater->start % kFrameMs, 0);
    // The gap is only within a frame because the start is snapped to 40 ms while the first clip
    // ends at 2010 ms, which is 50.25 frames.
    EXPECT_LT(std::abs(pLater->start - pFirst->end() - ClipPlacer::kMaxGapMs), kFrameMs);
    EXPECT_TRUE(isFlagSet(pFirst, ClipState::PlacedByTime));
    EXPECT_TRUE(isFlagSet(pLater, ClipState::PlacedByTime));
    EXPECT_EQ(pSequence->trackCount(), 1u);
    // Starts further apart than the span: two placed groups.
    EXPECT_EQ(pTrack->placedGroups.groupCount(), 2u);
    EXPECT_EQ(uReportedLength, static_cast<uint>(pLater->end()));
}

TEST(ClipPlacerTest, EqualTimestampsAreButtedEndToEnd)
{
    // Whichever order the clips come in, the counter decides and the second
    // file follows the first without a gap.
    for (const bool bReversed : {false, true}) {
        PlacerFixture fixture;
        const QString sMovie = movieSource();
        fixture.newSequence(25.0);
        SynchroTrack* pTrack = fixture.addTrack(0);
        MediaFile* pFile1 = fixture.addFile("cam/CLIP0001.MOV", baseTime(), sMovie);
        MediaFile* pFile2 = fixture.addFile("cam/CLIP0002.MOV", baseTime(), sMovie);
        SynchroClip* pClip1 = nullptr;
        SynchroClip* pClip2 = nullptr;
        if (bReversed) {
            // In this order CLIP0002 comes first on the track, so the placement must not depend on
            // the order in which clips were inserted.
            pClip2 = fixture.addClip(pTrack, pFile2, 0, 2000);
            pClip1 = fixture.addClip(pTrack, pFile1, 3000, 2000);
        } else {
            pClip1 = fixture.addClip(pTrack, pFile1, 0, 2000);
            pClip2 = fixture.addClip(pTrack, pFile2, 3000, 2000);
        }
        g_messages.clear();
        // The handler is installed only around placement, so only the placer's messages are
        // gathered; the previous handler is restored before any check.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        place(fixture, PlacingOrder::Automatic);
        qInstallMessageHandler(previous);

        EXPECT_EQ(pClip1->start, 0) << bReversed;
        // 2000 is the first clip's duration, so the second clip starts exactly where the first
        // ends.
        EXPECT_EQ(pClip2->start, 2000) << bReversed;
        EXPECT_EQ(fixture.sequence()->trackCount(), 1u);
        ASSERT_EQ(pTrack->placedGroups.groupCount(), 1u);
        EXPECT_EQ(pTrack->placedGroups.groupAt(0)->count(), 2u);
        // The group flags and the log are checked only in the order where CLIP0001 comes first on
        // the track.
        if (!bReversed) {
            EXPECT_EQ(pClip2->inMultiClipGroup, 1);
            EXPECT_EQ(pClip2->clearOfNeighbours, 1);
        }
        if (!bReversed) {
            // Exactly one correction message is expected, and it names the file that was moved to
            // 2000.
            const QStringList corrections =
                g_messages.filter(QStringLiteral("Correction of in-camera date creation error for"));
            ASSERT_EQ(corrections.size(), 1);
            EXPECT_TRUE(corrections[0].contains(pFile2->displayName()));
        }
    }
}

TEST(ClipPlacerTest, OverlappingClipMovesToAnOverflowTrack)
{
    PlacerFixture fixture;
    const QString sMovie = movieSource();
    SynchroSequence* pSequence = fixture.newSequence(25.0);
    SynchroTrack* pTrack = fixture.addTrack(7);
    SynchroClip* pAlpha = fixture.addClip(pTrack, fixture.addFile("alpha.mov", baseTime(), sMovie), 0, 5000);
    SynchroClip* pZulu = fixture.addClip(pTrack, fixture.addFile("zulu.mov", baseTime(1000), sMovie), 0, 5000);

    place(fixture, PlacingOrder::Automatic);

    ASSERT_EQ(pSequence->trackCount(), 2u);
    // The overflow track comes right after the original at index 1 and keeps the original's id of
    // 7.
    SynchroTrack* pOverflow = pSequence->trackAtGlobal(1);
    EXPECT_EQ(pOverflow->id(), 7u);
    EXPECT_EQ(pAlpha->track, pTrack);
    EXPECT_EQ(pZulu->track, pOverflow);
    EXPECT_EQ(pAlpha->start, 0);
    EXPECT_EQ(pZulu->start, 1000);
    // Both clips overlap in time (0 to 5000 and 1000 to 6000), so neither counts as clear of its
    // neighbours.
    EXPECT_EQ(pAlpha->clearOfNeighbours, 0);
    EXPECT_EQ(pZulu->clearOfNeighbours, 0);
    EXPECT_EQ(pZulu->inMultiClipGroup, 0);
    for (const SynchroTrack* pEach : {pTrack, pOverflow}) {
        ASSERT_EQ(pEach->placedGroups.groupCount(), 1u);
        EXPECT_EQ(pEach->placedGroups.groupAt(0)->count(), 1u);
    }
}

TEST(ClipPlacerTest, OrderSettingDecidesAgainstReversedClocks)
{
    // The camera clock ran backwards: CLIP0001 carries the later time.
    struct Case {
        PlacingOrder order;
        int32_t clip1Start;
        int32_t clip2Start;
    };
    // Under ByDateTime, CLIP0002 (offset 0) starts at 0 and CLIP0001 starts at its real offset of
    // 600000 ms. Every other order puts CLIP0001 at 0 and CLIP0002 at 2000, right behind it.
    const Case cases[] = {
        {PlacingOrder::Automatic, 0, 2000},       // counters of one template group and chain win
        {PlacingOrder::AsImported, 0, 2000},      // the imported order wins
        {PlacingOrder::ByDateTime, 600000, 0},    // date and time only
        {PlacingOrder::AnyFileRelation, 0, 2000}, // file relations of any two files
    };
    for (const Case& c : cases) {
        PlacerFixture fixture;
        const QString sMovie = movieSource();
        fixture.newSequence(25.0);
        SynchroTrack* pTrack = fixture.addTrack(0);
        SynchroClip* pClip1 =
            fixture.addClip(pTrack, fixture.addFile("CLIP0001.MOV", baseTime(600000), sMovie), 0, 2000);
        // Starting at 10000, CLIP0002 lies after CLIP0001 on the track, which is the order that
        // AsImported keeps.
        SynchroClip* pClip2 = fixture.addClip(pTrack, fixture.addFile("CLIP0002.MOV", baseTime(), sMovie), 10000, 2000);

        place(fixture, c.order);

        EXPECT_EQ(pClip1->start, c.clip1Start) << "order " << static_cast<int>(c.order);
        EXPECT_EQ(pClip2->start, c.clip2Start) << "order " << static_cast<int>(c.order);
    }
}

// Worked through: CLIP0001 stays at 0 and CLIP0004 at its offset of 20000. CLIP0002 moves to 2000,
// the end of CLIP0001. CLIP0003 moves to 18000, which is 20000 minus its 2000 duration, so it ends
// where CLIP0004 starts.
TEST(ClipPlacerTest, ShuffledClocksAreSortedBackIntoCounterOrder)
{
    // Recorded as CLIP0001, CLIP0004, CLIP0002, CLIP0003 by the clock: each
    // counter-following clip is pulled in right behind or before its neighbour.
    PlacerFixture fixture;
    const QString sMovie = movieSource();
    fixture.newSequence(25.0);
    SynchroTrack* pTrack = fixture.addTrack(0);
    const struct {
        const char* name;
        qint64 offset;
        int32_t expectedStart;
    } files[] = {
        {"cam/CLIP0001.MOV", 0, 0},
        {"cam/CLIP0004.MOV", 20000, 20000},
        {"cam/CLIP0002.MOV", 100000, 2000},
        {"cam/CLIP0003.MOV", 200000, 18000},
    };
    std::vector<SynchroClip*> clips;
    // Every clip goes in at start 0, so only the file times and names can decide the result.
    for (const auto& file : files)
        clips.push_back(fixture.addClip(pTrack, fixture.addFile(file.name, baseTime(file.offset), sMovie), 0, 2000));

    place(fixture, PlacingOrder::Automatic);

    for (size_t u = 0; u < clips.size(); ++u)
        EXPECT_EQ(clips[u]->start, files[u].expectedStart) << files[u].name;
    EXPECT_EQ(fixture.sequence()->trackCount(), 1u);
    ASSERT_EQ(pTrack->placedGroups.groupCount(), 1u);
    EXPECT_EQ(pTrack->placedGroups.groupAt(0)->count(), 4u);
}

TEST(ClipPlacerTest, LongRecordingSpansHalveTheGapUntilTheyFit)
{
    // Sixty recordings two days apart do not fit 32-bit ms with 12-hour
    // pauses; with 6-hour pauses they do.
    PlacerFixture fixture;
    fixture.newSequence(25.0);
    SynchroTrack* pTrack = fixture.addTrack(0);
    std::vector<SynchroClip*> clips;
    for (int i = 0; i < 60; ++i) {
        // Gives 60 distinct names: a letter cycled by i % 26 plus i / 26, so i = 0 gives
        // rec_A0_x.wav and i = 27 gives rec_B1_x.wav.
        const QString sName = QStringLiteral("rec_%1%2_x.wav").arg(QChar('A' + i % 26)).arg(i / 26);
        MediaFile* pFile = fixture.addFile(sName, baseTime(i * 2 * kDayMs));
        clips.push_back(fixture.addClip(pTrack, pFile, 0, 1000));
    }
    place(fixture, PlacingOrder::ByDateTime);

    EXPECT_EQ(clips.front()->start, 0);
    // With 12-hour pauses, 59 gaps come to 2,548,800,000 ms, which is above the int32 maximum of
    // 2,147,483,647. With 6-hour pauses they come to 1,274,400,000 ms plus 60,000 ms of clips,
    // which fits.
    for (size_t u = 1; u < clips.size(); ++u)
        ASSERT_EQ(clips[u]->start - clips[u - 1]->end(), ClipPlacer::kMaxGapMs / 2) << u;
}

TEST(ClipPlacerTest, RecordingsLongerThanTheTimeLineStillEnd)
{
    // Even without any pause the clips pass the 32-bit limit: the halving
    // stops at no pause and the starts are clamped.
    PlacerFixture fixture;
    fixture.newSequence(25.0);
    SynchroTrack* pTrack = fixture.addTrack(0);
    std::vector<SynchroClip*> clips;
    const char* names[] = {"north.wav", "east.wav", "south.wav"};
    // Each clip lasts 1,200,000,000 ms and the files are 30 days apart.
    for (int i = 0; i < 3; ++i)
        clips.push_back(fixture.addClip(pTrack, fixture.addFile(names[i], baseTime(i * 30 * kDayMs)), 0, 1200000000));
    place(fixture, PlacingOrder::ByDateTime);

    EXPECT_EQ(clips[0]->start, 0);
    // The second clip follows the first without a pause, at the end of the first.
    EXPECT_EQ(clips[1]->start, 1200000000);
    // The third clip would start at 2,400,000,000 ms, which is above the int32 maximum, so it is
    // clamped to that maximum.
    EXPECT_EQ(clips[2]->start, std::numeric_limits<int32_t>::max());
}
