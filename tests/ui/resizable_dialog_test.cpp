/*
 * Tests the edge-resizing of frameless dialogs in three layers: the pure hitResizeZone function on
 * a 300 x 200 window through a table of offsets, then uiResizableDialog driven by synthetic mouse
 * events from mouse_events.h, checking geometry, resize state and cursor shapes, and finally the
 * title bar of uiFrameDummyDlg dragging its window. The dialog fixture places the window at (100,
 * 100) with size 300 x 200, so a global point such as (398, 200) lies 2 px inside its right edge.
 */
#include "mouse_events.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/resizable_dialog.h"

#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// offset is relative to the window's top-left corner; bInside is true only for a point inside the
// window and outside every band.
struct ZoneCase {
    QPoint offset;
    ResizeZone zone;
    bool bInside;
};

// Window of 300 x 200.
class ResizeZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ResizeZoneTest, PicksTheFirstMatchingBand)
{
    const ZoneCase& c = GetParam();
    const ResizeHit hit = hitResizeZone(c.offset, QSize(300, 200));
    EXPECT_EQ(hit.zone, c.zone);
    EXPECT_EQ(hit.bInside, c.bInside);
}

// Per the table, a band is at least 5 px deep but less than 12 px, reaches outside the window, and
// counts as a corner within 20 px of an end of its edge but not at 30 px.
INSTANTIATE_TEST_SUITE_P(
    Bands, ResizeZoneTest,
    ::testing::Values(ZoneCase{{5, 10}, ResizeZone::TopLeft, false},   // the left band's corner wins over the edge
                      ZoneCase{{5, 30}, ResizeZone::Left, false},      // below the corner's reach
                      ZoneCase{{-5, 100}, ResizeZone::Left, false},    // outside the window, in the band
                      ZoneCase{{5, 190}, ResizeZone::BottomLeft, false},
                      ZoneCase{{295, 195}, ResizeZone::BottomRight, false}, // right band before bottom band
                      ZoneCase{{295, 10}, ResizeZone::TopRight, false},
                      ZoneCase{{295, 100}, ResizeZone::Right, false},
                      ZoneCase{{20, 5}, ResizeZone::TopLeft, false},   // top band, within a corner's reach
                      ZoneCase{{280, 5}, ResizeZone::TopRight, false},
                      ZoneCase{{150, 5}, ResizeZone::Top, false},
                      ZoneCase{{150, 195}, ResizeZone::Bottom, false},
                      ZoneCase{{20, 195}, ResizeZone::BottomLeft, false},
                      ZoneCase{{150, 100}, ResizeZone::None, true},    // inner part
                      ZoneCase{{12, 12}, ResizeZone::None, true},      // 12 px away is outside every band
                      ZoneCase{{5, 250}, ResizeZone::None, false},     // left band beyond the height
                      ZoneCase{{350, 5}, ResizeZone::None, false}));   // top band beyond the width

class ResizableDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // The 200 x 150 minimum is what the first drag test runs into.
        dialog.setMinimumSize(200, 150);
        dialog.setGeometry(100, 100, 300, 200);
        dialog.setResizeEnabled(true);
        dialog.setMouseTracking(true); // hover moves reach only tracking widgets; the forms set it
        dialog.show();
        // Waits for the window to be exposed so that global mouse positions land on the shown
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    uiResizableDialog dialog;
};

TEST_F(ResizableDialogTest, TopLeftCornerPastTheMinimumKeepsTheBottomRightCorner)
{
    const QRect before = dialog.frameGeometry();
    // 2 px inside the top-left corner; dragging by (250, 200) would leave 50 x 0, so the minimum
    // size clamps it and the bottom-right corner, (399, 299), stays put.
    pressAt(&dialog, QPoint(102, 102));
    EXPECT_EQ(dialog.resizeState(), ResizeZone::TopLeft);
    EXPECT_EQ(dialog.cursor().shape(), Qt::SizeFDiagCursor);
    dragTo(&dialog, QPoint(352, 302));
    releaseAt(&dialog, QPoint(352, 302));

    EXPECT_EQ(dialog.size(), QSize(200, 150));
    EXPECT_EQ(dialog.frameGeometry().bottomRight(), before.bottomRight());
    EXPECT_EQ(dialog.resizeState(), ResizeZone::None);
}

TEST_F(ResizableDialogTest, EdgesFollowTheMouse)
{
    // Right edge: only x follows, so +50 widens the window to 350 and the vertical move is
    // ignored.
    pressAt(&dialog, QPoint(398, 200)); // right edge
    dragTo(&dialog, QPoint(448, 260));
    releaseAt(&dialog, QPoint(448, 260));
    EXPECT_EQ(dialog.geometry(), QRect(100, 100, 350, 200));

    // Top edge: only y follows, so -50 moves the top to 50 and the height grows to 250, keeping
    // the bottom.
    pressAt(&dialog, QPoint(250, 102)); // top edge
    dragTo(&dialog, QPoint(10, 52));
    releaseAt(&dialog, QPoint(10, 52));
    EXPECT_EQ(dialog.geometry(), QRect(100, 50, 350, 250));
}

TEST_F(ResizableDialogTest, MoveWithTwoButtonsHeldDoesNotResize)
{
    pressAt(&dialog, QPoint(398, 298));
    // The move carries the right button as well as the left, and the size must not change.
    dragTo(&dialog, QPoint(450, 350), Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(dialog.size(), QSize(300, 200));
}

TEST_F(ResizableDialogTest, CallersWaitCursorSurvivesAResize)
{
    // Afterwards the caller's wait cursor must still be on top, and one restore must empty the
    // stack, so the resize may leave no cursor of its own behind.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    pressAt(&dialog, QPoint(398, 298));
    dragTo(&dialog, QPoint(420, 320));
    releaseAt(&dialog, QPoint(420, 320));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ResizableDialogTest, HoverSetsZoneAndArrowCursorsAndLeavesThemBeyondTheExtent)
{
    hoverAt(&dialog, QPoint(398, 200));
    EXPECT_EQ(dialog.cursor().shape(), Qt::SizeHorCursor);
    // 3 px inside the left edge but 400 px below the window, outside every zone, so the previous
    // horizontal cursor stays.
    hoverAt(&dialog, QPoint(103, 600)); // left band, far below the window
    EXPECT_EQ(dialog.cursor().shape(), Qt::SizeHorCursor);
    // The inner part of the window sets the arrow back.
    hoverAt(&dialog, QPoint(250, 200));
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ResizableDialogTest, DisabledResizingOnlyReachesTheBase)
{
    dialog.setResizeEnabled(false);
    hoverAt(&dialog, QPoint(398, 200));
    pressAt(&dialog, QPoint(398, 298));
    dragTo(&dialog, QPoint(450, 350));
    releaseAt(&dialog, QPoint(450, 350));
    // No cursor was ever set on the widget, and the drag neither resized it nor entered a resize
    // state.
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    EXPECT_EQ(dialog.resizeState(), ResizeZone::None);
}

TEST(TitleBarTest, DragsItsWindowWithTheLeftButton)
{
    uiFrameDummyDlg frame;
    frame.move(50, 50);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    uiTitleBar* pBar = frame.ui.titleBar;
    // A point 40 px in and 10 px down the title bar, in global coordinates.
    const QPoint grab = pBar->mapToGlobal(QPoint(40, 10));
    const QPoint start = frame.frameGeometry().topLeft();

    sendMouse(pBar, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // The move reports both buttons held, and the title bar still drags the window by the full
    // offset.
    sendMouse(pBar, QEvent::MouseMove, grab + QPoint(100, 60), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    sendMouse(pBar, QEvent::MouseButtonRelease, grab + QPoint(100, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frame.frameGeometry().topLeft(), start + QPoint(100, 60));

    // After the release, moves no longer drag.
    sendMouse(pBar, QEvent::MouseMove, grab, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(frame.frameGeometry().topLeft(), start + QPoint(100, 60));
}

} // namespace
