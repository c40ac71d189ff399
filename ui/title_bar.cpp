/*
 * Moves the window while the left button drags the bar. Either the compositor takes the drag, or
 * the window moves itself by the offset kept at press.
 */
#include "ui/title_bar.h"

#include "ui/system_move_resize.h"

#include <QMouseEvent>
#include <QWindow>

uiTitleBar::uiTitleBar(QWidget* parent) : QFrame(parent), m_window(parent)
{
    if (parent)
        parent->setWindowFlags(Qt::FramelessWindowHint);
}

void uiTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_window)
        return;
    QWindow* pHandle = m_window->windowHandle();
    // When the compositor takes the move, m_dragging stays false and mouseMoveEvent ignores the
    // motion.
    if (compositorMovesWindows() && pHandle && pHandle->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragging = true;
    // Keeping this offset makes move() leave the grabbed point under the cursor.
    m_dragOffset = event->globalPos() - m_window->frameGeometry().topLeft();
    event->accept();
}

void uiTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragging || !m_window)
        return;
    m_window->move(event->globalPos() - m_dragOffset);
    event->accept();
}

void uiTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    event->accept();
}
