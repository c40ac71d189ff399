/*
 * Tests drive the problem-report dialog through its form widgets, using a fake sender and a
 * temporary log-folder tree. Each test builds run, XML and sequence folders with the logtree
 * helpers and points the process-wide RunLog::instance().runFolder at the one standing for this
 * program. It then builds a dialog on the log folder and checks the offered choices, field
 * validation, the run.zip archive written into the log folder, and how the dialog reacts when the
 * fake sender finishes. Modal message boxes are answered by ModalAnswers, which also records the
 * texts it saw.
 */
#include "common/log_tree_fixture.h"
#include "common/modal_answers.h"
#include "fake_report_sender.h"
#include "model/logging.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/report_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Collects the item texts in index order, so a whole combo can be compared with one expected list;
// an empty combo gives an empty list.
QStringList comboItems(const QComboBox* pCombo)
{
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i)
        items << pCombo->itemText(i);
    return items;
}

// Fixture members are destroyed after the test body, so the shared fake sender outlives every
// dialog a test builds as a local.
class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logFolder = logtree::makeLogFolder();
        // RunLog is a single shared instance, so a run folder left by an earlier test would leak
        // into this one unless cleared here.
        RunLog::instance().runFolder.clear();
    }
    // Cleared again so that tests outside this fixture do not inherit a run folder.
    void TearDown() override { RunLog::instance().runFolder.clear(); }

    // This program's run folder, made iAgeSeconds ago.
    QString addCurrentRun(int iAgeSeconds)
    {
        const QString sName = logtree::runName(iAgeSeconds);
        // The stored path ends in "/"; tests that set runFolder by hand build the same form from
        // logFolder and the run name.
        RunLog::instance().runFolder = logtree::addFolder(logFolder, sName, iAgeSeconds) + QLatin1Char('/');
        return sName;
    }

    // Fills the fields so that a send goes through.
    static void fillIn(uiReportDialog& dialog)
    {
        dialog.ui.editSubject->setText(QStringLiteral("Clips land late"));
        dialog.ui.textMessage->setPlainText(QStringLiteral("Camera 2 is one frame late."));
        // The address has a local part and at least two domain labels, which the validation cases
        // below require for a send to go through.
        dialog.ui.editEmail->setText(QStringLiteral("ann@my-company.com"));
        dialog.ui.editName->setText(QStringLiteral("Ann"));
    }

    // Clicks the Ok button of buttonBox instead of calling a slot, so the same signal path a user
    // triggers runs.
    static void clickSend(uiReportDialog& dialog) { dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click(); }

    // The close button of the frame the dialog is shown in.
    static QToolButton* closeButton(uiReportDialog& dialog)
    {
        // The dialog's window() is the surrounding frame, so the button is looked up there by
        // object name; a missing button gives null, and callers dereference it directly.
        return dialog.window()->findChild<QToolButton*>(QStringLiteral("btnClose"));
    }

    QString logFolder;
    // Records each send in calls; the later answer only arrives when a test calls finish, so tests
    // can inspect the dialog while a send is pending.
    FakeReportSender sender;
};

TEST_F(ReportDialogTest, RunItemsFollowTheRunFolders)
{
    // Drops the first four characters of a run name and reformats the timestamp that follows, e.g.
    // a stamp of 2024_01_05-09_30_00 becomes "05.01.2024 09:30:00".
    const auto dateItem = [](const QString& sRunName) {
        return QDateTime::fromString(sRunName.mid(4), QStringLiteral("yyyy_MM_dd-HH_mm_ss"))
            .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    };
    const QStringList fixedItems = {QStringLiteral("Always"), QStringLiteral("Current run"),
                                    QStringLiteral("Previous run")};
    // Zero, one and two runs cover the growth of the fixed items; five runs also adds dated items.
    for (const int iRuns : {0, 1, 2, 5}) {
        SCOPED_TRACE(iRuns);
        // SetUp is called again for each count to get a fresh log folder and a cleared runFolder.
        SetUp();
        QStringList names; // newest first
        for (int i = 1; i <= iRuns; ++i)
            names << logtree::runName(i * 1000);
        for (int i = iRuns; i >= 1; --i)
            logtree::addFolder(logFolder, names[i - 1], i * 1000);
        // This folder is newer than every run but is not a run folder, so it must not appear in
        // the list.
        logtree::addFolder(logFolder, QStringLiteral("other"), 10); // not a run folder
        // Worked example: with 5 runs, all three fixed items plus the dates of names[2], names[3]
        // and names[4] give six items; with 1 run only "Always" and "Current run"; with 0 runs
        // only "Always".
        QStringList expected = fixedItems.mid(0, 1 + std::min(iRuns, 2));
        for (int i = 2; i < iRuns; ++i)
            expected << dateItem(names[i]); // the oldest last
        uiReportDialog dialog(&sender, logFolder);
        EXPECT_EQ(comboItems(dialog.ui.comboRun), expected);
        // The dialog starts on "Always", where only the "Other" choice applies and the problem
        // label stays disabled.
        EXPECT_EQ(dialog.ui.comboRun->currentIndex(), 0);
        EXPECT_TRUE(dialog.ui.checkOther->isChecked());
        EXPECT_FALSE(dialog.ui.labelProblem->isEnabled());
    }
}

TEST_F(ReportDialogTest, CurrentRunIsThisProgramsFolderEvenWithANewerOne)
{
    // This program's run is 600 s old, so the foreign run added below is the newer one.
    const QString sCurrent = addCurrentRun(600);
    logtree::addFolder(logFolder, sCurrent + QStringLiteral("/mine.xml-2024_01_01-10_00_00"), 600);
    addCurrentRun(600); // touch the run folder's time back after adding the child
    const QString sForeign = logtree::runName(5);
    // As with the current run, the child is added first so that adding the run folder afterwards
    // sets its time last.
    logtree::addFolder(logFolder, sForeign + QStringLiteral("/foreign.xml-2024_01_01-10_00_00"), 5);
    logtree::addFolder(logFolder, sForeign, 5);
    RunLog::instance().runFolder = logFolder + sCurrent + QLatin1Char('/');

    uiReportDialog dialog(&sender, logFolder);
    // "Current run" must list this program's XML even though the foreign run is the newest folder,
    // and "Previous run" then takes the foreign one.
    dialog.ui.comboRun->setCurrentIndex(1);
    EXPECT_EQ(comboItems(dialog.ui.comboXml), QStringList{QStringLiteral("1. mine.xml")});
    dialog.ui.comboRun->setCurrentIndex(2);
    EXPECT_EQ(comboItems(dialog.ui.comboXml), QStringList{QStringLiteral("1. foreign.xml")});
}

TEST_F(ReportDialogTest, ProblemChoicesFollowTheChosenRun)
{
    const QString sRun = logtree::runName(100);
    const QString sOld = QStringLiteral("/old.xml-2024_01_01-10_00_00");
    const QString sNew = QStringLiteral("/new.xml-2024_01_01-11_00_00");
    // The current run holds old.xml, 300 s old, with seq1 and seq2 at 300 s and 200 s, and new.xml
    // at 100 s; parents are added after their children so their times stick.
    logtree::addFolder(logFolder, sRun + sOld + QStringLiteral("/seq1-2024_01_01-10_01_00"), 300);
    logtree::addFolder(logFolder, sRun + sOld + QStringLiteral("/seq2-2024_01_01-10_02_00"), 200);
    logtree::addFolder(logFolder, sRun + sOld, 300);
    logtree::addFolder(logFolder, sRun + sNew, 100); // no synchronization folders
    logtree::addFolder(logFolder, sRun, 100);
    const QString sEmptyRun = logtree::runName(1000);
    // An older run with no sub-folders, which becomes the "Previous run" item.
    logtree::addFolder(logFolder, sEmptyRun, 1000);
    RunLog::instance().runFolder = logFolder + sRun + QLatin1Char('/');

    uiReportDialog dialog(&sender, logFolder);
    dialog.show();
    ReportDialogForm& ui = dialog.ui;

    // Current run: the newest XML folder first; it has no synchronization folders.
    ui.comboRun->setCurrentIndex(1);
    EXPECT_TRUE(ui.labelProblem->isEnabled());
    EXPECT_EQ(comboItems(ui.comboXml), (QStringList{QStringLiteral("1. new.xml"), QStringLiteral("2. old.xml")}));
    EXPECT_TRUE(ui.checkXml->isChecked() && ui.checkXml->isEnabled() && ui.comboXml->isEnabled());
    EXPECT_FALSE(ui.checkOther->isChecked());
    EXPECT_FALSE(ui.checkSeq->isEnabled());
    EXPECT_TRUE(comboItems(ui.comboSeq).isEmpty());

    // The older XML has two synchronization folders, newest first.
    ui.comboXml->setCurrentIndex(1);
    EXPECT_EQ(comboItems(ui.comboSeq), (QStringList{QStringLiteral("1. seq2"), QStringLiteral("2. seq1")}));
    // Once a sequence can be chosen, its check box is set and enabled, together with checkSync.
    EXPECT_TRUE(ui.checkSeq->isChecked() && ui.checkSeq->isEnabled() && ui.checkSync->isChecked());

    // Back to an XML without synchronization folders: the sequence items stay.
    ui.comboXml->setCurrentIndex(0);
    EXPECT_EQ(comboItems(ui.comboSeq).size(), 2);

    // "Other" takes the XML and sequence choices away, and unchecking it gives them back.
    ui.checkOther->click();
    EXPECT_FALSE(ui.checkXml->isChecked());
    EXPECT_FALSE(ui.comboXml->isEnabled() || ui.checkSeq->isEnabled() || ui.comboSeq->isEnabled());
    ui.checkOther->click();
    EXPECT_TRUE(ui.checkXml->isChecked() && ui.comboXml->isEnabled());

    // A run without sub-folders: only "Other", and it cannot be unchecked.
    ui.comboRun->setCurrentIndex(2);
    EXPECT_TRUE(ui.checkOther->isChecked());
    EXPECT_FALSE(ui.checkXml->isEnabled() || ui.comboXml->isEnabled() || ui.checkSeq->isEnabled());
    ui.checkOther->click();
    EXPECT_TRUE(ui.checkOther->isChecked());
}

TEST_F(ReportDialogTest, SendNeedsSubjectDescriptionAndAUsableReplyAddress)
{
    addCurrentRun(10);
    const struct {
        const char* sName;
        const char* sSubject;
        const char* sMessage;
        bool bReply;
        const char* sEmail;
        bool bSent;
    } cases[] = {
        {"complete", "s", "m", true, "ann.b+x@my-company.co.uk", true},
        {"empty subject", "", "m", false, "", false},
        {"empty description", "s", "", false, "", false},
        {"reply without address", "s", "m", true, "", false},
        {"address with one domain label", "s", "m", true, "ann@localhost", false},
        {"address without local part", "s", "m", true, "@my-company.com", false},
        {"no reply wanted, address ignored", "s", "m", false, "ann@localhost", true},
    };
    // Each case gets a new dialog; the sender is shared, so its recorded calls are cleared first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        sender.calls.clear();
        uiReportDialog dialog(&sender, logFolder);
        dialog.show();
        dialog.ui.editSubject->setText(QString::fromUtf8(c.sSubject));
        dialog.ui.textMessage->setPlainText(QString::fromUtf8(c.sMessage));
        dialog.ui.editName->setText(QStringLiteral("Ann"));
        dialog.ui.editEmail->setText(QString::fromUtf8(c.sEmail));
        // Clicked rather than set, so the dialog's own toggle handling runs; no starting state is
        // assumed.
        if (dialog.ui.checkReplyTo->isChecked() != c.bReply)
            dialog.ui.checkReplyTo->click();
        testmodal::ModalAnswers answers;
        // A warning box is expected only for the rejected cases, and Ok closes it.
        if (!c.bSent)
            answers.click(QMessageBox::Ok);
        clickSend(dialog);
        // ASSERT ends the whole test on failure, not just this case.
        ASSERT_EQ(sender.calls.size(), c.bSent ? 1 : 0);
        if (!c.bSent) {
            EXPECT_EQ(answers.seen(), QStringList{QStringLiteral("Please fill in the all required fields.")});
            continue;
        }
        const FakeReportSender::Call& call = sender.calls.first();
        // With reply unchecked the sender gets an empty address, even though the edit still holds
        // one.
        EXPECT_EQ(call.sEmail, c.bReply ? QString::fromUtf8(c.sEmail) : QString());
        EXPECT_EQ(call.sName, QStringLiteral("Ann"));
        // Completes the pending send before this case's dialog goes out of scope.
        sender.finish(0);
    }
}

TEST_F(ReportDialogTest, SuccessfulSendZipsTheChosenFolderAndCloses)
{
    // The two-run tree replaces the fixture's folder, and runFolder is pointed at its current run.
    const logtree::TwoRunTree tree = logtree::makeTwoRunTree();
    logFolder = tree.logFolder;
    RunLog::instance().runFolder = logFolder + tree.currentRun + QLatin1Char('/');
    const struct {
        const char* sName;
        int iRun;
        QStringList entries;
        QString sSummaryStart;
    } cases[] = {
        {"Always", 0, tree.wholeFolderEntries(), QStringLiteral("Sending the Problem Report for RUN: Always\n")},
        {"Current run", 1, tree.currentRunEntries(),
         QStringLiteral("Sending the Problem Report for RUN: Current run and XML: 1. cut.xml\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        sender.calls.clear();
        uiReportDialog dialog(&sender, logFolder);
        dialog.show();
        dialog.ui.comboRun->setCurrentIndex(c.iRun);
        fillIn(dialog);
        clickSend(dialog);
        ASSERT_EQ(sender.calls.size(), 1);
        const FakeReportSender::Call& call = sender.calls.first();
        // The archive always goes to logFolder + "run.zip" and is the only attachment.
        EXPECT_EQ(call.attachments, QStringList{logFolder + QStringLiteral("run.zip")});
        EXPECT_TRUE(call.bAttachmentExisted);
        EXPECT_TRUE(call.sBody.startsWith(c.sSummaryStart)) << qPrintable(call.sBody);
        EXPECT_TRUE(call.sBody.endsWith(QStringLiteral("Camera 2 is one frame late.")));
        // The archive is read while the send is still pending, because finishing it removes the
        // file.
        EXPECT_EQ(logtree::zipEntries(call.attachments.first()), c.entries);
        // While sending, the dialog holds an override cursor and disables its buttons.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(dialog.ui.buttonBox->isEnabled());

        // A zero result accepts and hides the dialog, restores the cursor and deletes the archive.
        sender.finish(0);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(QFile::exists(logFolder + QStringLiteral("run.zip")));
    }
}

TEST_F(ReportDialogTest, FailedSendWarnsAndGivesTheDialogBack)
{
    addCurrentRun(10);
    const struct {
        const char* sName;
        int iImmediate; // the result of sendReport
        int iLater;     // the code that follows, when the send started
        QString sText;
    } cases[] = {
        {"server not reached", -966, 0, QStringLiteral("Could not connect to server. Please check your internet connection.")},
        {"attachment missing", -993, 0, QStringLiteral("File does not exist")},
        {"refused later", 0, -965, QStringLiteral("There was an error sending the E-mail")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        // Nonzero makes sendReport fail at once; then no later answer follows, and the warning
        // comes straight from the click.
        sender.result = c.iImmediate;
        uiReportDialog dialog(&sender, logFolder);
        dialog.show();
        fillIn(dialog);
        {
            testmodal::ModalAnswers answers;
            answers.click(QMessageBox::Ok);
            clickSend(dialog);
            // Only a send that started gets a later answer, so only then can the dialog be tested
            // mid-send.
            if (c.iImmediate == 0) {
                EXPECT_TRUE(answers.seen().isEmpty());
                // Escape and the frame's close are ignored while the report is on its way.
                QTest::keyClick(&dialog, Qt::Key_Escape);
                // Invokes the frame's reject slot directly, as closing the frame would.
                QMetaObject::invokeMethod(dialog.window(), "reject");
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_FALSE(closeButton(dialog)->isEnabled());
                EXPECT_TRUE(QFile::exists(logFolder + QStringLiteral("run.zip")));
                sender.finish(c.iLater);
            }
            // Either way, exactly one warning with the case's text is shown.
            EXPECT_EQ(answers.seen(), QStringList{c.sText});
        }
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(dialog.ui.buttonBox->isEnabled());
        EXPECT_TRUE(closeButton(dialog)->isEnabled());
        // After a failure, the cursor, the buttons, the close button and the archive are all put
        // back as before the send.
        EXPECT_FALSE(QFile::exists(logFolder + QStringLiteral("run.zip")));
        // Cancel works again.
        dialog.ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(ReportDialogTest, DialogDestroyedWhileSendingLeavesNoArchiveNorCursor)
{
    addCurrentRun(10);
    {
        uiReportDialog dialog(&sender, logFolder);
        dialog.show();
        fillIn(dialog);
        clickSend(dialog);
        // While the send is pending the archive exists; destroying the dialog must remove it and
        // restore the cursor.
        ASSERT_TRUE(QFile::exists(logFolder + QStringLiteral("run.zip")));
    }
    EXPECT_FALSE(QFile::exists(logFolder + QStringLiteral("run.zip")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    sender.finish(0); // the late answer finds no dialog
}

TEST_F(ReportDialogTest, ArchiveThatCannotBeWrittenSendsNothing)
{
    addCurrentRun(10);
    QDir().mkpath(logFolder + QStringLiteral("run.zip/blocked")); // a folder where the archive should go
    uiReportDialog dialog(&sender, logFolder);
    dialog.show();
    fillIn(dialog);
    testmodal::ModalAnswers answers;
    answers.click(QMessageBox::Ok);
    clickSend(dialog);
    EXPECT_TRUE(sender.calls.isEmpty());
    // No sender call is made; the one warning is the open failure, and the dialog is usable again.
    EXPECT_EQ(answers.seen(), QStringList{QStringLiteral("Can not open file")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialog.ui.buttonBox->isEnabled());
    EXPECT_TRUE(QFileInfo(logFolder + QStringLiteral("run.zip")).isDir()); // the user's folder stays
}

TEST_F(ReportDialogTest, FieldsStartFromTheLastReport)
{
    // The fake sender's account supplies the last used name and address that prefill the fields.
    sender.account.userName = QStringLiteral("Ann");
    sender.account.userEmail = QStringLiteral("ann@example.org");
    uiReportDialog dialog(&sender, logFolder);
    dialog.show();
    EXPECT_EQ(dialog.ui.editName->text(), QStringLiteral("Ann"));
    EXPECT_EQ(dialog.ui.editEmail->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Report the problem"));
    EXPECT_EQ(dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Send report"));
    // Reply starts checked, so this click turns it off and must grey out both fields and their
    // labels.
    dialog.ui.checkReplyTo->click();
    EXPECT_FALSE(dialog.ui.editEmail->isEnabled() || dialog.ui.editName->isEnabled() ||
                 dialog.ui.labelEmail->isEnabled() || dialog.ui.labelName->isEnabled());
}

} // namespace
