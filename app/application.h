#pragma once

#include "app/single_instance_lock.h"

#include <QApplication>

// The program's GUI application object, with the guard that lets one
// instance run per user. The organisation and application names must be set
// before it is made: the guard's key comes from the per-user data folder.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // True when this process is the only instance; asked once, after construction.
    bool lockSingleInstance();

    // The per-user data folder (holding the log tree).
    static QString dataFolder();

private:
    SingleInstanceLock m_instanceLock;
};
