/*
 * Tests uiPopup from outside by finding its child QTimer, QPropertyAnimation and QLabel, and by
 * calling its hideAnimation slot by name as if the timer had fired. Before each test a 400×300
 * window at 100,100 is shown and exposed, and a popup is made on it. The cursor is then parked at
 * the screen origin, away from the popup.
 */
#include "ui/popup.h"

#include <QCursor>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        popup = new uiPopup(&window);
        QCursor::setPos(0, 0);
    }

    QTimer* timer() const { return popup->findChild<QTimer*>(); }
    QPropertyAnimation* animation() const { return popup->findChild<QPropertyAnimation*>(); }
    QLabel* label() const { return popup->findChild<QLabel*>(); }
    // invokeMethod by name reaches only methods the meta-object system knows, such as slots.
    void checkTimer() { QMetaObject::invokeMethod(popup, "hideAnimation"); }
    // Jumping to the duration finishes the running fade at once, with its end value applied.
    void endAnimation() { animation()->setCurrentTime(animation()->duration()); }
    bool fadingOut() const
    {
        // A running animation toward 0 is the fade out; the fade in ends at 1.
        return animation()->state() == QAbstractAnimation::Running && animation()->endValue().toDouble() == 0.0;
    }

    QWidget window;
    uiPopup* popup = nullptr;
};

TEST_F(PopupTest, DurationsArmTheTimerOrNot)
{
    const struct {
        int duration;
        int interval; // 0: no timer
    } cases[] = {{15000, 15000}, {1, 1}, {5000, 5000}, {-2, 5000}, {0, 0}, {-1, 0}, {-3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        popup->show(QStringLiteral("Note"), c.duration);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(timer()->isActive(), c.interval != 0);
        if (c.interval != 0) {
            EXPECT_EQ(timer()->interval(), c.interval);
        }
        EXPECT_EQ(animation()->endValue().toDouble(), 1.0);
    }
}

TEST_F(PopupTest, FadesOutAtTheTimerAndHidesAtTheEndOfTheFade)
{
    popup->show(QStringLiteral("Synchronized"), 15000);
    endAnimation(); // the fade-in's end does not hide
    EXPECT_TRUE(popup->isVisible());
    checkTimer();
    EXPECT_TRUE(fadingOut());
    EXPECT_FALSE(timer()->isActive());
    endAnimation();
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PopupTest, StaysWhileTheMouseIsOverItRecheckingEveryThreeSeconds)
{
    popup->show(QStringLiteral("Synchronized"), 15000);
    endAnimation();
    QCursor::setPos(popup->mapToGlobal(popup->rect().center()));
    // With the cursor over the popup, the timer is rearmed for 3000 ms instead of fading.
    checkTimer();
    EXPECT_FALSE(fadingOut());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 3000);
    QCursor::setPos(0, 0);
    checkTimer();
    EXPECT_TRUE(fadingOut());
}

TEST_F(PopupTest, UntilTheMouseMovesWaitsForAMove)
{
    QCursor::setPos(10, 10);
    popup->show(QStringLiteral("Stopped"), uiPopup::kUntilMouseMoves);
    endAnimation();
    // The cursor has not moved since the show, so the 5000 ms wait starts again.
    checkTimer();
    EXPECT_FALSE(fadingOut());
    EXPECT_EQ(timer()->interval(), 5000);
    EXPECT_TRUE(timer()->isActive());

    QCursor::setPos(popup->mapToGlobal(popup->rect().center())); // moved, but onto the popup
    checkTimer();
    EXPECT_FALSE(fadingOut());
    EXPECT_EQ(timer()->interval(), 3000);

    QCursor::setPos(20, 20);
    checkTimer();
    EXPECT_TRUE(fadingOut());
}

TEST_F(PopupTest, UntilNextShowIgnoresTheTimer)
{
    popup->show(QStringLiteral("Reading"), uiPopup::kUntilNextShow);
    endAnimation();
    checkTimer();
    EXPECT_FALSE(fadingOut());
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(PopupTest, PlacesSmallAtTheAnchorAndLargeInTheMiddle)
{
    popup->show(QStringLiteral("Small"), 5000, 0);
    EXPECT_EQ(popup->pos(), QPoint(0, 0));

    // With this anchor, a small popup's right and bottom edges sit 35 pixels inside the 400×300
    // window.
    popup->setAnchor(PopupAnchor{2, 35, 3, 35});
    popup->show(QStringLiteral("Small"), 5000, 0);
    EXPECT_EQ(popup->geometry().right() + 1, 400 - 35);
    EXPECT_EQ(popup->geometry().bottom() + 1, 300 - 35);

    // Type 1 centres the popup in the window and sets a 16px font.
    popup->show(QStringLiteral("Large notice in the middle"), 5000, 1);
    EXPECT_EQ(popup->x(), 400 / 2 - popup->width() / 2);
    EXPECT_EQ(popup->y(), 300 / 2 - popup->height() / 2);
    EXPECT_TRUE(label()->styleSheet().contains(QStringLiteral("font-size: 16px")));

    const QPoint large = popup->pos();
    popup->show(QStringLiteral("Large notice in the middle"), 5000, 7); // unknown type: stays
    EXPECT_EQ(popup->pos(), large);
}

TEST_F(PopupTest, TextsArePlainButTheRichPath)
{
    popup->show(QStringLiteral("<a href=\"https://morvanta.example/\">site</a>"));
    // Markup given to show is displayed as plain text; only showRichText turns on rich text and
    // the opening of links.
    EXPECT_EQ(label()->textFormat(), Qt::PlainText);
    popup->showRichText(QStringLiteral("<a href=\"https://morvanta.example/\">site</a>"), 5000, 0);
    EXPECT_EQ(label()->textFormat(), Qt::RichText);
    EXPECT_TRUE(label()->openExternalLinks());
    popup->show(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(label()->textFormat(), Qt::PlainText);
}

} // namespace
