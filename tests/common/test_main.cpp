#include "media/media_io_hooks.h"
#include "test_environment.h"

#include "resources/builtin_resources.h"

#include <QApplication>
#include <gtest/gtest.h>

// Shared main of every test executable: an offscreen QApplication (widgets and
// queued signals work as in the program) inside an isolated home folder, with
// the media input installed as the program's main installs it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testenv::prepareRun();
    installMediaIOHooks();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("MorvantaTests"));
        QApplication::setApplicationName(QStringLiteral("Morvanta 2"));
        initBuiltinResources();
        installFontSubstitutes();
        result = RUN_ALL_TESTS();
    }
    testenv::finishRun();
    return result;
}
