/*
 * Tests SynchroEngine's audio synchronisation loop without real audio. StubbedStagesEngine swaps
 * the rough and exact matching stages for callbacks set by each test. LoopFixture builds a
 * sequence of imported audio tracks, loads it into the engine, and writes match records straight
 * into the matcher's rough or exact table. Each test then calls one step of the loop and checks
 * clip states, starts, groups, unions and log lines. The steps are audioSync,
 * blockUnsyncableClips, finishIteration, matchClipAgainstTracks, the real rough stage,
 * applyExactResults and joinSyncGroups. Most tests loop over a table of cases, and SCOPED_TRACE
 * names each case in failures.
 */
#include "engine_fixture.h"

#include "common/message_capture.h"

#include "engine/comparator_input.h"
#include "engine/sync_loop_ops.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "model/clip.h"
#include "model/sequence.h"
#include "model/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// An engine whose matching stages the test supplies, so the loop runs without audio.
class StubbedStagesEngine : public SynchroEngine {
public:
    using SynchroEngine::SynchroEngine;
    // When set, called instead of the rough stage; when empty, the stage does nothing.
    std::function<void()> onRough;
    std::function<void()> onExact;
    // Sets the stop flag directly, so a test can make the loop or a stage see a stop at a chosen
    // point, either before a call or from inside a stub.
    void requestStopNow() { m_bStop = true; }
    // Runs the engine's own rough matching, skipping the stub, for the tests of that stage.
    void realRough() { SynchroEngine::roughMatching(); }

protected:
    // Replaces the base stage, so audioSync's loop calls the test's callback instead of comparing
    // audio.
    void roughMatching() override
    {
        if (onRough)
            onRough();
    }
    void exactMatching() override
    {
        if (onExact)
            onExact();
    }
};

using ClipSpec = std::pair<int32_t, int32_t>; // start, duration

// Result sequences built from one imported audio track per list, each track
// with one placed group of its clips.
class LoopFixture {
public:
    // Turns background forming off and creates the engine as the stub type, so the loop calls the
    // overridden stages.
    LoopFixture()
    {
        fx.settings.backgroundForming = false;
        pEngine = fx.useEngine<StubbedStagesEngine>();
    }

    // Adds a source sequence named Event with one audio track per list and one clip per spec. Each
    // clip gets its own media link clipN.wav, numbered across all tracks. The fixture then loads
    // sequence 0. With bGroups, each loaded track gets one placed group holding all its clips in
    // order; without it, the test builds groups itself. Example: {{{0, 10000}}, {{0, 10000}}}
    // gives two tracks, with clip0.wav and clip1.wav, each in a group of its own.
    SynchroSequence* load(const std::vector<std::vector<ClipSpec>>& tracks, bool bGroups = true)
    {
        Sequence* pSource = fx.addSequence(QStringLiteral("Event"));
        int n = 0;
        for (const auto& clips : tracks) {
            Track* pTrack = fx.addTrack(pSource, TrackKind::Audio);
            for (const ClipSpec& clip : clips) {
                MediaLink* pLink = fx.link(QStringLiteral("%1/clip%2.wav").arg(fx.folder).arg(n++), false, clip.second);
                fx.addClip(pTrack, pLink, ClipType::Audio, clip.first, clip.second);
            }
        }
        EXPECT_TRUE(pEngine->loadSequence(0));
        pSequence = pEngine->currentSequence();
        if (bGroups) {
            for (SynchroTrack* pTrack : pSequence->allTracks) {
                PlacedGroup* pGroup = pTrack->placedGroups.groupAt(pTrack->placedGroups.createGroup());
                for (int32_t i = 0; i < pTrack->clipCount(); ++i)
                    pGroup->addItem(pTrack->orderedClip(i));
            }
        }
        return pSequence;
    }

    // Looks up a clip by the global track index and then by its ordered position on that track.
    SynchroClip* clip(uint32_t uTrack, int32_t iPos) const
    {
        return pSequence->trackAtGlobal(uTrack)->orderedClip(iPos);
    }

    // A record of (a, b) as a comparison of this run would store it.
    void setRecord(MatchClipTable& table, SynchroClip* pA, SynchroClip* pB, int32_t iShift, float fGrade,
                   RecordUse eUse = RecordUse::Used, qint16 iLevel = 4)
    {
        // Stores one element with this shift and grade under both clips' synchro caches. The
        // Matchability cases show the effect of the defaults. Used at level 4 counts as a real
        // comparison, while level 3 leaves the pair matchable, as if it had never been compared.
        MatchElement element;
        element.shift = iShift;
        element.grade = fGrade;
        const QVector<MatchElement> matches{element};
        table.setRecord(pA->synchroCache(), pB->synchroCache(), &matches, iLevel, 0, eUse);
    }

    // Both placed groups' tracks brought together in one union.
    void unite()
    {
        // Creates one union and adds every placed group of every track to it, so the test starts
        // from groups that are already placed together.
        PlacedGroupsUnion* pUnion = pSequence->unions.groupAt(pSequence->unions.createGroup());
        for (SynchroTrack* pTrack : pSequence->allTracks) {
            for (PlacedGroup* pGroup : pTrack->placedGroups.groups())
                pUnion->addItem(pGroup);
        }
    }

    int logCount(const QString& sPart) const
    {
        int iCount = 0;
        // Counts records, not occurrences, so a record that contains sPart twice counts once.
        for (const LogRecord& record : pSequence->userLog.records())
            iCount += record.text.contains(sPart) ? 1 : 0;
        return iCount;
    }

    EngineFixture fx;
    StubbedStagesEngine* pEngine = nullptr;
    SynchroSequence* pSequence = nullptr;
};

// True when hasState(uBits) holds for at least one clip of the sequence.
bool anyClipHas(const SynchroSequence* pSequence, uint16_t uBits)
{
    bool bAny = false;
    pSequence->forEachClip([&](const SynchroTrack*, const SynchroClip* pClip) { bAny = bAny || pClip->hasState(uBits); });
    return bAny;
}

} // namespace

TEST(AudioSyncLoop, LoopControl)
{
    struct Case {
        const char* name;
        int32_t iMaxIterations;
        bool bStopInExact;
        bool bClips;
        uint32_t uIterations;
        bool bAllOutOfMatching;
        int iHangUps; // lines "DETECTED HANG-UP =" 1 to iHangUps
    };
    // Nothing is matched, so every iteration that ends leaves the count as it was.
    const Case cases[] = {
        {"one iteration allowed", 1, false, true, 1, true, 1},
        {"five hang-ups end the loop", 999, false, true, 5, true, 5},
        {"stop during exact matching", 999, true, true, 1, false, 0},
        {"no clips", 999, false, false, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFixture loop;
        loop.fx.settings.maxIterations = c.iMaxIterations;
        // Two empty tracks for the no-clips case; otherwise each track holds one 10 s clip.
        std::vector<std::vector<ClipSpec>> tracks{{}, {}};
        if (c.bClips)
            tracks = {{{0, 10000}}, {{0, 10000}}};
        SynchroSequence* pSequence = loop.load(tracks);
        int iExactCalls = 0;
        loop.pEngine->onExact = [&] {
            ++iExactCalls;
            if (c.bStopInExact)
                loop.pEngine->requestStopNow();
        };
        // The capture starts right before audioSync, so only the loop's messages are collected.
        // The matching lines must be exactly DETECTED HANG-UP = 1 to n, in order.
        testenv::MessageCapture messages;
        loop.pEngine->audioSync();
        QStringList expectedHangUps;
        for (int i = 1; i <= c.iHangUps; ++i)
            expectedHangUps << QStringLiteral("DETECTED HANG-UP = %1").arg(i);
        EXPECT_EQ(messages.matching(QStringLiteral("DETECTED HANG-UP =")), expectedHangUps);
        EXPECT_EQ(loop.pEngine->iteration(), c.uIterations);
        // Exact matching runs once per iteration, including the iteration cut short by the stop.
        EXPECT_EQ(iExactCalls, static_cast<int>(c.uIterations));
        if (c.bClips) {
            // Clips without records may still find partners: only the end marks them.
            EXPECT_EQ(anyClipHas(pSequence, ClipState::OutOfMatching), c.bAllOutOfMatching);
            EXPECT_EQ(pSequence->clipsForMatching, c.bAllOutOfMatching ? 0u : 2u);
        }
    }
}

TEST(AudioSyncLoop, BlockUnsyncableClips)
{
    LoopFixture loop;
    // Clip lengths are 2800, 2000, 10000, 10000 and 1000 ms. The fourth clip is made silent, and
    // the fifth was already blocked.
    SynchroSequence* pSequence = loop.load({{{0, 2800}, {5000, 2000}, {10000, 10000}, {30000, 10000}, {50000, 1000}}});
    SynchroClip* pSilent = loop.clip(0, 3);
    pSilent->mediaLink->info.hasAudio = 0;
    // Blocked by the analysis before: its counters were lowered then.
    SynchroClip* pBlocked = loop.clip(0, 4);
    pBlocked->changeState(ClipState::OutOfMatching | ClipState::Blocked | ClipState::HalfBlocked);
    pSequence->clipsForMatching = 4;

    loop.pEngine->blockUnsyncableClips();
    // The 2800 ms clip is only half blocked, and the 10 s clip with audio is left alone. The 2000
    // ms clip, the silent clip and the pre-blocked clip all end with the same expected state,
    // 0x130.
    EXPECT_EQ(loop.clip(0, 0)->state, ClipState::OutOfMatching | ClipState::HalfBlocked);
    EXPECT_EQ(loop.clip(0, 1)->state, 0x130);
    EXPECT_EQ(loop.clip(0, 2)->state, 0);
    EXPECT_EQ(pSilent->state, 0x130);
    EXPECT_EQ(pBlocked->state, 0x130);
    // 4 - 3 = 1: the 2800 ms, 2000 ms and silent clips each lower the count once, and the
    // pre-blocked clip is not counted again.
    EXPECT_EQ(pSequence->clipsForMatching, 1u);
}

TEST(AudioSyncLoop, FinishIterationSplitsTheDepartedClips)
{
    LoopFixture loop;
    SynchroSequence* pSequence =
        loop.load({{{0, 5000}, {6000, 5000}, {12000, 5000}, {18000, 5000}, {24000, 5000}}, {{0, 5000}}});
    // Only the other track's single clip is out of matching when the iteration ends. The five
    // clips of track 0 are still matching.
    loop.clip(1, 0)->changeState(ClipState::OutOfMatching);
    loop.unite();

    EXPECT_EQ(loop.pEngine->finishIteration(), 0u);
    const PlacedGroupSet& groups = pSequence->trackAtGlobal(0)->placedGroups;
    ASSERT_EQ(groups.groupCount(), 2u);
    // The group of five splits into clips 0 and 1 and clips 2 to 4, in that group order.
    EXPECT_EQ(groups.groupAt(0)->count(), 2u);
    EXPECT_EQ(groups.groupAt(1)->count(), 3u);
    EXPECT_EQ(groups.groupAt(0)->first(), loop.clip(0, 0));
    EXPECT_EQ(groups.groupAt(1)->first(), loop.clip(0, 2));
    // Positions stay; every clip left matching.
    EXPECT_EQ(loop.clip(0, 4)->start, 24000);
    EXPECT_TRUE(loop.clip(0, 0)->hasState(ClipState::OutOfMatching));
    // The other track's clip departed too: both groups left the union, which went.
    EXPECT_EQ(pSequence->unions.groupCount(), 0u);
    ASSERT_EQ(pSequence->trackAtGlobal(1)->placedGroups.groupCount(), 1u);
    EXPECT_EQ(pSequence->trackAtGlobal(1)->placedGroups.groupAt(0)->count(), 1u);
}

TEST(AudioSyncLoop, FinishIterationDepartsOnlySyncedClipsStillMatching)
{
    LoopFixture loop;
    SynchroSequence* pSequence = loop.load({{{0, 5000}, {6000, 5000}}, {{0, 20000}}});
    SynchroClip* pDone = loop.clip(0, 0);
    SynchroClip* pMatching = loop.clip(0, 1);
    pDone->changeState(ClipState::Synced | ClipState::OutOfMatching);
    pMatching->changeState(ClipState::Synced);
    // Only the synced clip that is still matching gets a synchronisation group.
    pSequence->syncGroups.createGroupWith(pMatching);
    loop.unite();
    // The placed group before the call, kept to compare against afterwards.
    auto* pOriginal = static_cast<PlacedGroup*>(pDone->groupOfSet(kPlacedGroupSetId));

    loop.pEngine->finishIteration();
    EXPECT_EQ(pDone->groupOfSet(kPlacedGroupSetId), pOriginal);
    EXPECT_NE(pMatching->groupOfSet(kPlacedGroupSetId), pOriginal);
    // Both clips get mark 1, the one that moved and the one that stayed.
    EXPECT_EQ(pDone->mark, 1);
    EXPECT_EQ(pMatching->mark, 1);
    EXPECT_FALSE(pMatching->hasState(ClipState::OutOfMatching));
    // The departed clip's group is in a union of its own.
    const auto* pDeparted = static_cast<const PlacedGroup*>(pMatching->groupOfSet(kPlacedGroupSetId));
    EXPECT_NE(pSequence->unions.groupIndexOf(pDeparted), pSequence->unions.groupIndexOf(pOriginal));
}

TEST(AudioSyncLoop, Matchability)
{
    struct Case {
        const char* name;
        std::function<void(LoopFixture&, SynchroClip*, SynchroClip*)> arrange;
        bool bMatchable;
    };
    // Every case sets up a = clip(0, 0) and b = clip(1, 0), both 0 to 10 s, and asks whether a may
    // still be matched against the other tracks. A grade of 0.4 rules a out at once. A grade of
    // 0.9 does so only after the pair has been added as compared. A share of 0.1 rules a out in
    // mode 1 but not in mode 3, while a share of 1.0 does in mode 3.
    const Case cases[] = {
        {"never compared", [](LoopFixture&, SynchroClip*, SynchroClip*) {}, true},
        {"loaded, not confirmed by this run",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) { l.setRecord(l.pEngine->matcher().roughTable(), a, b, 0, 0.9f, RecordUse::Unused); },
         true},
        {"compared below the level",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             l.setRecord(l.pEngine->matcher().roughTable(), a, b, 0, 0.9f, RecordUse::Used, 3);
         },
         true},
        {"good match not taken yet",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) { l.setRecord(l.pEngine->matcher().roughTable(), a, b, 0, 0.9f); },
         true},
        {"good match taken",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             l.setRecord(l.pEngine->matcher().roughTable(), a, b, 0, 0.9f);
             // The compared pair is added in the order (b, a), opposite to the record's, and it
             // still counts.
             l.pEngine->matcher().addComparedPair(comparatorInput(b), comparatorInput(a), 0);
         },
         false},
        {"weak match",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) { l.setRecord(l.pEngine->matcher().roughTable(), a, b, 0, 0.4f); },
         false},
        {"partner out of matching",
         [](LoopFixture&, SynchroClip*, SynchroClip* b) { b->changeState(ClipState::OutOfMatching); }, false},
        {"small share with mode 1",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             l.fx.settings.syncMode = 1;
             // overlapShares is keyed by the other clip's track id.
             a->overlapShares[b->trackId()] = 0.1f;
         },
         false},
        {"small share with mode 3",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             l.fx.settings.syncMode = 3;
             a->overlapShares[b->trackId()] = 0.1f;
         },
         true},
        {"full share with mode 3",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             l.fx.settings.syncMode = 3;
             a->overlapShares[b->trackId()] = 1.0f;
         },
         false},
        {"same synchronization group",
         [](LoopFixture& l, SynchroClip* a, SynchroClip* b) {
             const uint32_t g = l.pSequence->syncGroups.createGroupWith(a);
             l.pSequence->syncGroups.groupAt(g)->addItem(b);
         },
         false},
        {"synchronized with mode 0",
         [](LoopFixture& l, SynchroClip* a, SynchroClip*) {
             l.fx.settings.syncMode = 0;
             a->changeState(ClipState::Synced);
         },
         false},
    };
    // Each case gets a fresh fixture, so settings such as syncMode do not carry over to the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFixture loop;
        loop.load({{{0, 10000}}, {{0, 10000}}});
        c.arrange(loop, loop.clip(0, 0), loop.clip(1, 0));
        EXPECT_EQ(loop.pEngine->matchClipAgainstTracks(loop.clip(0, 0)), c.bMatchable);
    }
}

TEST(AudioSyncLoop, RoughMatchingPlacesGroupsByTheBestMatch)
{
    struct Case {
        const char* name;
        int32_t iShift;
        RecordUse eUse;
        int32_t iStartA; // expected
        int32_t iStartB;
    };
    // The shift is a's start minus b's start. A shift of 3000 moves a to 3000. A shift of -3000
    // would put a at -3000, so b moves to 3000 instead and a stays at 0.
    const Case cases[] = {
        {"moved right", 3000, RecordUse::Used, 3000, 0},
        // The content makes room on the left; no lead is left.
        {"negative start", -3000, RecordUse::Used, 0, 3000},
        // Out of matching: the pair is not compared, so the loaded record stays unconfirmed.
        {"loaded, unconfirmed record", 3000, RecordUse::Unused, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFixture loop;
        SynchroSequence* pSequence = loop.load({{{0, 10000}}, {{0, 10000}}});
        SynchroClip* pA = loop.clip(0, 0);
        SynchroClip* pB = loop.clip(1, 0);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, pB, c.iShift, 0.8f, c.eUse);
        if (c.eUse == RecordUse::Unused)
            pA->changeState(ClipState::OutOfMatching);
        loop.pEngine->realRough();
        EXPECT_EQ(pA->start, c.iStartA);
        EXPECT_EQ(pB->start, c.iStartB);
        const bool bPlaced = c.eUse == RecordUse::Used;
        // A placement joins both tracks' placed groups into one union and records the pair as
        // compared.
        EXPECT_EQ(pSequence->unions.groupCount(), bPlaced ? 1u : 0u);
        if (bPlaced) {
            EXPECT_EQ(pSequence->unions.groupAt(0)->groupCount(), 2u);
            EXPECT_TRUE(loop.pEngine->matcher().hasComparedPair(pA->synchroCache(), pB->synchroCache(), 0));
        }
    }
}

TEST(AudioSyncLoop, RoughMatchingEdgeCases)
{
    {
        SCOPED_TRACE("tracks of one id are never compared");
        LoopFixture loop;
        SynchroSequence* pSequence = loop.load({{{0, 10000}}});
        // A second track with track 0's id, holding a clip that shares the first clip's media
        // link. The record below pairs the first clip's cache with itself.
        auto* pOverflow = new SynchroTrack(pSequence->trackAtGlobal(0)->id());
        pSequence->appendTrack(pOverflow);
        SynchroClip* pOther = loop.clip(0, 0);
        auto* pClip = new SynchroClip();
        pClip->duration = 10000;
        pClip->setMediaLink(pOther->mediaLink);
        pOverflow->insertClipShifted(pClip, 20000, InsertMode::Unchecked);
        pOverflow->placedGroups.createGroupWith(pClip);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pOther, pOther, 5000, 0.9f);
        loop.pEngine->realRough();
        EXPECT_EQ(pSequence->unions.groupCount(), 0u);
    }
    {
        SCOPED_TRACE("equal grades: the first pair found wins");
        LoopFixture loop;
        // Both records use shift 1000. The pair with clip(1, 1) at 20000 would put a at 21000, so
        // a ending at 1000 shows that the pair with clip(1, 0) won.
        loop.load({{{0, 10000}}, {{0, 10000}, {20000, 10000}}});
        SynchroClip* pA = loop.clip(0, 0);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, loop.clip(1, 0), 1000, 0.8f);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, loop.clip(1, 1), 1000, 0.8f);
        loop.pEngine->realRough();
        EXPECT_EQ(pA->start, 1000);
    }
    {
        SCOPED_TRACE("a share for the other track skips the clip");
        LoopFixture loop;
        loop.load({{{0, 10000}}, {{0, 10000}}});
        loop.fx.settings.syncMode = 1;
        SynchroClip* pA = loop.clip(0, 0);
        SynchroClip* pB = loop.clip(1, 0);
        // Each clip has a share for the other's track, one small and one full, and syncMode is 1.
        pA->overlapShares[pB->trackId()] = 0.1f;
        pB->overlapShares[pA->trackId()] = 1.0f;
        // Not compared: the loaded record is never confirmed.
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, pB, 3000, 0.9f, RecordUse::Unused);
        loop.pEngine->realRough();
        EXPECT_EQ(pA->start, 0);
    }
    {
        SCOPED_TRACE("no room on the own track: a new track of the id");
        LoopFixture loop;
        // No groups come from load. Each clip is then put in a placed group of its own, so a can
        // move without its neighbour at 12000.
        SynchroSequence* pSequence = loop.load({{{0, 10000}, {12000, 10000}}, {{0, 10000}}}, false);
        SynchroClip* pA = loop.clip(0, 0);
        SynchroTrack* pOwn = pA->track;
        pOwn->placedGroups.createGroupWith(pA);
        pOwn->placedGroups.createGroupWith(loop.clip(0, 1));
        SynchroClip* pB = loop.clip(1, 0);
        pB->track->placedGroups.createGroupWith(pB);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, pB, 5000, 0.9f);
        loop.setRecord(loop.pEngine->matcher().roughTable(), loop.clip(0, 1), pB, 0, 0.1f);
        loop.pEngine->realRough();
        EXPECT_NE(pA->track, pOwn);
        EXPECT_EQ(pA->trackId(), pOwn->id());
        // On its own track a would cross the clip at 12000 (a at 5000 would run to 15000). The
        // clip keeps its track id on a new third track and still lies 5000 after b.
        EXPECT_EQ(pA->start - pB->start, 5000);
        EXPECT_EQ(pSequence->trackCount(), 3u);
    }
}

// Music heard twice, 105.7 s apart. A short phone clip, already joined to the
// recorder, heard the first time; a long camera clip only the second time, and
// the recorder heard it whole. The phone clip's match (too short to end a
// round) must not place the camera clip before the recorder does.
TEST(AudioSyncLoop, RoughMatchingMeetsTheRecordersFirst)
{
    LoopFixture loop;
    SynchroSequence* pSequence = loop.load({{{0, 230000}}, {{100000, 25000}}, {{0, 400000}}});
    pSequence->trackAtGlobal(0)->sourceType = SourceType::Camera;
    pSequence->trackAtGlobal(1)->sourceType = SourceType::Camera;
    SynchroClip* pLong = loop.clip(0, 0);
    SynchroClip* pShort = loop.clip(1, 0);
    SynchroClip* pRecorder = loop.clip(2, 0);
    // The short clip and the recorder start out in one union, as an earlier join would leave them.
    PlacedGroupsUnion* pUnion = pSequence->unions.groupAt(
        pSequence->unions.createGroupWith(static_cast<PlacedGroup*>(pShort->groupOfSet(kPlacedGroupSetId))));
    pUnion->addItem(static_cast<PlacedGroup*>(pRecorder->groupOfSet(kPlacedGroupSetId)));
    MatchClipTable& table = loop.pEngine->matcher().roughTable();
    // Shift -55700 = 150000 - 105700 - 100000. Taken from the short clip at 100000, it would put
    // the long clip at 44300, which is 105700 earlier than the recorder's placement at 150000.
    loop.setRecord(table, pLong, pShort, 150000 - 105700 - 100000, 0.63f);
    // The recorder's record is Unused, so it has to be confirmed by a comparison in this run
    // before it counts.
    loop.setRecord(table, pLong, pRecorder, 150000, 0.9f, RecordUse::Unused);

    loop.pEngine->realRough();
    EXPECT_EQ(pLong->start - pRecorder->start, 150000);
    // The long clip sits 150000 after the recorder, as the recorder's record says. The short clip
    // keeps its 100000 offset, and all three share one union.
    EXPECT_EQ(pShort->start - pRecorder->start, 100000);
    EXPECT_EQ(pSequence->unions.groupCount(), 1u);
}

// A stop of the user ends the stage before anything moves, whether the round
// ended on a stop match or the best used record is selected.
TEST(AudioSyncLoop, RoughMatchingPlacesNothingAfterAStop)
{
    struct Case {
        const char* name;
        int32_t iDuration; // of both clips; a stop match needs more than stopMatchMinMs
        RecordUse eUse;
    };
    const Case cases[] = {
        {"stop match", 40000, RecordUse::Unused},
        {"selected record", 10000, RecordUse::Used},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFixture loop;
        SynchroSequence* pSequence = loop.load({{{0, c.iDuration}}, {{0, c.iDuration}}});
        SynchroClip* pA = loop.clip(0, 0);
        SynchroClip* pB = loop.clip(1, 0);
        loop.setRecord(loop.pEngine->matcher().roughTable(), pA, pB, 3000, 0.9f, c.eUse);
        // The stop comes before the stage starts, so in both cases nothing may move and no union
        // may form.
        loop.pEngine->requestStopNow();
        loop.pEngine->realRough();
        EXPECT_EQ(pA->start, 0);
        EXPECT_EQ(pB->start, 0);
        EXPECT_EQ(pSequence->unions.groupCount(), 0u);
    }
}

// A stop match found in a round lets no later pair of the round start: such a
// pair is no comparison of the statistics.
TEST(AudioSyncLoop, RoughComparisonsCountOnlyStartedComparisons)
{
    LoopFixture loop;
    loop.load({{{0, 40000}, {50000, 40000}}, {{0, 100000}}});
    SynchroClip* pFirst = loop.clip(0, 0);
    SynchroClip* pSecond = loop.clip(0, 1);
    SynchroClip* pOther = loop.clip(1, 0);
    loop.setRecord(loop.pEngine->matcher().roughTable(), pFirst, pOther, 0, 0.9f, RecordUse::Unused);
    // Fingerprints ready for the second pair, so nothing has to be read for it.
    const double dStep = loop.fx.settings.synchroParams.frameStepMs;
    // Each cache gets one fingerprint record of ceil(duration / frameStepMs) + 1 values, all set
    // to 1.
    for (SynchroClip* pClip : {pSecond, pOther}) {
        const auto iFrames = static_cast<qint32>(std::ceil(pClip->duration / dStep)) + 1;
        pClip->synchroCache()->records().push_back(
            {0, iFrames, std::vector<quint32>(static_cast<size_t>(iFrames), 1u)});
    }

    loop.pEngine->realRough();
    // The expected count is 0, yet the first pair is still placed at shift 0 from its loaded
    // record in one union.
    EXPECT_EQ(loop.pEngine->timings().roughComparisons, 0);
    EXPECT_EQ(pFirst->start - pOther->start, 0);
    EXPECT_EQ(loop.pSequence->unions.groupCount(), 1u);
}

TEST(AudioSyncLoop, ExactResultsGradesAndLog)
{
    struct Case {
        float fGrade;
        uint16_t uState;
    };
    // The StrongMatch threshold lies above 0.55 and at or below 0.6. Both grades sync the pair,
    // but only 0.6 adds StrongMatch.
    for (const Case& c : {Case{0.55f, ClipState::Synced}, Case{0.6f, ClipState::Synced | ClipState::StrongMatch}}) {
        SCOPED_TRACE(c.fGrade);
        LoopFixture loop;
        SynchroSequence* pSequence = loop.load({{{0, 10000}}, {{0, 10000}}});
        loop.unite();
        SynchroClip* pA = loop.clip(0, 0);
        SynchroClip* pB = loop.clip(1, 0);
        // A shift of 40 leaves a 40 ms after b once synced.
        loop.setRecord(loop.pEngine->matcher().exactTable(), pA, pB, 40, c.fGrade);
        loop.pEngine->applyExactResults();
        EXPECT_EQ(pA->state, c.uState);
        EXPECT_EQ(pB->state, c.uState);
        EXPECT_EQ(pA->start - pB->start, 40);
        EXPECT_EQ(pSequence->syncedClips, 2u);
        EXPECT_EQ(pSequence->syncGroups.groupCount(), 1u);
        EXPECT_TRUE(pA->syncPartners.contains(pB));
        EXPECT_EQ(loop.logCount(QStringLiteral("are synchronised")), 1);

        // Refused in the next rebuild: one "canceled", none after that.
        loop.setRecord(loop.pEngine->matcher().exactTable(), pA, pB, 40, 0.2f);
        loop.pEngine->applyExactResults();
        loop.pEngine->applyExactResults();
        EXPECT_EQ(loop.logCount(QStringLiteral("canceled")), 1);
        EXPECT_EQ(pA->state, 0);
        EXPECT_EQ(pSequence->syncedClips, 0u);
    }
}

TEST(AudioSyncLoop, ExactJoinInsideOneGroup)
{
    // a and b join through c; their own match then disagrees by d.
    struct Case {
        int32_t iDisagreement;
        int32_t iStartA;
        int32_t iStartB;
        bool bPartners;
    };
    // All three clips start at 10000, and a and b already agree through c at shift 0. With d = 100
    // the join is taken and a goes to 10025 and b to 9975, so a - b = 50. With d = 101 the join is
    // refused, nothing moves, and a and b do not become partners.
    for (const Case& c : {Case{100, 10025, 9975, true}, Case{101, 10000, 10000, false}}) {
        SCOPED_TRACE(c.iDisagreement);
        LoopFixture loop;
        loop.load({{{10000, 10000}}, {{10000, 10000}}, {{10000, 10000}}});
        loop.unite();
        SynchroClip* pA = loop.clip(0, 0);
        SynchroClip* pB = loop.clip(1, 0);
        SynchroClip* pC = loop.clip(2, 0);
        MatchClipTable& exact = loop.pEngine->matcher().exactTable();
        loop.setRecord(exact, pA, pC, 0, 0.9f);
        loop.setRecord(exact, pB, pC, 0, 0.8f);
        loop.setRecord(exact, pA, pB, c.iDisagreement, 0.7f);
        loop.pEngine->applyExactResults();
        EXPECT_EQ(pA->start, c.iStartA);
        EXPECT_EQ(pB->start, c.iStartB);
        EXPECT_EQ(pA->syncPartners.contains(pB), c.bPartners);
        EXPECT_EQ(loop.pSequence->syncGroups.groupCount(), 1u);
    }
}

TEST(AudioSyncLoop, ExactJoinRefusedOnOverlap)
{
    // a1 and a2 follow each other on one track; b would put a2 on top of a1.
    LoopFixture loop;
    SynchroSequence* pSequence = loop.load({{{0, 10000}, {20000, 10000}}, {{0, 10000}}});
    loop.unite();
    SynchroClip* pA1 = loop.clip(0, 0);
    SynchroClip* pA2 = loop.clip(0, 1);
    SynchroClip* pB = loop.clip(1, 0);
    MatchClipTable& exact = loop.pEngine->matcher().exactTable();
    loop.setRecord(exact, pA1, pB, 0, 0.9f);
    // With shift 0, a2 would start at b's 0 and lie on top of a1 (0 to 10000) on the same track.
    loop.setRecord(exact, pA2, pB, 0, 0.8f);
    loop.pEngine->applyExactResults();
    EXPECT_TRUE(pA1->syncPartners.contains(pB));
    EXPECT_FALSE(pA2->hasState(ClipState::Synced));
    EXPECT_EQ(pA2->start, 20000);
    // The single-clip group made for a2 is gone again.
    EXPECT_EQ(pSequence->syncGroups.groupCount(), 1u);
    // a2 ends in no synchronisation group, and the one group left is the group of a1 and b.
    EXPECT_EQ(pSequence->syncGroups.groupOf(pA2), nullptr);
}

TEST(AudioSyncLoop, ExactJoinReadsTheSideOfTheLastClipBeforeTheOtherSideIsKnown)
{
    // A group holds x1, x2 on a's track and y on b's: a lies after x1 and
    // before x2, b before y. The scan reads x1, then x2 (a before it), then y
    // (b before it): both on one side, so a and b join.
    LoopFixture loop;
    SynchroSequence* pSequence =
        loop.load({{{0, 10000}, {20000, 10000}, {40000, 10000}}, {{20000, 10000}, {40000, 10000}}}, false);
    SynchroClip* pX1 = loop.clip(0, 0);
    SynchroClip* pA = loop.clip(0, 1);
    SynchroClip* pX2 = loop.clip(0, 2);
    SynchroClip* pB = loop.clip(1, 0);
    SynchroClip* pY = loop.clip(1, 1);
    uint32_t uOrder = 0;
    for (SynchroClip* pClip : {pX1, pA, pX2, pB, pY})
        pClip->orderIndex = uOrder++;
    // x1, x2 and y form an existing synchronisation group; a and b are in none.
    SynchroClipGroup* pOther = pSequence->syncGroups.groupAt(pSequence->syncGroups.createGroupWith(pX1));
    pOther->addItem(pX2);
    pOther->addItem(pY);
    loop.setRecord(loop.pEngine->matcher().exactTable(), pA, pB, 0, 0.9f);
    // joinSyncGroups is called directly, with the record stored for (a, b), instead of through
    // applyExactResults.
    MatchRecord* pRecord = pairMatchRecord(loop.pEngine->matcher().exactTable(), pA, pB, MatchLookup::Any);
    EXPECT_TRUE(loop.pEngine->joinSyncGroups(pA, pB, pRecord));
    EXPECT_TRUE(pA->syncPartners.contains(pB));
}
