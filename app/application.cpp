#include "app/application.h"

#include <QStandardPaths>

Application::Application(int& argc, char** argv) :
    QApplication(argc, argv), m_instanceLock(SingleInstanceLock::keyFor(dataFolder()))
{
}

// The lock member detaches from the segment before the QApplication base goes.
Application::~Application() = default;

bool Application::lockSingleInstance()
{
    return m_instanceLock.lock();
}

QString Application::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}
