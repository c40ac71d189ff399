#pragma once

#include "ui/content_dummy_dlg.h"
#include "ui_settings_dialog.h"

#include <QString>

class AppSettings;
struct AppSettingsRecord;

using SettingsDialogUi = Ui::dlgSettings;

// What OK does with the cache files of the folder in force when the cache
// folder was changed.
enum class CacheFolderAction { Keep = 0, Move = 1, Clear = 2 };

// Edits the interface language, high-DPI scaling and the media cache options
// of the settings record. Nothing is written while it is open but by Clear,
// which removes the cache files at once; OK writes the record and saves it.
class uiSettingsDialog : public uiContentDummyDlg {
    Q_OBJECT
public:
    uiSettingsDialog(AppSettings* settings, QWidget* parent = nullptr, Qt::WindowFlags f = {});

    CacheFolderAction cacheFolderAction() const { return m_cacheFolderAction; }

    SettingsDialogUi ui;

public slots:
    void onBtnClearCaches();
    void onBtnPickCachesFolder();
    void onBtnReset();
    void onCheckSaveCaches(int state);
    void accept() override;

private:
    void fillLanguages();
    void loadSettings(const AppSettingsRecord& record);
    // Puts a newly chosen cache folder into the edit, asking first whether the
    // caches of the folder shown are to be moved or cleared.
    void askMoveOrClearCaches(QString sPath);

    AppSettings* m_settings;
    CacheFolderAction m_cacheFolderAction = CacheFolderAction::Keep;
};
