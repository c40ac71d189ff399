#include "engine/engine.h"

#include <QMutexLocker>

#include <mutex>

Engine::Engine()
{
    // The job's signals cross threads queued; their argument types must be known by name.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        qRegisterMetaType<QFlags<QMessageBox::StandardButton>>("QFlags<QMessageBox::StandardButton>");
    });
}

Engine::~Engine() = default;

void Engine::continueProcess(bool bContinue)
{
    m_bContinue.store(bContinue);
    QMutexLocker locker(&m_mutex);
    m_continued.wakeAll();
}
