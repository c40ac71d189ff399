#pragma once

#include "ui/content_dummy_dlg.h"
#include "ui/report_dialog_form.h"

#include <QString>
#include <QStringList>
#include <memory>

class ReportSender;
class WaitCursor;

// Lets the user send a problem report: a subject, a description, optionally a reply address, and
// the log folder of one chosen run (or the whole log folder) zipped as "run.zip". Only a
// successful send closes the dialog.
class uiReportDialog : public uiContentDummyDlg {
    Q_OBJECT
public:
    // sLogFolder ends in "/"; the sender is not owned.
    uiReportDialog(ReportSender* pServerConnect, const QString& sLogFolder, QWidget* parent = nullptr,
                   Qt::WindowFlags f = {});
    ~uiReportDialog() override;

    ReportDialogForm ui;

public slots:
    // Ignored while a report is being sent: the sender's answer must find the dialog alive and
    // its archive must still be removed.
    void reject() override;

private slots:
    void onComboRunChanged(int index);
    void onComboXmlChanged(int index);
    void onCheckXml(bool check);
    void onCheckSeq(bool check);
    void onCheckOther(bool check);
    void onCheckReply(bool check);
    void onSend();
    void mailSendingFinished(int code);

private:
    void init();
    QString chosenRunFolder() const;
    QString summaryLine() const;
    void setSending(bool bSending);

    ReportSender* serverConnect;
    QString logFolder;
    QStringList xmlFolders;
    QStringList syncFolders;
    QStringList runFolders;
    QString zipPath;
    std::unique_ptr<WaitCursor> sendingCursor; // set while a report is on its way
};
