#pragma once

#include "ui/main_window_port.h"
#include "ui/resizable_dialog.h"
#include "ui_main_window.h"

#include <QPointer>

#include <memory>

class MainWindowHost;
class QAction;
class QMenu;
class SoundPlayer;
class SynchroSequence;
class uiLogList;
class uiPopup;
struct GeneralSettings;
struct LogRecord;

using MainWindowUi = Ui::dlgMain;

// The program's main window: the imported file, the current sequence's
// figures, the quality and order choices, the commands, the progress of a
// run, the newest user-log line and the timeline. It holds no model data:
// every command goes to the controller through MainWindowHost, and the
// controller calls back through MainWindowPort.
class uiMainWindow : public uiResizableDialog, public MainWindowPort {
    Q_OBJECT
public:
    uiMainWindow(GeneralSettings* pSettings, MainWindowHost* pHost, QWidget* pParent = nullptr);
    ~uiMainWindow() override;

    // MainWindowPort
    QWidget* widget() override { return this; }
    QWidget* seqContainer() override { return ui.seqContainer; }
    uiPopup* popup() override { return m_popup; }
    int pickImportXmlFile(QString& sPath) override;
    int pickExportXmlFile(QString& sPath, int formats) override;
    void resetView() override;
    void fillSequenceList() override;
    void updateSequenceInfo() override;
    void updateState(bool bNoResult) override;
    void setSyncInProgress(bool bInProgress) override;
    void updateFixPathsVisibility(int iShow) override;

    // The sounds at the end of a run go here (tests put a fake in).
    void setSoundPlayer(std::unique_ptr<SoundPlayer> pPlayer);
    // The sequence whose figures, log and timeline are shown; null before a load.
    SynchroSequence* shownSequence() const;
    uiLogList* logList() const { return m_logList; }
    QMenu* menu() const { return m_menu; }

    MainWindowUi ui;

signals:
    // For the controller, which connects it to the engine; the window never emits it.
    void continueProcess(bool bContinue);

public slots:
    void updateLog(const LogRecord* pRecord);
    void onBtnSaveAs();
    void onBtnOpenXML();
    void onFixPaths();
    void onBtnSync();
    void onToolBtnZoomIn();
    void onToolBtnZoomOut();
    void onBtnStop();
    void onBtnReset();
    void onSettings();
    void onExportSettingsDlg();
    void onAboutDlg();
    void onReportProblem();
    void onMenu();
    void onHelp();
    void onGoToWebsite();
    void onUpdateApp();
    void onMinimize();
    void onLogLast();
    void onSyncQualityLevelChanged(int index);
    void onSyncOrderChanged(int index);
    void onSequenceChanged(int index);
    void updateProgress() override;
    void syncFinished() override;
    void menuAboutToHide();
    // Escape does what the close control does, and nothing while that is off (during a run).
    void reject() override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void createMenu();
    void placeOnScreen();
    void applyStateText(uint32_t uState);
    // Cameras, recorders, clips (widening the job counters with them) and the duration.
    void showSequenceFigures(const SynchroSequence& seq);
    void showClipCount(qint64 iClips);
    void showDuration(qint64 iSeconds);
    // Every figure, counter, progress bar and indicator as before the first import.
    void showEmptyFigures();
    // The level of the checked quality button (0..6); the stored level while none is checked.
    int checkedLevel() const;
    void showLogRecord(const LogRecord& record);
    void playCompletionSound(bool bSynchronized);

    GeneralSettings* m_generalSettings;
    MainWindowHost* m_centralEngine;
    // Held weakly: the engine releases result sequences on reset and on a new import.
    QPointer<QObject> m_currentSequence;
    QMenu* m_menu = nullptr;
    QAction* m_actionReport = nullptr;
    QAction* m_actionSettings = nullptr;
    uiPopup* m_popup = nullptr;
    uiLogList* m_logList = nullptr;
    bool m_firstShown = false;
    // The log whose `added` feeds updateLog: one connection, dropped on the next select.
    const QObject* m_connectedLog = nullptr;
    QMetaObject::Connection m_logConnection;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
};
