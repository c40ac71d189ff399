/*
 * Exercises uiMessageBox by queueing scripted answers in a testmodal::ModalAnswers before each
 * blocking call, so a queued click, frame close or callback runs once the modal is up and lets
 * warning(), information() or exec() return. The checks cover return codes, logging the text while
 * the box is still open, plain-text display inside a uiFrameDummyDlg carrying the title, leaving
 * no frames behind, and trading a wait cursor for an arrow only while open.
 */
#include "common/message_capture.h"
#include "common/modal_answers.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/message_box.h"

#include <QGuiApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    // Objects scheduled with deleteLater are only destroyed when deferred-delete events are
    // flushed, so each test ends with none still pending for the next.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Shared parent for the boxes; frames parented to it can be counted after the calls.
    QWidget owner;
};

// One row: the answer to queue and the code warning() should then return.
struct AnswerCase {
    const char* name;
    std::function<void(testmodal::ModalAnswers&)> answer;
    int result;
};

TEST_F(MessageBoxTest, ReturnsThePressedButtonAndCloseForTheFrame)
{
    // Closing the frame rather than pressing a button is expected to give QMessageBox::Close, a
    // code that is not among the offered Yes and No.
    const AnswerCase cases[] = {
        {"yes", [](testmodal::ModalAnswers& a) { a.click(QMessageBox::Yes); }, QMessageBox::Yes},
        {"no", [](testmodal::ModalAnswers& a) { a.click(QMessageBox::No); }, QMessageBox::No},
        {"frame close", [](testmodal::ModalAnswers& a) { a.closeFrame(); }, QMessageBox::Close},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue per row, so an answer left unused in one row cannot be consumed by the
        // next.
        testmodal::ModalAnswers answers;
        c.answer(answers);
        EXPECT_EQ(uiMessageBox::warning(&owner, QStringLiteral("Morvanta 2"), QStringLiteral("Close?"),
                                        QMessageBox::Yes | QMessageBox::No),
                  c.result);
    }
}

TEST_F(MessageBoxTest, LogsItsTextBeforeItIsShownEvenWhenEmpty)
{
    // The empty-text row pins the log format when there is nothing to show: two spaces, then an
    // empty quoted string.
    const struct {
        bool bWarning;
        QString text;
        QString line;
    } cases[] = {
        {true, QString(), QStringLiteral("WARNING msgbox:  \"\"")},
        {false, QStringLiteral("Done"), QStringLiteral("INFORMATION msgbox:  \"Done\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        testenv::MessageCapture capture;
        testmodal::ModalAnswers answers;
        QStringList linesWhileShown;
        // The lines are copied inside the callback, while the box is open, so the check proves the
        // line was logged before showing rather than after closing.
        answers.act([&](QWidget* pModal) {
            linesWhileShown = capture.lines();
            pModal->findChild<QMessageBox*>()->button(QMessageBox::Ok)->click();
        });
        const int result = c.bWarning ? uiMessageBox::warning(&owner, QStringLiteral("Morvanta 2"), c.text)
                                      : uiMessageBox::information(&owner, QStringLiteral("Morvanta 2"), c.text);
        EXPECT_EQ(result, QMessageBox::Ok);
        EXPECT_TRUE(linesWhileShown.contains(c.line)) << linesWhileShown.join('\n').toStdString();
    }
}

TEST_F(MessageBoxTest, ShowsMarkupLiterallyWithTheTitleInTheFrame)
{
    testmodal::ModalAnswers answers;
    QString shown;
    QString title;
    bool bAppNameHidden = false;
    answers.act([&](QWidget* pModal) {
        // The modal handed to callbacks is the frame, and the box is reached as its child.
        auto* pFrame = static_cast<uiFrameDummyDlg*>(pModal);
        title = pFrame->ui.titleWndName->text();
        bAppNameHidden = pFrame->ui.titleAppName->isHidden();
        // Only a plain-text label containing x can show the raw markup; a rich-text label would
        // render "<b>x</b>" as a bold x.
        for (const QLabel* pLabel : pModal->findChildren<QLabel*>())
            if (pLabel->text().contains(QStringLiteral("x")) && pLabel->textFormat() == Qt::PlainText)
                shown = pLabel->text();
        pFrame->findChild<QMessageBox*>()->button(QMessageBox::Ok)->click();
    });
    uiMessageBox::warning(&owner, QStringLiteral("Morvanta 2"), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(shown, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(title, QStringLiteral("Morvanta 2"));
    EXPECT_TRUE(bAppNameHidden);
}

TEST_F(MessageBoxTest, LeavesNoFrameBehind)
{
    for (int i = 0; i < 3; ++i) {
        testmodal::ModalAnswers answers;
        answers.click(QMessageBox::Ok);
        uiMessageBox::information(&owner, QStringLiteral("Morvanta 2"), QStringLiteral("Note"));
    }
    // Flushing here destroys frames removed with deleteLater before owner's children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner.findChildren<uiFrameDummyDlg*>().isEmpty());
}

TEST_F(MessageBoxTest, AFrameDyingWithItsParentTakesTheBoxAlong)
{
    // The owner is on the heap so it can be deleted mid-test; the QPointer nulls itself when the
    // box is destroyed, which is how the cascade is observed.
    auto* pOwner = new QWidget;
    auto* pBox = new uiMessageBox(QMessageBox::Warning, QStringLiteral("Morvanta 2"), QStringLiteral("Bye"),
                                  QMessageBox::Ok, pOwner);
    pBox->placeIntoFrame();
    QPointer<uiMessageBox> box(pBox);
    delete pOwner;
    EXPECT_TRUE(box.isNull());
}

TEST_F(MessageBoxTest, CustomButtonIsReadFromClickedButton)
{
    uiMessageBox box(QMessageBox::Warning, QStringLiteral("Morvanta 2"), QStringLiteral("Missing media"),
                     QMessageBox::Yes | QMessageBox::Cancel, &owner);
    // The custom button is clicked by its text rather than by a standard code.
    QPushButton* pFix = box.addButton(QStringLiteral("Fix paths"), QMessageBox::ActionRole);
    testmodal::ModalAnswers answers;
    answers.click(QStringLiteral("Fix paths"));
    box.exec();
    EXPECT_EQ(box.clickedButton(), static_cast<QAbstractButton*>(pFix));
    // A custom button has no standard code, so clickedButton() identifies it; result() must at
    // least not report Yes.
    EXPECT_NE(box.result(), QMessageBox::Yes);
}

TEST_F(MessageBoxTest, WaitCursorGivesWayToTheArrowWhileTheBoxIsOpen)
{
    // The test pushes one wait cursor, expects it back once the box closes, then pops it and
    // checks that the override stack is empty again.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    testmodal::ModalAnswers answers;
    // BlankCursor is a sentinel that the callback must overwrite.
    Qt::CursorShape during = Qt::BlankCursor;
    answers.act([&](QWidget* pModal) {
        during = QGuiApplication::overrideCursor()->shape();
        pModal->findChild<QMessageBox*>()->button(QMessageBox::Ok)->click();
    });
    uiMessageBox::warning(&owner, QStringLiteral("Morvanta 2"), QStringLiteral("Failed"));
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
