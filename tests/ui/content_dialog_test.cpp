/*
 * Tests uiContentDummyDlg, which shows its content inside a uiFrameDummyDlg, through ProbeDialog.
 * A testmodal::ModalAnswers is given its action before exec and runs it against the shown modal,
 * which the tests cast to the frame. This lets a test click or read while exec blocks. TearDown
 * flushes deferred deletes, since frames are deleted later.
 */
#include "common/modal_answers.h"
#include "ui/content_dummy_dlg.h"
#include "ui/frame_dummy_dlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A content dialog with OK and Cancel that counts its rejects.
class ProbeDialog : public uiContentDummyDlg {
public:
    explicit ProbeDialog(QWidget* parent) : uiContentDummyDlg(parent)
    {
        setWindowTitle(QStringLiteral("Probe"));
        auto* pLayout = new QVBoxLayout(this);
        auto* pOk = new QPushButton(QStringLiteral("OK"), this);
        // ModalAnswers::click and findChild locate the buttons by these object names.
        pOk->setObjectName(QStringLiteral("btnOk"));
        auto* pCancel = new QPushButton(QStringLiteral("Cancel"), this);
        pCancel->setObjectName(QStringLiteral("btnCancel"));
        pLayout->addWidget(pOk);
        pLayout->addWidget(pCancel);
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
        connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Counting rejects lets a case tell whether its way out went through reject().
    void reject() override
    {
        ++rejects;
        uiContentDummyDlg::reject();
    }

    int rejects = 0;
};

class ContentDialogTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget owner;
};

// result is what both exec() and result() must give, and rejects is the expected reject() count.
struct EndCase {
    const char* name;
    std::function<void(testmodal::ModalAnswers&)> answer;
    int result;
    int rejects;
};

TEST_F(ContentDialogTest, EveryWayOutGivesTheContentsResult)
{
    // Cancel, frame close and Escape must each reach the content's reject() exactly once, while OK
    // reaches it zero times.
    const EndCase cases[] = {
        {"ok", [](testmodal::ModalAnswers& a) { a.click(QStringLiteral("btnOk")); }, QDialog::Accepted, 0},
        {"cancel", [](testmodal::ModalAnswers& a) { a.click(QStringLiteral("btnCancel")); }, QDialog::Rejected, 1},
        {"frame close", [](testmodal::ModalAnswers& a) { a.closeFrame(); }, QDialog::Rejected, 1},
        {"escape",
         [](testmodal::ModalAnswers& a) {
             a.act([](QWidget* pModal) {
                 // Escape goes to the content, found inside the frame by its name contentWidget.
                 QTest::keyClick(pModal->findChild<QDialog*>(QStringLiteral("contentWidget")), Qt::Key_Escape);
             });
         },
         QDialog::Rejected, 1},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case starts rejects at 0.
        ProbeDialog dialog(&owner);
        testmodal::ModalAnswers answers;
        c.answer(answers);
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.rejects, c.rejects);
        ASSERT_NE(dialog.frame(), nullptr);
        // After exec returns, the frame still exists but is hidden.
        EXPECT_FALSE(dialog.frame()->isVisible());
    }
}

TEST_F(ContentDialogTest, RunsTwiceWithTheTitleOfEachShowing)
{
    ProbeDialog dialog(&owner);
    testmodal::ModalAnswers answers;
    QString shownTitle;
    // The title is read while the frame is shown. The content counts as visible during exec.
    const auto readTitleThenOk = [&](QWidget* pModal) {
        shownTitle = static_cast<uiFrameDummyDlg*>(pModal)->ui.titleWndName->text();
        EXPECT_TRUE(dialog.isVisible());
        pModal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    };
    answers.act(readTitleThenOk);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shownTitle, QStringLiteral("Probe"));
    EXPECT_TRUE(dialog.wasShown());

    dialog.setWindowTitle(QStringLiteral("Second"));
    answers.act(readTitleThenOk);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shownTitle, QStringLiteral("Second"));
    // Wrapped once: one content widget in the panel, one connection to the frame.
    EXPECT_EQ(dialog.frame()->ui.verticalLayout->count(), 2);
}

TEST_F(ContentDialogTest, ExecUnderAWaitCursorShowsTheArrowAndGivesTheWaitCursorBack)
{
    ProbeDialog dialog(&owner);
    // The wait cursor is set before exec. The frame must show an arrow and give the wait cursor
    // back afterwards. The test then pops its own override, leaving the stack empty.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    testmodal::ModalAnswers answers;
    // BlankCursor makes the check fail if the action never ran.
    Qt::CursorShape during = Qt::BlankCursor;
    answers.act([&](QWidget* pModal) {
        during = QGuiApplication::overrideCursor()->shape();
        pModal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    dialog.exec();
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ContentDialogTest, CompactFramePutsTheCloseButtonOnTheAnchor)
{
    ProbeDialog dialog(&owner);
    dialog.frame()->compactMode = true;
    dialog.frame()->compactAnchor = QPoint(500, 400);
    testmodal::ModalAnswers answers;
    QPoint corner;
    bool bAppNameHidden = false;
    answers.act([&](QWidget* pModal) {
        auto* pFrame = static_cast<uiFrameDummyDlg*>(pModal);
        QToolButton* pClose = pFrame->ui.btnClose;
        // The close button's top-right corner is mapped into the frame and shifted by the frame's
        // position. For example, a corner at (30, 10) in a frame at (470, 390) gives (500, 400).
        corner = pClose->parentWidget()->mapTo(pFrame, pClose->frameGeometry().topRight()) + pFrame->pos();
        bAppNameHidden = pFrame->ui.titleAppName->isHidden();
        EXPECT_EQ(pClose->size(), QSize(20, 20));
        pClose->click();
    });
    dialog.exec();
    EXPECT_EQ(corner, QPoint(500, 400));
    EXPECT_TRUE(bAppNameHidden);
}

TEST_F(ContentDialogTest, TheFrameDiesAfterItsContent)
{
    auto pDialog = std::make_unique<ProbeDialog>(&owner);
    testmodal::ModalAnswers answers;
    answers.click(QStringLiteral("btnOk"));
    pDialog->exec();
    // The frame is captured before the content dies. reset() deletes the content, while the
    // frame's deletion waits for posted events.
    QPointer<uiFrameDummyDlg> frame = pDialog->frame();
    pDialog.reset();
    ASSERT_FALSE(frame.isNull()); // deferred
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

// The frame goes with its parent and takes the wrapped content along; the
// content must not use the frame, which is no longer one by then.
TEST_F(ContentDialogTest, AFrameDyingWithItsParentTakesItsContentAlong)
{
    auto* pOwner = new QWidget;
    auto* pDialog = new ProbeDialog(pOwner);
    pDialog->frame()->wrapIntoFrame(pDialog);
    QPointer<ProbeDialog> dialog(pDialog);
    // Deleting the owner removes the frame, and the content must go along with it.
    delete pOwner;
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ContentDialogTest, AContentWhoseFrameDiedWithItsParentEndsAtOnce)
{
    ProbeDialog dialog(nullptr);
    // With its frame deleted by hand, the content's exec returns Rejected at once.
    delete dialog.frame();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

} // namespace
