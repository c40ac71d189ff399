/*
 * Drives the problem-report dialog. It fills the run list from the log folder and lets the user
 * narrow the report to one run, one XML folder of that run and one sequence folder of that XML; it
 * then zips the chosen folder and hands it to the ReportSender. Choosing a run reloads xmlFolders,
 * and choosing an XML entry reloads syncFolders. The check slots keep the XML and Other choices
 * opposite each other. Sending is asynchronous: onSend sets sendingCursor, and mailSendingFinished
 * clears it, deletes the archive and either warns or closes the dialog. While the cursor is set,
 * sending again and cancelling are blocked.
 */
#include "ui/report_dialog.h"

#include "model/logging.h"
#include "model/settings/mail_account.h"
#include "model/texts.h"
#include "ui/cursor_guards.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/message_box.h"
#include "ui/report_log_folders.h"
#include "ui/report_sender.h"
#include "ui/report_zip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {

// Local part of letters, digits and "._%+-"; two or more domain labels of letters, digits and "-".
const char kEmailPattern[] = "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$";

// Items are numbered from 1 in list order, which is newest first, so the first folder becomes "1.
// " followed by the name part of that folder's name.
QStringList numberedItems(const QStringList& folders)
{
    QStringList items;
    for (int i = 0; i < folders.size(); ++i)
        items << numberedFolderItem(i + 1, folders[i]);
    return items;
}

} // namespace

uiReportDialog::uiReportDialog(ReportSender* pServerConnect, const QString& sLogFolder, QWidget* parent,
                               Qt::WindowFlags f)
    : uiContentDummyDlg(parent, f), serverConnect(pServerConnect), logFolder(sLogFolder)
{
    ui.setupUi(this);
    ui.buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Send report"));

    // The OK button leads to onSend, not to accept, so the dialog closes only from
    // mailSendingFinished after a successful send.
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &uiReportDialog::onSend);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &uiReportDialog::reject);
    connect(ui.comboRun, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &uiReportDialog::onComboRunChanged);
    connect(ui.checkXml, &QCheckBox::clicked, this, &uiReportDialog::onCheckXml);
    connect(ui.checkSeq, &QCheckBox::clicked, this, &uiReportDialog::onCheckSeq);
    connect(ui.comboXml, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &uiReportDialog::onComboXmlChanged);
    connect(ui.checkOther, &QCheckBox::clicked, this, &uiReportDialog::onCheckOther);
    connect(ui.checkReplyTo, &QCheckBox::clicked, this, &uiReportDialog::onCheckReply);

    // The notifier is known only as a QObject, so its finish signal is connected by name with
    // SIGNAL/SLOT.
    init();
    connect(serverConnect->sendingNotifier(), SIGNAL(mailSendingFinished(int)), this, SLOT(mailSendingFinished(int)));
}

uiReportDialog::~uiReportDialog()
{
    // The mail holds its own copy of the archive, so it goes with the dialog.
    if (sendingCursor)
        QFile::remove(zipPath);
}

void uiReportDialog::init()
{
    const MailAccount& account = serverConnect->mailAccount();
    ui.editName->setText(account.userName);
    ui.editEmail->setText(account.userEmail);
    ui.editEmail->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(kEmailPattern)), this));

    // The list starts with the running program's own folder; the remaining folders follow newest
    // first.
    runFolders = reportRunFolders(logFolder, RunLog::instance().runFolder);
    // Items 1 and 2 stand for the first two run folders; without them only "Always" is left.
    while (ui.comboRun->count() > 1 + runFolders.size())
        ui.comboRun->removeItem(ui.comboRun->count() - 1);
    // Example: with 4 run folders the combo keeps Always, Current run and Previous run and gains
    // the dates of runFolders[2] and runFolders[3], giving 5 items. With 1 folder it is trimmed to
    // Always and Current run.
    for (int i = 2; i < runFolders.size(); ++i)
        ui.comboRun->addItem(runFolderDateText(runFolders[i]));

    ui.comboRun->setCurrentIndex(0);
    // setCurrentIndex emits no signal when the index is already 0, so the handler is called
    // directly to set the starting state.
    onComboRunChanged(0);
}

// Index 0 ("Always") and -1 give an empty name, which means the whole log folder. Index i gives
// runFolders[i - 1]; for example, index 3 gives runFolders[2].
QString uiReportDialog::chosenRunFolder() const
{
    const int index = ui.comboRun->currentIndex();
    return index >= 1 && index <= runFolders.size() ? runFolders[index - 1] : QString();
}

// Everything is first reset to the "Other" state, so the whole-log choice and a run without XML
// folders end there.
void uiReportDialog::onComboRunChanged(int index)
{
    // A cleared combo reports index -1.
    if (index < 0)
        return;
    ui.labelProblem->setEnabled(false);
    xmlFolders.clear();
    syncFolders.clear();
    ui.comboXml->clear();
    ui.comboSeq->clear();
    ui.checkOther->setChecked(true);
    ui.checkXml->setChecked(false);
    ui.checkXml->setEnabled(!xmlFolders.isEmpty());
    ui.comboXml->setEnabled(false);
    ui.checkSeq->setEnabled(false);
    ui.comboSeq->setEnabled(ui.checkSeq->isChecked() && ui.checkSeq->isEnabled());
    ui.checkSync->setEnabled(ui.checkSeq->isChecked() && ui.checkSeq->isEnabled());

    const QString sRun = chosenRunFolder();
    if (sRun.isEmpty())
        return;
    ui.labelProblem->setEnabled(true);
    // logFolder ends in "/", so the run name can be joined to it directly.
    xmlFolders = subFoldersNewestFirst(logFolder + sRun + QLatin1Char('/'));
    if (xmlFolders.isEmpty())
        return;
    ui.checkXml->setEnabled(true);
    ui.checkXml->setChecked(true);
    ui.comboXml->addItems(numberedItems(xmlFolders));
    ui.comboXml->setEnabled(true);
    const bool bSync = !syncFolders.isEmpty();
    ui.checkSeq->setEnabled(bSync);
    ui.checkSeq->setChecked(bSync);
    ui.comboSeq->setEnabled(bSync);
    ui.checkSync->setEnabled(bSync);
    ui.checkOther->setChecked(false);
    // The explicit call makes the sequence list belong to the first XML entry.
    onComboXmlChanged(0);
}

// The sub-folders are read from logFolder + run + XML folder. When there are none, syncFolders is
// left empty and the sequence controls are not touched.
void uiReportDialog::onComboXmlChanged(int index)
{
    if (index < 0 || index >= xmlFolders.size())
        return;
    syncFolders = subFoldersNewestFirst(logFolder + chosenRunFolder() + QLatin1Char('/') + xmlFolders[index] +
                                        QLatin1Char('/'));
    if (syncFolders.isEmpty())
        return;
    ui.checkSeq->setEnabled(true);
    ui.checkSeq->setChecked(true);
    ui.checkSync->setEnabled(true);
    ui.checkSync->setChecked(true);
    ui.comboSeq->clear();
    ui.comboSeq->addItems(numberedItems(syncFolders));
}

// XML and Other are kept as opposites. Sequence is offered only when the chosen XML entry has
// synchronization folders.
void uiReportDialog::onCheckXml(bool check)
{
    ui.comboXml->setEnabled(check);
    const bool bSeq = check && !syncFolders.isEmpty();
    ui.checkSeq->setEnabled(bSeq);
    ui.checkSeq->setChecked(bSeq);
    ui.comboSeq->setEnabled(bSeq);
    ui.checkSync->setEnabled(bSeq);
    ui.checkOther->setChecked(!check);
}

void uiReportDialog::onCheckSeq(bool check)
{
    ui.comboSeq->setEnabled(check);
    ui.checkSync->setEnabled(check);
}

// Unchecking Other when there are no XML folders is undone at once, so one of the two choices
// always stays set.
void uiReportDialog::onCheckOther(bool check)
{
    if (check) {
        ui.checkXml->setChecked(false);
        ui.checkXml->setEnabled(!xmlFolders.isEmpty());
        ui.comboXml->setEnabled(false);
        ui.checkSeq->setEnabled(false);
    } else if (xmlFolders.isEmpty()) {
        ui.checkOther->setChecked(true);
        return;
    } else {
        ui.checkXml->setChecked(true);
        ui.checkXml->setEnabled(true);
        ui.comboXml->setEnabled(true);
        ui.checkSeq->setEnabled(!syncFolders.isEmpty());
    }
    // The sequence combo and the sync check follow the sequence check only while it is both
    // checked and enabled.
    const bool bSeq = ui.checkSeq->isChecked() && ui.checkSeq->isEnabled();
    ui.comboSeq->setEnabled(bSeq);
    ui.checkSync->setEnabled(bSeq);
}

void uiReportDialog::onCheckReply(bool check)
{
    ui.editEmail->setEnabled(check);
    ui.editName->setEnabled(check);
    ui.labelEmail->setEnabled(check);
    ui.labelName->setEnabled(check);
}

// A choice counts only while it is both checked and enabled, giving for example "Sending the
// Problem Report for RUN: Current run and XML: 1. cut.xml".
QString uiReportDialog::summaryLine() const
{
    QString sLine = QStringLiteral("Sending the Problem Report for RUN: ") + ui.comboRun->currentText();
    if (ui.checkXml->isChecked() && ui.checkXml->isEnabled()) {
        sLine += QStringLiteral(" and XML: ") + ui.comboXml->currentText();
        if (ui.checkSeq->isChecked() && ui.checkSeq->isEnabled()) {
            sLine += QStringLiteral(" and SEQUENCE: ") + ui.comboSeq->currentText();
            if (ui.checkSync->isChecked())
                sLine += QStringLiteral(" SYNC problem");
        }
    }
    return sLine;
}

void uiReportDialog::onSend()
{
    // A second press while a report is on its way is ignored.
    if (sendingCursor)
        return;
    const bool bReply = ui.checkReplyTo->isChecked();
    // The e-mail address is checked only when "Reply to" is set; hasAcceptableInput applies the
    // pattern validator set in init.
    if (ui.editSubject->text().isEmpty() || ui.textMessage->toPlainText().isEmpty() ||
        (bReply && !ui.editEmail->hasAcceptableInput())) {
        uiMessageBox::warning(this, QCoreApplication::applicationName(),
                              tr("Please fill in the all required fields."), QMessageBox::Ok);
        return;
    }
    const QString sSummary = summaryLine();
    qDebug().noquote() << sSummary;

    setSending(true);
    const QString sRun = chosenRunFolder();
    // The archive is written into logFolder itself, and the path is cleaned into the form the
    // zipper compares against.
    zipPath = zipComparablePath(logFolder + QStringLiteral("run.zip"));
    int code = zipFolder(sRun.isEmpty() ? logFolder : logFolder + sRun, zipPath);
    if (code == 0) {
        code = serverConnect->sendReport(bReply ? ui.editEmail->text() : QString(), ui.editName->text(),
                                         ui.editSubject->text(), sSummary + QLatin1Char('\n') + ui.textMessage->toPlainText(),
                                         {zipPath});
    }
    // A non-zero code from zipping or from sendReport means no finish signal will follow, so the
    // finish step runs here. Zero waits for the signal.
    if (code != 0)
        mailSendingFinished(code);
}

// The WaitCursor object lives exactly as long as a send is pending. frame() can be null when the
// dialog has no frame, and then only the button box is disabled.
void uiReportDialog::setSending(bool bSending)
{
    if (bSending)
        sendingCursor = std::make_unique<WaitCursor>();
    else
        sendingCursor.reset();
    ui.buttonBox->setEnabled(!bSending);
    if (frame())
        frame()->ui.btnClose->setEnabled(!bSending);
}

// The finish signal can also come from reports this dialog did not start; those arrive while no
// send is pending and are ignored.
void uiReportDialog::mailSendingFinished(int code)
{
    if (!sendingCursor)
        return; // not a report of this dialog
    setSending(false);
    // The archive is gone before the user reads the outcome.
    QFile::remove(zipPath);
    if (code != 0) {
        uiMessageBox::warning(this, QCoreApplication::applicationName(), errorText(code), QMessageBox::Ok);
        return;
    }
    // Only a successful send closes the dialog; after a failure it stays open so the user can try
    // again.
    accept();
}

void uiReportDialog::reject()
{
    if (sendingCursor)
        return;
    uiContentDummyDlg::reject();
}
