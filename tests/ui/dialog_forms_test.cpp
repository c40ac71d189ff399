/*
 * Builds each content dialog through a factory, shows it inside its frame and checks the captured
 * Qt messages. The checks look for style sheets that failed to parse and for connections or
 * auto-connected slots that found no target. Each table entry pairs the object name the form must
 * carry with a factory that builds it under the same owner.
 */
#include "common/message_capture.h"
#include "common/test_environment.h"
#include "model/settings/app_settings.h"
#include "ui/about_dialog.h"
#include "ui/export_settings_dialog.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/settings_dialog.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each form's style sheets parse and its connections find their slots once the
// dialog is shown in its frame; the form's object name is its translation context.
TEST(DialogFormsTest, ShowInTheirFramesWithoutStyleOrConnectionWarnings)
{
    const QString sAssets = testenv::makeTempDir(QStringLiteral("assets"));
    AppSettings settings(sAssets);
    ExportOptions options;
    QWidget owner;
    const struct {
        const char* form;
        std::function<uiContentDummyDlg*()> make;
    } cases[] = {
        {"dlgSettings", [&] { return new uiSettingsDialog(&settings, &owner); }},
        {"dlgExportSettings", [&] { return new uiExportSettingsDialog(&options, &owner); }},
        {"dlgAbout", [&] { return new uiAboutDialog(&owner); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        testenv::MessageCapture capture;
        // The unique_ptr deletes each dialog at the end of its iteration, before that iteration's
        // capture ends, so warnings raised while it is destroyed are recorded with its case.
        std::unique_ptr<uiContentDummyDlg> dialog(c.make());
        EXPECT_EQ(dialog->objectName(), QLatin1String(c.form));
        dialog->show();
        // One pass of the event loop lets the work queued by show() run before the frame and the
        // messages are inspected.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->frame()->isVisible());
        // The frame's title label must mirror the content dialog's window title.
        EXPECT_EQ(dialog->frame()->ui.titleWndName->text(), dialog->windowTitle());
        EXPECT_EQ(capture.matching(QStringLiteral("Could not parse")), QStringList());
        EXPECT_EQ(capture.matching(QStringLiteral("QObject::connect")), QStringList());
        EXPECT_EQ(capture.matching(QStringLiteral("connectSlotsByName")), QStringList());
    }
    // Runs the deleteLater deletions still pending before owner and settings go out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
