/*
 * Builds the gallery pages for the settings, export settings and about dialogs. Each page makes a
 * ThemedOwner whose main window parents the dialog, wraps the dialog into its frame and hands that
 * frame to the shot as its widget. The owner, and any model the dialog was given a raw pointer to,
 * go into the shot's keep, so they stay alive until the picture has been taken and the shot is
 * reset.
 */
#include "gallery_page.h"
#include "themed_owner.h"

#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "ui/about_dialog.h"
#include "ui/export_settings_dialog.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/settings_dialog.h"

#include <QDir>
#include <QFile>

namespace {

// The content dialog in its frame, as exec shows it; the frame owns the dialog.
GalleryShot framedShot(uiContentDummyDlg* pDialog, std::shared_ptr<ThemedOwner> owner, std::shared_ptr<void> keep = {})
{
    // The dialog must be wrapped before frame() is handed over, since the shot then owns only the
    // frame and deleting it takes the dialog with it.
    pDialog->frame()->wrapIntoFrame(pDialog);
    GalleryShot shot;
    shot.widget.reset(pDialog->frame());
    // Owner and extra object are paired into one shared value so the single keep slot holds both
    // alive; either may be empty, as for the about page.
    shot.keep = std::make_shared<std::pair<std::shared_ptr<ThemedOwner>, std::shared_ptr<void>>>(std::move(owner),
                                                                                               std::move(keep));
    return shot;
}

// Settings with three installed translations, English chosen.
GalleryShot settingsPage()
{
    // Three empty .qm files in a fresh temporary assets folder give the settings dialog the
    // languages it lists, without real translations.
    const QString sAssets = testenv::makeTempDir(QStringLiteral("gallery-assets"));
    QDir().mkpath(sAssets + QStringLiteral("/languages"));
    for (const char* sName : {"de", "en", "fr"}) {
        QFile file(sAssets + QStringLiteral("/languages/") + QLatin1String(sName) + QStringLiteral(".qm"));
        file.open(QIODevice::WriteOnly);
    }
    // The dialog only receives settings.get(), so the shared pointer is passed on as keep to
    // outlive the dialog.
    auto settings = std::make_shared<AppSettings>(sAssets);
    settings->record().locale = QStringLiteral("en_US");
    auto owner = std::make_shared<ThemedOwner>();
    return framedShot(new uiSettingsDialog(settings.get(), &owner->window), owner, settings);
}

// Export settings in the compact frame the main window opens them in, with
// both labels on.
GalleryShot exportSettingsPage()
{
    auto options = std::make_shared<ExportOptions>();
    options->sequenceName = QStringLiteral("Wedding");
    options->labelSynced = true;
    auto owner = std::make_shared<ThemedOwner>();
    auto* pDialog = new uiExportSettingsDialog(options.get(), &owner->window);
    // Compact mode with an anchor point in pixels places the frame where the main window would
    // open it.
    pDialog->frame()->compactMode = true;
    pDialog->frame()->compactAnchor = QPoint(400, 60);
    return framedShot(pDialog, owner, options);
}

} // namespace

void addDialogPages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("settings"), settingsPage});
    pages.push_back({QStringLiteral("export-settings"), exportSettingsPage});
    // The about dialog reads no model, so only the owner is kept.
    pages.push_back({QStringLiteral("about"), [] {
                         auto owner = std::make_shared<ThemedOwner>();
                         return framedShot(new uiAboutDialog(&owner->window), owner);
                     }});
}
