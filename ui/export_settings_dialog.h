#pragma once

#include "ui/content_dummy_dlg.h"
#include "ui_export_settings_dialog.h"

struct ExportOptions;

using ExportSettingsDialogUi = Ui::dlgExportSettings;

// Edits the export options: the exported sequence's name and suffix and the
// colour labels of synchronized and unsynchronized clips. It has no OK button:
// closing it checks the name and stores the choices into the record.
class uiExportSettingsDialog : public uiContentDummyDlg {
    Q_OBJECT
public:
    // The record is not owned and must outlive the dialog.
    explicit uiExportSettingsDialog(ExportOptions* pOptions, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void loadSettings();

    ExportSettingsDialogUi ui;

public slots:
    void onCheckLabelUnsynced(int state);
    void onCheckLabelSynced(int state);
    // Stays open, storing nothing, while both name fields are empty.
    void reject() override;

private:
    ExportOptions* m_options;
};
