#pragma once

#include "ui/main_window_port.h"

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// The main window as the controller sees it, without its form: a plain
// top-level widget with a sequence container and a popup; it records the
// calls it gets and answers the file dialogs from its fields.
class FakeMainWindow : public MainWindowPort {
public:
    FakeMainWindow();
    ~FakeMainWindow() override;

    QWidget* widget() override { return m_window.get(); }
    QWidget* seqContainer() override { return m_container; }
    uiPopup* popup() override { return m_popup; }

    int pickImportXmlFile(QString& sPath) override;
    int pickExportXmlFile(QString& sPath, int formats) override;

    void resetView() override { calls << QStringLiteral("resetView"); }
    void fillSequenceList() override { calls << QStringLiteral("fillSequenceList"); }
    void updateSequenceInfo() override { calls << QStringLiteral("updateSequenceInfo"); }
    void updateState(bool bNoResult) override;
    void setSyncInProgress(bool bInProgress) override;
    void updateFixPathsVisibility(int iShow) override;
    void updateProgress() override { ++progressUpdates; }
    void syncFinished() override
    {
        ++syncFinishedCount;
        progressUpdatesAtFinish = progressUpdates;
    }

    QString importPath; // the open dialog's answer; empty: cancelled
    QString exportPath; // the save dialog's answer; empty: cancelled
    int exportFormats = -1; // the formats the save dialog was offered
    QStringList calls;
    int progressUpdates = 0;
    int syncFinishedCount = 0;
    int progressUpdatesAtFinish = 0;

private:
    std::unique_ptr<QWidget> m_window;
    QWidget* m_container = nullptr;
    uiPopup* m_popup = nullptr;
};
