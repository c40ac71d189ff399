#include "app/server_connect.h"
#include "common/fake_smtp_server.h"
#include "common/test_certificate.h"
#include "common/log_tree_fixture.h"
#include "common/modal_answers.h"
#include "common/test_environment.h"
#include "model/logging.h"
#include "model/settings/mail_account.h"
#include "received_mail.h"
#include "ui/report_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslSocket>
#include <gtest/gtest.h>

namespace {

// The report dialog over the real sender: a real log tree, a real zip, the fake TLS server.
class ReportDialogSendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The fake server speaks TLS, so the suite stops here when Qt has no TLS backend.
        ASSERT_TRUE(QSslSocket::supportsSsl());
        testcert::trustTestCertificate();
    }

    void SetUp() override
    {
        tree = logtree::makeTwoRunTree();
        logFolder = tree.logFolder;
        // TearDown clears this, so the run folder does not outlive the tree it points into.
        RunLog::instance().runFolder = logFolder + tree.currentRun + QLatin1Char('/');
        account = {QStringLiteral("127.0.0.1"), QStringLiteral("reports@maker.test"), QStringLiteral("pw"),
                   QString(), QString(), QStringLiteral("inbox@maker.test"), 0};
    }
    void TearDown() override { RunLog::instance().runFolder.clear(); }

    static void fillInAndSend(uiReportDialog& dialog)
    {
        dialog.ui.editSubject->setText(QStringLiteral("Clips land late"));
        dialog.ui.textMessage->setPlainText(QStringLiteral("Camera 2 is one frame late."));
        // This address is expected back as the Reply-To header.
        dialog.ui.editEmail->setText(QStringLiteral("ann@my-company.com"));
        dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    }

    logtree::TwoRunTree tree;
    QString logFolder;
    MailAccount account;
};

TEST_F(ReportDialogSendTest, ClosedPortWarnsAndLeavesNoArchive)
{
    {
        FakeSmtpServer server; // take a free port, then close it
        // Once the server is destroyed nothing listens on the port, so the sender's connect fails.
        account.port = server.port();
    }
    ServerConnect sender(account);
    uiReportDialog dialog(&sender, logFolder);
    dialog.show();
    testmodal::ModalAnswers answers;
    // Queues an OK for the warning; seen() then lists the text of each box shown.
    answers.click(QMessageBox::Ok);
    fillInAndSend(dialog);
    EXPECT_EQ(answers.seen(),
              QStringList{QStringLiteral("Could not connect to server. Please check your internet connection.")});
    // A failed send leaves the dialog usable: no busy cursor, buttons enabled, still open, and no
    // run.zip in the log folder.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialog.ui.buttonBox->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(logFolder + QStringLiteral("run.zip")));
}

TEST_F(ReportDialogSendTest, ReportReachesTheServerWithTheChosenRunZipped)
{
    // Combo index 0 ("Always") zips the whole log folder, index 1 only the current run.
    const struct {
        const char* sName;
        int iRun;
        QStringList entries;
    } cases[] = {{"Always", 0, tree.wholeFolderEntries()}, {"Current run", 1, tree.currentRunEntries()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        // A fresh server, sender and dialog per row, so each received message holds one report.
        FakeSmtpServer server;
        account.port = server.port();
        ServerConnect sender(account);
        uiReportDialog dialog(&sender, logFolder);
        dialog.show();
        dialog.ui.comboRun->setCurrentIndex(c.iRun);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        fillInAndSend(dialog);
        // Sending runs while the event loop turns; the spy waits up to 15 s for the dialog to
        // accept.
        ASSERT_TRUE(accepted.wait(15000));
        EXPECT_FALSE(QFile::exists(logFolder + QStringLiteral("run.zip")));

        const ReceivedMail mail = parseMail(server.messageData());
        EXPECT_EQ(mail.headers.value("Reply-To"), "ann@my-company.com");
        EXPECT_TRUE(mail.bodyLines.value(0).startsWith(QStringLiteral("Sending the Problem Report for RUN: ")));
        EXPECT_TRUE(mail.bodyLines.contains(QStringLiteral("Camera 2 is one frame late.")));
        // The attachment goes to a file so its zip entries can be listed and compared with the
        // tree's.
        const QString sZip = testenv::writeTempFile(QStringLiteral("received.zip"), mail.attachment);
        EXPECT_EQ(logtree::zipEntries(sZip), c.entries);
    }
}

} // namespace
