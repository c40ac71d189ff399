/*
 * Three scope guards. Each constructor changes the application's override-cursor stack or the
 * mouse position, and its destructor undoes that change.
 */
#include "ui/cursor_guards.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursor::WaitCursor(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

WaitCursor::~WaitCursor()
{
    release();
}

void WaitCursor::release()
{
    // Stops a second pop when release() already ran before the destructor.
    if (!m_active)
        return;
    m_active = false;
    QGuiApplication::restoreOverrideCursor();
}

ModalArrowCursor::ModalArrowCursor()
{
    if (!QGuiApplication::overrideCursor())
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    m_pushed = true;
}

ModalArrowCursor::~ModalArrowCursor()
{
    if (m_pushed)
        QGuiApplication::restoreOverrideCursor();
}

KeepMousePosition::KeepMousePosition() : m_position(QCursor::pos()) {}

KeepMousePosition::~KeepMousePosition()
{
    QCursor::setPos(m_position);
}
