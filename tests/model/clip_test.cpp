/*
 * Checks the Clip lifecycle: creation by type, copying, symmetric linking and reference-counted
 * release. Linked clips form a group that stays alive while any member is referenced. TracedClip
 * records live instances in g_alive, so release scenarios can check for deleted clips and dangling
 * partner pointers. updateChannelSystem is checked against a MediaFile and MediaLink pair whose
 * channel layouts differ, so the chosen source is visible in the result.
 */
#include "model/clip.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(Clip, FactoryMakesTheClassOfTheType)
{
    struct Case {
        int32_t iAsked;
        int32_t iType;
    };
    // An unknown type, 7 or -1, falls back to type 0, the plain Clip class.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 0}, Case{-1, 0}}) {
        Clip* pClip = Clip::create(c.iAsked);
        EXPECT_EQ(pClip->type, c.iType) << c.iAsked;
        EXPECT_EQ(dynamic_cast<VideoClip*>(pClip) != nullptr, c.iType == 1);
        EXPECT_EQ(dynamic_cast<AudioClip*>(pClip) != nullptr, c.iType == 2);
        EXPECT_EQ(pClip->refCount(), 1);
        EXPECT_EQ(pClip->track, nullptr);
        EXPECT_EQ(pClip->mediaLink, nullptr);
        EXPECT_EQ(pClip->start, 0);
        // 2147483647 is INT32_MAX, the largest int32_t.
        EXPECT_EQ(pClip->fullDuration, 2147483647);
        EXPECT_EQ(pClip->inOffset, 0);
        EXPECT_EQ(pClip->duration, 1000);
        EXPECT_EQ(pClip->index, -1);
        EXPECT_EQ(pClip->auxIndex, -1);
        EXPECT_EQ(pClip->mark, 0);
        // A new clip is its own master until it is copied.
        EXPECT_EQ(pClip->master, pClip);
        EXPECT_EQ(pClip->channelSystem.layoutId, -1);
        EXPECT_TRUE(pClip->channelSystem.channelList.isEmpty());
        pClip->release();
    }
}

TEST(Clip, CopyIsANewUnlinkedClipWithTheSourcesMaster)
{
    Clip* pSource = Clip::create(ClipType::Audio);
    Clip* pPartner = Clip::create(ClipType::Video);
    pSource->linkWith(pPartner);
    pSource->start = 500;
    pSource->inOffset = 20;
    pSource->duration = 300;
    pSource->fullDuration = 900;
    pSource->auxIndex = 4;
    pSource->label = QStringLiteral("Teal");
    pSource->channelSystem.init(3, ChannelRouting::Renumber, 2);
    // This raises the count to 2, which is why the source is released twice at the end.
    pSource->addRef();

    // The copy constructor gives a fresh, unlinked, unowned clip with a count of 1 and the source
    // as its master. It copies the timing, label and channel fields, but resets auxIndex to -1.
    Clip copy(*pSource);
    copy.setMediaLink(nullptr);
    EXPECT_EQ(copy.auxIndex, -1);
    copy.auxIndex = 4;
    EXPECT_EQ(copy.refCount(), 1);
    EXPECT_EQ(copy.master, pSource);
    EXPECT_TRUE(copy.linkedClips.empty());
    EXPECT_EQ(copy.index, -1);
    EXPECT_EQ(copy.track, nullptr);
    EXPECT_EQ(copy.type, ClipType::Audio);
    EXPECT_EQ(copy.start, 500);
    EXPECT_EQ(copy.inOffset, 20);
    EXPECT_EQ(copy.duration, 300);
    EXPECT_EQ(copy.fullDuration, 900);
    EXPECT_EQ(copy.auxIndex, 4);
    EXPECT_EQ(copy.label, QStringLiteral("Teal"));
    EXPECT_EQ(copy.channelSystem, pSource->channelSystem);
    // Copying adds no link to the source's partner.
    EXPECT_EQ(pPartner->linkedClips.size(), 1u);

    pSource->release();
    pSource->release();
    pPartner->release();
}

TEST(Clip, LinksAreSymmetricAndSingle)
{
    Clip* pVideo = Clip::create(ClipType::Video);
    Clip* pAudio1 = Clip::create(ClipType::Audio);
    Clip* pAudio2 = Clip::create(ClipType::Audio);
    // A self-link and the repeated link from pAudio1 back to pVideo are both ignored. Each pair
    // appears once on each side.
    pVideo->linkWith(pVideo);
    EXPECT_TRUE(pVideo->linkedClips.empty());
    pVideo->linkWith(pAudio1);
    pAudio1->linkWith(pVideo);
    pVideo->linkWith(pAudio2);
    EXPECT_EQ(pVideo->linkedClips, (std::vector<Clip*>{pAudio1, pAudio2}));
    EXPECT_EQ(pAudio1->linkedClips, (std::vector<Clip*>{pVideo}));
    EXPECT_TRUE(pAudio2->isLinkedTo(pVideo));
    EXPECT_FALSE(pAudio1->isLinkedTo(pAudio2));
    // When several linked clips match, the first linked one of the type is returned.
    EXPECT_EQ(pVideo->linkedClipOfType(ClipType::Audio), pAudio1);
    EXPECT_EQ(pVideo->linkedClipOfType(ClipType::Video), nullptr);
    EXPECT_EQ(pVideo->unlinkAll(), 1);
    EXPECT_TRUE(pAudio1->linkedClips.empty());
    EXPECT_TRUE(pAudio2->linkedClips.empty());
    for (Clip* pClip : {pVideo, pAudio1, pAudio2})
        pClip->release();
}

// Clips that report their death, so release scenarios can check that no
// survivor lists a dead clip and that nothing outlives its group.
std::set<const Clip*> g_alive;
struct TracedClip : Clip {
    TracedClip() { g_alive.insert(this); }
    ~TracedClip() override { g_alive.erase(this); }
};

// Every partner that a survivor still lists must itself be alive. Otherwise that survivor holds a
// dangling pointer.
void expectNoDanglingPartners()
{
    for (const Clip* pClip : g_alive) {
        for (const Clip* pPartner : pClip->linkedClips)
            EXPECT_TRUE(g_alive.count(pPartner)) << "a survivor lists a deleted clip";
    }
}

// The clip count plus link pairs, given as indices into the clip vector built for each
// permutation.
struct LinkShape {
    const char* name;
    int iClips;
    std::vector<std::pair<int, int>> links;
};

// Every release order of pairs, chains and stars: the group lives while any
// of its clips is referenced and dies with the last one.
TEST(ClipRelease, LinkedGroupsDieWithTheirLastReferenceInAnyOrder)
{
    const LinkShape shapes[] = {
        {"pair", 2, {{0, 1}}},
        {"chain", 3, {{0, 1}, {1, 2}}},
        {"star", 4, {{0, 1}, {0, 2}, {0, 3}}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}},
    };
    for (const LinkShape& shape : shapes) {
        // The order starts sorted, so next_permutation visits every release order: 2 for the pair,
        // 6 for the chain and the triangle, and 24 for the star.
        std::vector<int> order(shape.iClips);
        for (int i = 0; i < shape.iClips; ++i)
            order[i] = i;
        do {
            std::vector<Clip*> clips;
            for (int i = 0; i < shape.iClips; ++i)
                clips.push_back(new TracedClip());
            for (const auto& link : shape.links)
                clips[link.first]->linkWith(clips[link.second]);
            for (size_t u = 0; u < order.size(); ++u) {
                clips[order[u]]->release();
                const bool bLast = u + 1 == order.size();
                // Until the final release, every clip of the group, including ones already
                // released, must stay alive. After the final release, none may remain.
                EXPECT_EQ(g_alive.size(), bLast ? 0u : static_cast<size_t>(shape.iClips)) << shape.name;
                expectNoDanglingPartners();
            }
            // Resets the tracking set for the next permutation; the group's clips are gone after
            // the last release.
            g_alive.clear();
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(ClipRelease, ReleasingAGroupKeptClipDropsItAlone)
{
    Clip* pA = new TracedClip();
    Clip* pB = new TracedClip();
    Clip* pC = new TracedClip();
    pA->linkWith(pB);
    pA->linkWith(pC);
    // The first release drops B's count to 0, but its links keep it alive.
    pB->release(); // kept alive by its group, count 0
    EXPECT_EQ(pB->refCount(), 0);
    // A release at count 0 deletes B and removes it from A's links. A and C are still referenced
    // and live on.
    pB->release(); // dropped for good; the others keep living
    EXPECT_EQ(g_alive.size(), 2u);
    EXPECT_EQ(pA->linkedClips, (std::vector<Clip*>{pC}));
    pC->release();
    // C is now at count 0, but A still references it through the link, so both survive. Releasing
    // A ends the group.
    EXPECT_EQ(g_alive.size(), 2u);
    pA->release();
    EXPECT_TRUE(g_alive.empty());
}

TEST(ClipRelease, DeletingALinkedClipDirectlyUnlinksIt)
{
    Clip* pA = Clip::create(ClipType::Video);
    Clip* pB = Clip::create(ClipType::Audio);
    pA->linkWith(pB);
    // The destructor removes the clip from its partners. Deleting a clip directly leaves no
    // dangling link.
    delete pB;
    EXPECT_TRUE(pA->linkedClips.empty());
    pA->release();
}

struct ChannelCase {
    const char* name;
    ChannelRefresh eRefresh;
    bool bFileRead;
    bool bLinkHasAudio;
    int32_t iLayoutBefore;
    int32_t iExpectedLayout;
};

TEST(Clip, UpdateChannelSystemByMode)
{
    // The file's layout is 1551 and the link's is 3. The expected id shows which source was taken:
    // the link when it has audio, otherwise the file. Never keeps -1. WhenUnset only fills an
    // unset system once the file is read. Always refreshes even before the file is read.
    const ChannelCase cases[] = {
        {"Never never refreshes", ChannelRefresh::Never, true, true, -1, -1},
        {"WhenUnset waits for the file", ChannelRefresh::WhenUnset, false, true, -1, -1},
        {"WhenUnset fills an unset system", ChannelRefresh::WhenUnset, true, true, -1, 3},
        {"WhenUnset keeps a set system", ChannelRefresh::WhenUnset, true, true, 4, 4},
        {"Always always refreshes", ChannelRefresh::Always, false, true, 4, 3},
        {"without audio in the link the file counts", ChannelRefresh::Always, true, false, -1, 1551},
    };
    for (const ChannelCase& c : cases) {
        MediaFile file(QStringLiteral("/nowhere/a.mov"));
        file.info()->valid = c.bFileRead;
        file.info()->channelSystem.init(1551, ChannelRouting::Renumber, 6);
        MediaLink link(&file);
        link.info.hasAudio = c.bLinkHasAudio;
        link.info.channelSystem.init(3, ChannelRouting::Renumber, 2);
        Clip* pClip = Clip::create(ClipType::Audio);
        pClip->mediaLink = &link;
        // A before-value of -1 leaves the clip's system in its default, unset state.
        if (c.iLayoutBefore > 0)
            pClip->channelSystem.init(c.iLayoutBefore, ChannelRouting::Renumber, 1);
        EXPECT_EQ(pClip->updateChannelSystem(c.eRefresh).layoutId, c.iExpectedLayout) << c.name;
        pClip->release();
    }
    Clip* pUnlinked = Clip::create(ClipType::Audio);
    // Without a media link there is nothing to copy from, even with Always.
    EXPECT_EQ(pUnlinked->updateChannelSystem(ChannelRefresh::Always).layoutId, -1);
    pUnlinked->release();
}

} // namespace
