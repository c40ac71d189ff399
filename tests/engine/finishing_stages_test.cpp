/*
 * Tests the finishing steps run on a synchronized sequence: gap removal, clip index lookups,
 * content compression, overlap fixing and smart placing of unsynced clips. Each test builds a
 * sequence with ResultModelBuilder, whose clip(track, clip) picks clips by build order. It marks
 * some clips Synced, runs one step and checks starts, track ids and overflow indexes through Where
 * and anyOverlap. Static steps are called on SynchroEngine directly, while smart placing needs the
 * engine instance held by EngineFixture.
 */
#include "engine/finishing_ops.h"
#include "engine/synchro_engine.h"
#include "engine_fixture.h"
#include "result_model_builder.h"

#include <gtest/gtest.h>

using namespace testmodel;

namespace {

// Start, track id and index within the id group of a clip.
struct Where {
    int32_t start;
    uint32_t id;
    int32_t index;
    // All three fields must match, so a clip left at the right time on the wrong overflow track of
    // its id still fails.
    bool operator==(const Where& o) const { return start == o.start && id == o.id && index == o.index; }
};

std::ostream& operator<<(std::ostream& os, const Where& w)
{
    return os << "{" << w.start << ", id " << w.id << ", index " << w.index << "}";
}

Where whereIs(const SynchroClip* pClip)
{
    // The index is read through the clip's track, so the clip must sit on a track; 0 is the main
    // track of its id.
    return {pClip->start, pClip->trackId(), pClip->track->kindIndex};
}

bool anyOverlap(const SynchroSequence* pSequence)
{
    for (const SynchroTrack* pTrack : pSequence->allTracks) {
        // Relies on orderedClip walking clips by start. A clip starting exactly at the previous
        // clip's end only touches it and is not counted.
        for (int32_t i = 1; i < pTrack->clipCount(); ++i) {
            if (pTrack->orderedClip(i)->start < pTrack->orderedClip(i - 1)->end())
                return true;
        }
    }
    return false;
}

TEST(RemoveGapsTest, ContentMovesToZeroWithoutHoles)
{
    ResultModelBuilder builder;
    // Clips at [1000, 2000) and [5000, 6000) on different tracks: after removeGaps the first
    // starts at 0 and the second at 1000, so both the leading gap and the one between them are
    // closed.
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{1000, 1000}}}, {1, SourceType::Recorder, {{5000, 1000}}}});
    SynchroClip* pFirst = builder.clip(0, 0);
    SynchroClip* pSecond = builder.clip(1, 0);
    removeGaps(pSeq);
    EXPECT_EQ(pFirst->start, 0);
    EXPECT_EQ(pSecond->start, 1000);

    // Nothing to do on a sequence without tracks.
    SynchroSequence* pEmpty = builder.build({});
    removeGaps(pEmpty);
    EXPECT_EQ(pEmpty->trackCount(), 0u);
}

TEST(ClipIndexTest, PastTheLastClipAndOnNoTrack)
{
    ResultModelBuilder builder;
    builder.build({{0, SourceType::Camera, {{0, 1000}, {2000, 1000}}}});
    const SynchroTrack* pTrack = builder.sequence()->trackAtGlobal(0);
    EXPECT_EQ(clipIndexInTrack(pTrack, builder.clip(0, 1)), 1);
    EXPECT_EQ(indexInTrack(builder.clip(0, 0)), 0);
    // The loose clip belongs to no track, so both lookups give -1 and the test releases it itself.
    SynchroClip* pLoose = builder.newClip(QStringLiteral("loose.wav"), 5000, 100);
    EXPECT_EQ(clipIndexInTrack(pTrack, pLoose), -1);
    EXPECT_EQ(indexInTrack(pLoose), -1);
    pLoose->release();
}

// An overflow clip of id 0 over a main track with content at [0, 1000) and
// from mainNext on.
TEST(CompressContentTest, OverflowClipMovesDownWhenItNearlyFits)
{
    struct Case {
        const char* what;
        int32_t mainNext;
        bool movesDown;
    };
    // The main track holds [0, 1000) and a clip from mainNext, and the overflow clip covers [1200,
    // 2500). At 3000 it fits; at 2350 it overlaps by 150 ms and still moves down; at 2300 the 200
    // ms overlap keeps it on its overflow track. anyOverlap then shows that no overlap is left in
    // any case.
    for (const Case& c : {Case{"fits", 3000, true}, Case{"150 ms over", 2350, true}, Case{"200 ms over", 2300, false}}) {
        ResultModelBuilder builder;
        SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}, {c.mainNext, 1000}}},
                                               {0, SourceType::Camera, {{1200, 1300}}}});
        SynchroClip* pOverflow = builder.clip(1, 0);
        SynchroEngine::compressContent(pSeq);
        EXPECT_EQ(pOverflow->track->kindIndex == 0, c.movesDown) << c.what;
        EXPECT_EQ(pSeq->trackCountOfKind(0), c.movesDown ? 1u : 2u) << c.what;
        EXPECT_FALSE(anyOverlap(pSeq)) << c.what;
    }
}

TEST(FixOverlapsTest, UnsyncedClipOverlappingSyncedOneGoesAfterItOnTheMainTrack)
{
    ResultModelBuilder builder;
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 5000}}}, {0, SourceType::Camera, {{4000, 2000}}}});
    SynchroClip* pSynced = builder.clip(0, 0);
    SynchroClip* pUnsynced = builder.clip(1, 0);
    pSynced->changeState(ClipState::Synced);
    SynchroEngine::fixOverlaps(pSeq);
    EXPECT_EQ(whereIs(pSynced), (Where{0, 0, 0}));
    EXPECT_EQ(whereIs(pUnsynced), (Where{5000, 0, 0}));
    EXPECT_EQ(pSeq->trackCount(), 1u);
}

class SmartPlacingTest : public ::testing::Test {
protected:
    enginetest::EngineFixture fixture;
    ResultModelBuilder builder;
};

// Three consecutive recorder files (one placed group, placed 1.5 s apart by
// recording time) where sound moved only the middle one, to 10 s.
TEST_F(SmartPlacingTest, NeighboursKeepTheirRecordedDistances)
{
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{9000, 11000}}},
                                           {1, SourceType::Recorder, {{0, 1000, 0}, {3000, 1000, 3000}, {10000, 1000, 1500}}},
                                           {2, SourceType::Recorder, {{5000, 1000, 5000}}}});
    SynchroClip* pFirst = builder.clip(1, 0);
    SynchroClip* pLast = builder.clip(1, 1);
    SynchroClip* pMiddle = builder.clip(1, 2);
    SynchroClip* pLonely = builder.clip(2, 0);
    // These links chain first, middle and last in recording order, which differs from their order
    // on the track.
    pFirst->next = pMiddle;
    pMiddle->previous = pFirst;
    pMiddle->next = pLast;
    pLast->previous = pMiddle;
    builder.clip(0, 0)->changeState(ClipState::Synced);
    pMiddle->changeState(ClipState::Synced);

    fixture.engine->placeUnsyncedClipsSmart(pSeq);
    // The third values put the chain 1.5 s apart, so the synced middle clip at 10000 pulls the
    // first to 10000 - 1500 = 8500 and the last to 10000 + 1500 = 11500. The lonely clip on id 2
    // stays at 5000.
    EXPECT_EQ(pFirst->start, 8500);
    EXPECT_EQ(pLast->start, 11500);
    EXPECT_EQ(whereIs(pMiddle), (Where{10000, 1, 0}));
    EXPECT_EQ(pLonely->start, 5000);
    EXPECT_FALSE(anyOverlap(pSeq));
}

// Ids 0 and 2 are left after id 1's tracks went: both are visited.
TEST_F(SmartPlacingTest, IdHoleIsWalkedOver)
{
    // Id 2 has a main track with an unsynced clip at [0, 1000) and an overflow track with a synced
    // clip at [3000, 4000).
    SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 1000}}},
                                           {2, SourceType::Recorder, {{0, 1000}}},
                                           {2, SourceType::Recorder, {{3000, 1000}}}});
    SynchroClip* pUnsyncedOnMain = builder.clip(1, 0);
    SynchroClip* pSyncedOnOverflow = builder.clip(2, 0);
    pSyncedOnOverflow->changeState(ClipState::Synced);
    fixture.engine->placeUnsyncedClipsSmart(pSeq);
    // Smart placing swaps them: the synced clip takes the main track and the unsynced one goes to
    // overflow.
    EXPECT_EQ(pSyncedOnOverflow->track->kindIndex, 0);
    EXPECT_GT(pUnsyncedOnMain->track->kindIndex, 0);

    // The two clips do not overlap, so compressing merges id 2 back into one track and the
    // unsynced clip returns to the main track.
    SynchroEngine::compressContent(pSeq);
    EXPECT_EQ(pSeq->trackCountOfKind(2), 1u);
    EXPECT_EQ(pUnsyncedOnMain->track->kindIndex, 0);
}

} // namespace
