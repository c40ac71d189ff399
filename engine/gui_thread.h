#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

// Model objects made on a pool thread move to the GUI thread, so their queued
// signals and deferred deletions behave as for objects made there.
inline void moveToGuiThread(QObject* pObject)
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp && pObject->thread() != pApp->thread())
        pObject->moveToThread(pApp->thread());
}

inline bool onGuiThread()
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp && QThread::currentThread() == pApp->thread();
}
