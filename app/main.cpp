/*
 * Sets the organisation and application names first, because the settings paths, the log folder
 * and the single-instance key all derive from them. Then it opens the run log, creates the
 * application, and exits quietly when another instance holds the lock. Next come the media,
 * resource, font and type registrations, the controller with its window factory, and the event
 * loop. Teardown destroys the controller before the application object.
 */
#include "app/application.h"
#include "app/central_engine.h"
#include "app/open_run_log.h"
#include "app/queued_signal_types.h"
#include "media/media_io_hooks.h"
#include "model/constants.h"
#include "model/logging.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"
#include "model/texts.h"
#include "resources/builtin_resources.h"
#include "timeline/timeline_view.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

#include <memory>

namespace {

bool highDpiScalingWanted()
{
    // QSettings can be read before any application object exists because the names are already
    // set; the default is off.
    return QSettings().value(storedKey(settingsKeys::general, settingsKeys::autoScaleHighDpi), false).toBool();
}

// The run log cannot be opened: said in a box before the application object
// exists, so one is made for it alone.
void showRunLogFailure(int& argc, char** argv)
{
    QApplication boxApplication(argc, argv);
    uiMessageBox::warning(nullptr, QCoreApplication::applicationName(),
                          errorText(ErrorCode::CannotCreateProgramFile), QMessageBox::Ok);
}

// Closes the run log and gives Qt its own message handler back on every way
// out of main: the run log is a static that outlives main.
struct RunLogSession {
    ~RunLogSession()
    {
        RunLog::instance().closeRunLogFile();
        qInstallMessageHandler(nullptr);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brendlowe"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvanta.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvanta 2"));
    // This attribute only takes effect when it is set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, highDpiScalingWanted());

    logFolder = AppSettings::logFolder();
    if (!QDir().mkpath(logFolder))
        return ErrorCode::CannotCreateProgramFile;
    if (!openRunLog(RunLog::instance())) {
        showRunLogFailure(argc, argv);
        return ErrorCode::CannotCreateProgramFile;
    }
    RunLogSession session;
    qInstallMessageHandler(logMessageHandler);
    qDebug() << "Morvanta is started";

    auto application = std::make_unique<Application>(argc, argv);
    // A second instance leaves with exit code 0 and shows nothing.
    if (!application->lockSingleInstance())
        return 0;
    installMediaIOHooks();
    initBuiltinResources();
    installFontSubstitutes();
    registerTimelineView();
    registerQueuedSignalTypes();

    auto controller = std::make_unique<CentralEngine>([](GeneralSettings* pSettings, MainWindowHost* pHost) {
        return new uiMainWindow(pSettings, pHost);
    });
    controller->showStartWindows();
    const int iExitCode = QApplication::exec();
    qDebug() << "Morvanta is exited with code " << iExitCode;
    RunLog::instance().closeRunLogFile();
    // The controller, and with it the main window, is destroyed while the QApplication still
    // exists.
    controller.reset();
    application.reset();
    return iExitCode;
}
