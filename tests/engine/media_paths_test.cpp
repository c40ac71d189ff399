/*
 * Tests checkMediaPaths, which reports whether each clip's media file exists and can collect the
 * clips whose files are missing. SetUp builds three clips with named files. Each test creates only
 * some of those files with createFileOf, so the rest stay missing.
 */
#include "engine/media_paths.h"
#include "result_model_builder.h"

#include "model/media_file.h"
#include "model/media_link.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void createFileOf(const SynchroClip* pClip)
{
    QFile file(pClip->mediaLink->file()->path());
    // Opening for writing creates an empty file at the clip's path, and it closes when QFile
    // leaves scope. A failed ASSERT here only returns from this helper.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class MediaPathsTest : public ::testing::Test {
protected:
    // Two tracks: A1, A2 on the first, B1 on the second.
    void SetUp() override
    {
        sequence = builder.build({{1, SourceType::Camera, {{0, 1000, 0, "A1.mov"}, {2000, 1000, 0, "A2.mov"}}},
                                  {2, SourceType::Recorder, {{0, 5000, 0, "B1.wav"}}}});
    }

    testmodel::ResultModelBuilder builder;
    SynchroSequence* sequence = nullptr;
};

TEST_F(MediaPathsTest, ListsEveryMissingClipInTrackAndClipOrder)
{
    createFileOf(builder.clip(0, 1)); // A2 exists
    std::deque<SynchroClip*> missing;
    // Missing clips are listed in track order and then clip order: A1, then B1.
    EXPECT_FALSE(checkMediaPaths(*sequence, &missing));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], builder.clip(0, 0));
    EXPECT_EQ(missing[1], builder.clip(1, 0));
    EXPECT_FALSE(checkMediaPaths(*sequence));
}

TEST_F(MediaPathsTest, AllPresentIsTrueButAListThatAlreadyHoldsClipsIsNot)
{
    createFileOf(builder.clip(0, 0));
    createFileOf(builder.clip(0, 1));
    createFileOf(builder.clip(1, 0));
    EXPECT_TRUE(checkMediaPaths(*sequence));
    std::deque<SynchroClip*> missing;
    EXPECT_TRUE(checkMediaPaths(*sequence, &missing));
    EXPECT_TRUE(missing.empty());
    missing.push_back(builder.clip(0, 0));
    // A list that already holds a clip makes the check fail, and the preset clip stays its only
    // entry.
    EXPECT_FALSE(checkMediaPaths(*sequence, &missing));
    EXPECT_EQ(missing.size(), 1u);
}

TEST_F(MediaPathsTest, AFileNamedByAFileUrlIsFoundAtItsPath)
{
    createFileOf(builder.clip(0, 1));
    createFileOf(builder.clip(1, 0));
    SynchroClip* pClip = builder.clip(0, 0);
    const QString sPath = pClip->mediaLink->file()->fileInfo().absoluteFilePath();
    createFileOf(pClip);
    QUrl url = QUrl::fromLocalFile(sPath);
    // A file URL with the host localhost, fully encoded, must still resolve to the local path.
    url.setHost(QStringLiteral("localhost"));
    MediaFile urlFile(url.toString(QUrl::FullyEncoded));
    MediaLink urlLink(&urlFile);
    MediaLink* pOriginal = pClip->mediaLink;
    pClip->mediaLink = &urlLink;
    EXPECT_TRUE(checkMediaPaths(*sequence));
    // The clip is pointed back at its own link before the local urlLink goes out of scope.
    pClip->mediaLink = pOriginal;
}

TEST(MediaPathsEmptyTest, ASequenceWithoutTracksHasNothingMissing)
{
    testmodel::ResultModelBuilder builder;
    SynchroSequence* pSequence = builder.build({});
    // With no tracks there is no clip to miss, so the check passes.
    EXPECT_TRUE(checkMediaPaths(*pSequence));
}

} // namespace
