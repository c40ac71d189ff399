/*
 * Covers the Sequence model: default settings, filing tracks by global index and by index within
 * their kind, removing tracks, and releasing everything on destruction. It also checks that a
 * Project owns its sequences and media links. Sequences and tracks are reference counted: each
 * test releases what it creates, and takes an extra reference before removing anything it still
 * inspects afterwards.
 */
#include "model/media_file.h"
#include "model/media_link.h"
#include "model/project.h"
#include "model/sequence.h"

#include "track_builder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SequenceSettings, FreshSettingsAndResets)
{
    SequenceSettings settings;
    EXPECT_EQ(settings.name, QStringLiteral("Sequence"));
    EXPECT_EQ(settings.duration, 0); // an imported sequence is as long as its clips
    EXPECT_EQ(settings.maxEnd, 2147483647);
    EXPECT_EQ(settings.videoFormat, nullptr);
    EXPECT_EQ(settings.channelSystem.layoutId, -1);
    EXPECT_EQ(settings.startTimecode.fps, 25u);
    EXPECT_EQ(settings.startTimecode.rate.den, 1);

    Sequence* pBare = new Sequence();
    EXPECT_EQ(pBare->settings.duration, 0);
    EXPECT_EQ(pBare->settings.name, QStringLiteral("Sequence"));
    // A new sequence is its own origin.
    EXPECT_EQ(pBare->origin, pBare);
    pBare->release();

    settings.name = QStringLiteral("Edit 1");
    settings.audioRate = 48000;
    settings.renderColorSpace = QStringLiteral("Rec. 709");
    settings.duration = 45000;
    // Building from a settings pointer copies every field, including the non-default duration,
    // audio rate and colour space.
    Sequence* pCopied = new Sequence(&settings);
    EXPECT_EQ(pCopied->settings.duration, 45000);
    EXPECT_EQ(pCopied->settings.name, QStringLiteral("Edit 1"));
    EXPECT_EQ(pCopied->settings.audioRate, 48000);
    EXPECT_EQ(pCopied->settings.renderColorSpace, QStringLiteral("Rec. 709"));
    pCopied->release();

    BasicSequenceSettings base;
    base.duration = 5;
    base.reset();
    EXPECT_EQ(base.duration, 60000);
}

// Checks each track's back-pointer and that its global index equals its position in allTracks. It
// also checks that trackAt with the track's kind and kind index finds it again. Any inconsistency
// between the two numberings fails here.
void expectIndicesConsistent(const Sequence& sequence)
{
    for (size_t u = 0; u < sequence.allTracks.size(); ++u) {
        const Track* pTrack = sequence.allTracks[u];
        EXPECT_EQ(pTrack->sequence, &sequence);
        EXPECT_EQ(pTrack->globalIndex, static_cast<int32_t>(u));
        EXPECT_EQ(sequence.trackAt(pTrack->kindIndex, pTrack->kind), pTrack);
    }
}

TEST(Sequence, FilesAndRemovesTracks)
{
    Sequence* pSequence = new Sequence();
    auto* pVideo = new VideoTrack();
    auto* pAudio0 = new AudioTrack();
    auto* pAudio1 = new AudioTrack();
    auto* pAudio2 = new AudioTrack();
    for (Track* pTrack : std::initializer_list<Track*>{pVideo, pAudio0, pAudio1, pAudio2})
        pSequence->addTrack(pTrack, -1, true);
    EXPECT_EQ(pSequence->trackCount(), 4u);
    EXPECT_EQ(pSequence->trackCountOfKind(TrackKind::Audio), 3u);
    // An unknown kind value gives a count of 0 rather than an error.
    EXPECT_EQ(pSequence->trackCountOfKind(7), 0u);
    expectIndicesConsistent(*pSequence);

    // The extra reference keeps the track alive after removal. The count of 1 afterwards shows
    // that the sequence dropped its own reference.
    pAudio0->addRef();
    pSequence->removeTrack(0, TrackKind::Audio);
    EXPECT_EQ(pAudio0->sequence, nullptr);
    EXPECT_EQ(pAudio0->globalIndex, -1);
    EXPECT_EQ(pAudio0->kindIndex, -1);
    EXPECT_EQ(pAudio0->refCount(), 1);
    pAudio0->release();
    // Later audio tracks move down by one in both numberings.
    EXPECT_EQ(pAudio1->kindIndex, 0);
    EXPECT_EQ(pAudio2->kindIndex, 1);
    EXPECT_EQ(pAudio1->globalIndex, 1);
    EXPECT_EQ(pAudio2->globalIndex, 2);
    expectIndicesConsistent(*pSequence);

    // Inserting at an index within the kind, appended globally.
    auto* pFirstAudio = new AudioTrack();
    // With true the index counts within the kind. The new track becomes audio 0 but goes to the
    // end globally, at 3.
    pSequence->addTrack(pFirstAudio, 0, true);
    EXPECT_EQ(pFirstAudio->kindIndex, 0);
    EXPECT_EQ(pFirstAudio->globalIndex, 3);
    EXPECT_EQ(pAudio2->kindIndex, 2);
    // Inserting at a global index, appended to its kind.
    auto* pFirstVideo = new VideoTrack();
    // With false the index is global. The new video track becomes global 0 but comes after pVideo
    // within its kind, so its kind index is 1.
    pSequence->addTrack(pFirstVideo, 0, false);
    EXPECT_EQ(pFirstVideo->globalIndex, 0);
    EXPECT_EQ(pFirstVideo->kindIndex, 1);
    expectIndicesConsistent(*pSequence);

    int32_t iIndex = 0;
    // The global order is now pFirstVideo, pVideo, pAudio1, pAudio2, pFirstAudio. Global index 4
    // is therefore audio with kind index 0.
    EXPECT_EQ(pSequence->trackKindAndIndex(4, iIndex), static_cast<int32_t>(TrackKind::Audio));
    EXPECT_EQ(iIndex, 0);
    // An out-of-range index returns -1 and also sets the out parameter to -1.
    EXPECT_EQ(pSequence->trackKindAndIndex(9, iIndex), -1);
    EXPECT_EQ(iIndex, -1);
    pSequence->release();
}

TEST(Sequence, TrackOfAnAbsentKindRaisesOutOfRange)
{
    Sequence* pSequence = new Sequence();
    pSequence->addTrack(new VideoTrack());
    try {
        pSequence->trackAt(0, TrackKind::Audio);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        // The exception text is pinned exactly, so a change in how trackAt looks up kinds changes
        // this test.
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
    pSequence->release();
}

TEST(Sequence, DestructionReleasesTracksClipsAndLinkGroups)
{
    Sequence* pSequence = new Sequence();
    auto* pVideo = new VideoTrack();
    auto* pAudio = new AudioTrack();
    pSequence->addTrack(pVideo);
    pSequence->addTrack(pAudio);
    auto video = trackfix::fill(*pVideo, {{0, 1000}, {1000, 1000}});
    auto audio = trackfix::fill(*pAudio, {{0, 1000}, {1000, 1000}}, ClipType::Audio);
    video[0]->linkWith(audio[0]);
    video[1]->linkWith(audio[1]);
    // The links chain audio[0] to both video clips, so destruction must handle a clip that belongs
    // to more than one link.
    video[1]->linkWith(audio[0]);
    pSequence->release(); // the sanitizers report any leak or dangling link
}

TEST(Project, HoldsSequencesAndOwnsLinks)
{
    MediaFile file(QStringLiteral("/nowhere/a.mov"));
    Project project;
    Sequence* pSequence = new Sequence();
    project.addSequence(pSequence);
    MediaLink* pLink = project.addMediaLink(&file);
    pLink->id = QStringLiteral("file-1");
    pLink->uid = QStringLiteral("U1");
    pLink->info.duration = 1234;
    MediaLink* pCopy = project.addMediaLinkCopy(pLink);
    EXPECT_EQ(pCopy->file(), &file);
    EXPECT_TRUE(pCopy->id.isEmpty());
    EXPECT_EQ(pCopy->uid, QStringLiteral("U1"));
    EXPECT_EQ(pCopy->info.duration, 1234);
    EXPECT_EQ(project.mediaLinkCount(), 2u);
    EXPECT_EQ(project.findMediaLink(QStringLiteral("file-1")), pLink);
    EXPECT_EQ(project.findMediaLink(QStringLiteral("file-2")), nullptr);
    EXPECT_EQ(project.indexOfSequence(pSequence), 0);

    // clear drops the project's own reference. The extra reference taken here keeps the sequence
    // alive to check that its count is back to 1.
    pSequence->addRef();
    project.clear();
    EXPECT_EQ(pSequence->refCount(), 1);
    EXPECT_EQ(project.sequenceCount(), 0u);
    EXPECT_EQ(project.mediaLinkCount(), 0u);
    EXPECT_EQ(project.indexOfSequence(pSequence), -1);
    pSequence->release();
}

} // namespace
