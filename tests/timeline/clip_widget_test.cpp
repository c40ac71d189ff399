/*
 * Tests the timeline clip widget: its colour key from the clip's state and whether its file
 * exists, the outline and hatching drawn while its media file is hovered or selected, the waveform
 * pictures renderPicture draws from peak segments, and the rendering a paint starts off the GUI
 * thread. showClip builds a one-clip camera sequence with ResultModelBuilder, shows its view at a
 * fixed size and returns the clip's widget. Results are checked by sampling pixels from grab()
 * images and from rendered snapshots.
 */
#include "timeline_test_support.h"

#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "timeline/clip_picture.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_content.h"
#include "timeline/timeline_view.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <climits>

using namespace testmodel;
using namespace timelinetest;

namespace {

// Waveform bars are drawn in this colour and compared pixel by pixel.
const QColor kBar(250, 250, 250);

// True only when the pixel at (iX, iY) is exactly the bar colour.
bool isBar(const QImage& image, int iX, int iY)
{
    return image.pixelColor(iX, iY) == kBar;
}

// Packs what renderPicture reads: the picture size, the clip's length and in-offset in
// milliseconds, and the peak segments, moved in.
ClipPictureSnapshot snapshot(QSize size, qint64 iDurationMs, qint64 iInOffsetMs, PeakSegmentDeque segments)
{
    ClipPictureSnapshot shot;
    shot.size = size;
    shot.durationMs = iDurationMs;
    shot.inOffsetMs = iInOffsetMs;
    shot.segments = std::move(segments);
    return shot;
}

class ClipWidgetTest : public ::testing::Test {
protected:
    // The timeline view is registered before any test builds or shows a view.
    void SetUp() override { registerTimelineView(); }

    // One clip of 4 s at 0 on a camera track, 200 px wide, 40 px tall.
    uiSynchroClip* showClip(const QString& sFile = QStringLiteral("clip.mov"))
    {
        SynchroSequence* pSeq = builder.build({{0, SourceType::Camera, {{0, 4000, 0, sFile}}}}, true);
        uiSynchroSequence* pView = viewOf(pSeq);
        // 1000 rows' worth of height is not needed: 40 px rows from a 44 px tall view.
        showWithViewport(pView, QSize(203, 44));
        // The content is laid out for 4000 ms, the clip's length, and its clip widgets are placed
        // before the widget is returned.
        pView->updateContent(4000);
        pView->content()->updateClips();
        return builder.clip(0, 0)->widget;
    }

    ResultModelBuilder builder;
    // Passed to renderPicture as a cancel flag that is never set.
    const std::atomic<bool> notCancelled{false};
};

TEST_F(ClipWidgetTest, ColourKeysFollowTheClipsState)
{
    struct Case {
        const char* name;
        uint16_t state;
        bool comparing;
        bool fileExists;
        int key;
    };
    const Case cases[] = {
        {"comparing", ClipState::Synced, true, true, ClipColorKey::Comparing},
        {"synchronized", ClipState::Synced | ClipState::OutOfMatching, false, false, ClipColorKey::Synced},
        {"blocked", ClipState::Blocked | ClipState::HalfBlocked | ClipState::OutOfMatching, false, true,
         ClipColorKey::Blocked},
        {"missing", 0, false, false, ClipColorKey::Missing},
        {"none", 0, false, true, ClipColorKey::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sFile = QStringLiteral("%1.mov").arg(c.name);
        // Only files created here exist, so before any state change the key is None for an
        // existing file and Missing otherwise.
        if (c.fileExists)
            builder.createFile(sFile);
        uiSynchroClip* pWidget = showClip(sFile);
        EXPECT_EQ(pWidget->colorKey(), c.fileExists ? ClipColorKey::None : ClipColorKey::Missing);
        // The cases fix the order of precedence: comparing wins over Synced, Synced and Blocked
        // win over a missing file, and with no state the file decides between Missing and None.
        pWidget->clip()->changeState(c.state);
        pWidget->sourceChanged();
        if (c.comparing)
            emit pWidget->clip()->stateUpdated(true);
        EXPECT_EQ(pWidget->colorKey(), c.key);
        const QImage image = pWidget->grab().toImage();
        // Pixel (5, 5) lies inside the clip, so it must show the colour mapped to the key.
        EXPECT_EQ(image.pixelColor(5, 5), clipStateColors.value(c.key));
        // The comparison ends: the state colour returns.
        emit pWidget->clip()->stateUpdated(false);
        EXPECT_NE(pWidget->colorKey(), ClipColorKey::Comparing);
    }
}

TEST_F(ClipWidgetTest, PathFixerHighlightsHatchAndOutlineTheClip)
{
    builder.createFile(QStringLiteral("clip.mov"));
    uiSynchroClip* pWidget = showClip();
    MediaFile* pFile = pWidget->clip()->mediaLink->file();
    const QColor background = clipStateColors.value(ClipColorKey::None);
    // Counts the pixels of one colour in the 36 × 10 block at x 4 to 39 and y 4 to 13, inside the
    // clip's border.
    const auto countInterior = [](const QImage& image, const QColor& color) {
        int iCount = 0;
        for (int y = 4; y < 14; ++y) {
            for (int x = 4; x < 40; ++x)
                iCount += image.pixelColor(x, y) == color ? 1 : 0;
        }
        return iCount;
    };

    QImage plain = pWidget->grab().toImage();
    // Unhighlighted, the block is all background, and column 0, the border, is darker than the
    // background.
    EXPECT_EQ(countInterior(plain, background), 36 * 10);
    const QColor translucentBorder = plain.pixelColor(0, 20);
    EXPECT_LT(translucentBorder.red(), background.red());

    // Hovering the file turns the border white and draws white hatching inside.
    emit pFile->selected(ui::SelectHovered, true);
    QImage hovered = pWidget->grab().toImage();
    EXPECT_EQ(hovered.pixelColor(0, 20), QColor(255, 255, 255));
    EXPECT_GT(countInterior(hovered, QColor(255, 255, 255)), 0);

    emit pFile->selected(ui::SelectSelected, true);
    emit pFile->selected(ui::SelectHovered, false);
    // With hover cleared, selection remains: the border returns to its plain colour and no white
    // is drawn, but part of the block is covered by a pattern that is not white.
    EXPECT_EQ(pWidget->highlight(), ui::SelectSelected);
    QImage selected = pWidget->grab().toImage();
    EXPECT_EQ(selected.pixelColor(0, 20), translucentBorder);
    EXPECT_EQ(countInterior(selected, QColor(255, 255, 255)), 0);
    EXPECT_GT(countInterior(selected, background), 0);
    EXPECT_LT(countInterior(selected, background), 36 * 10);

    emit pFile->selected(ui::SelectSelected, false);
    // Clearing the selection must give back exactly the plain image.
    EXPECT_EQ(pWidget->grab().toImage(), plain);
}

TEST_F(ClipWidgetTest, RenderPictureDrawsOneBarPerColumnOfTicks)
{
    // 4 s in 200 px: 100 ticks for 202 columns, so every tick a bar about 2 px wide.
    const QSize size(200, 40); // half 20, amplitude 16: full bars from y 5 to 37
    // Full positive and negative peaks over ticks 0 to 100 give bars from y 5 to y 36 in every
    // covered column, leaving column 0 empty.
    QImage full = renderPicture(snapshot(size, 4000, 0, {flatSegment(0, 100, 255, 255)}), notCancelled);
    ASSERT_EQ(full.size(), size);
    EXPECT_TRUE(isBar(full, 1, 5));
    EXPECT_TRUE(isBar(full, 2, 36));
    EXPECT_FALSE(isBar(full, 1, 4));
    EXPECT_FALSE(isBar(full, 1, 37));
    EXPECT_FALSE(isBar(full, 0, 10));
    EXPECT_TRUE(isBar(full, 199, 10)); // the last tick reaches the right edge

    // Silence: bars of height 0, only the centre line.
    QImage silent = renderPicture(snapshot(size, 4000, 0, {flatSegment(0, 100, 0, 0)}), notCancelled);
    EXPECT_TRUE(isBar(silent, 50, 20));
    EXPECT_FALSE(isBar(silent, 50, 19));
    EXPECT_FALSE(isBar(silent, 50, 21));

    // An in-offset of 60 s starts at tick 1500, drawn from x 1.
    QImage offset =
        renderPicture(snapshot(size, 4000, 60000, {flatSegment(1400, 1500, 255, 255), flatSegment(1500, 1600, 255, 0)}),
                      notCancelled);
    // At 40 ms a tick, 60000 ms is tick 1500, so the picture begins with the second segment: bars
    // reach y 6 above the centre but nothing below it.
    EXPECT_TRUE(isBar(offset, 1, 6));
    EXPECT_FALSE(isBar(offset, 0, 6));
    EXPECT_FALSE(isBar(offset, 1, 30)); // no negative peaks from tick 1500 on

    // Near the end of 32-bit time the ticks are still right.
    const qint64 iLateMs = INT32_MAX - 1000;
    // The tick comes from clipTickOfMs so the segment lines up with the tick the renderer derives
    // for this offset.
    const qint32 iLateTick = qint32(clipTickOfMs(iLateMs));
    QImage late =
        renderPicture(snapshot(size, 4000, iLateMs, {flatSegment(iLateTick, iLateTick + 100, 255, 255)}), notCancelled);
    EXPECT_TRUE(isBar(late, 1, 6));
    EXPECT_TRUE(isBar(late, 150, 30));

    // A 30 ms clip has no tick: the centre line only.
    QImage tiny = renderPicture(snapshot(size, 30, 0, {flatSegment(0, 10, 255, 255)}), notCancelled);
    EXPECT_TRUE(isBar(tiny, 100, 20));
    EXPECT_FALSE(isBar(tiny, 1, 6));

    // A cancelled rendering gives no picture.
    const std::atomic<bool> cancelled{true};
    // A cancel flag that is already set makes renderPicture return a null image.
    EXPECT_TRUE(renderPicture(snapshot(size, 4000, 0, {flatSegment(0, 100, 255, 255)}), cancelled).isNull());
}

TEST_F(ClipWidgetTest, APaintRendersThePictureOffTheGuiThreadAndAResizeRendersAnew)
{
    builder.addPeaks(QStringLiteral("clip.mov"), flatSegment(0, 100, 255, 255));
    uiSynchroClip* pWidget = showClip();
    // repaint starts the rendering; waitForPicture waits for that task, and waitUntil then polls
    // until a picture of the widget's size has reached it.
    pWidget->repaint();
    pWidget->waitForPicture();
    ASSERT_TRUE(waitUntil([pWidget] { return pWidget->picture().size() == pWidget->size(); }));
    const QImage shown = pWidget->grab().toImage();
    // (3, 10) lies on a bar of the full-scale peaks.
    EXPECT_EQ(shown.pixelColor(3, 10), kBar);

    // A wider content: the widget renders a picture of its new size.
    auto* pContent = qobject_cast<uiSynchroSequenceContent*>(pWidget->parentWidget()->parentWidget());
    // A content width of 403 gives the clip 400 px, just as 203 gave it 200.
    pContent->resize(403, pContent->height());
    pContent->relayoutClips();
    ASSERT_EQ(pWidget->width(), 400);
    pWidget->repaint();
    pWidget->waitForPicture();
    EXPECT_TRUE(waitUntil([pWidget] { return pWidget->picture().size() == pWidget->size(); }));

    // New peaks replace the picture.
    builder.addPeaks(QStringLiteral("clip.mov"), flatSegment(0, 100, 0, 0));
    // Adding peaks for the file drops the current picture at once.
    EXPECT_TRUE(pWidget->picture().isNull());
}

TEST_F(ClipWidgetTest, NoPictureWithoutPeaksAndAWidgetDestroyedMidTaskIsSafe)
{
    // bare.mov has no peaks and no file, so no picture is made and the clip is painted in the
    // Missing colour.
    uiSynchroClip* pBare = showClip(QStringLiteral("bare.mov"));
    pBare->repaint();
    pBare->waitForPicture();
    QApplication::processEvents();
    EXPECT_TRUE(pBare->picture().isNull());
    EXPECT_EQ(pBare->grab().toImage().pixelColor(5, 5), clipStateColors.value(ClipColorKey::Missing));

    // A one-hour clip at 4000 px keeps its task busy while the widget dies.
    builder.addPeaks(QStringLiteral("long.mov"), flatSegment(0, 90000, 200, 100));
    SynchroSequence* pSeq =
        builder.build({{0, SourceType::Camera, {{0, 3600000, 0, QStringLiteral("long.mov")}}}}, true);
    uiSynchroSequence* pView = viewOf(pSeq);
    showWithViewport(pView, QSize(4003, 44));
    pView->updateContent(3600000);
    pView->content()->updateClips();
    QPointer<uiSynchroClip> pLong = builder.clip(0, 0)->widget;
    for (int i = 0; i < 5; ++i) {
        pLong->repaint();
        pLong->resize(pLong->width() - 1, pLong->height()); // every paint needs a new picture
    }
    // Deleting the widget while renders are running must leave the clip with one reference and no
    // view attached; processEvents then runs the pending events after the widget is gone.
    delete pLong.data();
    EXPECT_EQ(builder.clip(0, 0)->refCount(), 1);
    EXPECT_FALSE(builder.clip(0, 0)->viewAttached.load());
    QApplication::processEvents();
}

} // namespace
