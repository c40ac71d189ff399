/*
 * Checks the two cursor guards against the application's override-cursor stack. WaitCursor pushes
 * a wait shape, or a shape it is given, and pops it exactly once, either at release() or when it
 * goes out of scope. ModalArrowCursor pushes an arrow only when an override is already set.
 */
#include "ui/cursor_guards.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

Qt::CursorShape overrideShape()
{
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    // BitmapCursor stands for an empty stack here because neither guard pushes it in these tests.
    return pCursor ? pCursor->shape() : Qt::BitmapCursor; // BitmapCursor: no override
}

TEST(CursorGuardsTest, WaitCursorIsRestoredOnceOnEveryWayOut)
{
    QGuiApplication::setOverrideCursor(Qt::CrossCursor); // a caller's own override
    {
        WaitCursor wait;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        wait.release(); // before a message box
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    } // no second restore here
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    const auto leaveEarly = [] {
        WaitCursor busy(Qt::BusyCursor);
        if (overrideShape() == Qt::BusyCursor)
            return;
        ADD_FAILURE() << "busy cursor not shown";
    };
    // The lambda leaves by its early return, so the destructor alone must pop the busy cursor and
    // leave the caller's cross shape on top.
    leaveEarly();
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(overrideShape(), Qt::BitmapCursor);
}

TEST(CursorGuardsTest, ModalArrowOnlyOverAnOverride)
{
    {
        ModalArrowCursor arrow;
        // With no override set, the arrow guard pushes nothing.
        EXPECT_EQ(overrideShape(), Qt::BitmapCursor);
    }
    WaitCursor wait;
    {
        ModalArrowCursor arrow;
        EXPECT_EQ(overrideShape(), Qt::ArrowCursor);
    }
    EXPECT_EQ(overrideShape(), Qt::WaitCursor);
}

} // namespace
