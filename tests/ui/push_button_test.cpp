/*
 * Checks that a disabled uiPushButton stops repainting once shown: an event filter counts Paint
 * events over fifty rounds of processEvents, and the count must stay between one and three with
 * the text unchanged.
 */
#include "ui/push_button.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets each event through to the button.
        return false;
    }
};

TEST(PushButtonTest, DisabledButtonPaintsABoundedNumberOfTimes)
{
    uiPushButton button;
    button.setText(QStringLiteral("SYNCHRONIZE"));
    button.setEnabled(false);
    PaintCounter counter;
    button.installEventFilter(&counter);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 3);
    EXPECT_EQ(button.text(), QStringLiteral("SYNCHRONIZE"));
}

} // namespace
