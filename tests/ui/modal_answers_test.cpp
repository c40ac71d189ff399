/*
 * Checks testmodal::ModalAnswers itself: that it can choose a file in a Qt-drawn QFileDialog, and
 * that misuse produces a gtest failure instead of blocking, for an answer no modal ever consumes,
 * a click on a button the box lacks, and an answer never used.
 */
#include "common/modal_answers.h"
#include "common/test_environment.h"
#include "ui/message_box.h"

#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(ModalAnswersTest, ChoosesAFileInAFileDialog)
{
    const QString path = testenv::makeTempDir(QStringLiteral("pick")) + QStringLiteral("/cut.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("Open"));
    // A native dialog has no Qt widget tree, so only the Qt-drawn dialog exposes widgets to act
    // on.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    testmodal::ModalAnswers answers;
    answers.chooseFile(path);
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles().value(0), path);
}

TEST(ModalAnswersTest, FailsInsteadOfHanging)
{
    // No modal ever opens, so the queued click stays pending; qWaitFor caps the wait at 5000 ms
    // while the queue raises the expected failure.
    EXPECT_NONFATAL_FAILURE(
        {
            testmodal::ModalAnswers answers(50);
            answers.click(QMessageBox::Ok);
            EXPECT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, 5000));
        },
        "no modal came");
    // With the named button missing, the box is expected to end with Close instead of blocking,
    // and its frame is flushed inside the checked block.
    EXPECT_NONFATAL_FAILURE(
        {
            testmodal::ModalAnswers answers;
            answers.click(QStringLiteral("Fix paths"));
            EXPECT_EQ(uiMessageBox::warning(nullptr, QStringLiteral("Morvanta 2"), QStringLiteral("Missing")),
                      QMessageBox::Close);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        "has no button Fix paths");
    // A temporary queue destroyed with its click unused must report it.
    EXPECT_NONFATAL_FAILURE({ testmodal::ModalAnswers(50).click(QMessageBox::Ok); }, "never used");
}

} // namespace
