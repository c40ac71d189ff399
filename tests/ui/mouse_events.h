/*
 * Builds mouse events at an exact global point, maps that point into the widget's local
 * coordinates, and delivers each one synchronously through QApplication::sendEvent, so the widget
 * has handled it before the helper returns.
 */
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events with an exact global position and button state, which QTest's
// helpers do not give for moves.
inline void sendMouse(QWidget* pWidget, QEvent::Type type, QPoint globalPos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pWidget->mapFromGlobal(globalPos), globalPos, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

inline void pressAt(QWidget* pWidget, QPoint globalPos)
{
    sendMouse(pWidget, QEvent::MouseButtonPress, globalPos, Qt::LeftButton, Qt::LeftButton);
}

inline void dragTo(QWidget* pWidget, QPoint globalPos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move names no button of its own, only the buttons held; hoverAt holds none, and releaseAt
    // reports the left button with none left held.
    sendMouse(pWidget, QEvent::MouseMove, globalPos, Qt::NoButton, buttons);
}

inline void releaseAt(QWidget* pWidget, QPoint globalPos)
{
    sendMouse(pWidget, QEvent::MouseButtonRelease, globalPos, Qt::LeftButton, Qt::NoButton);
}

inline void hoverAt(QWidget* pWidget, QPoint globalPos)
{
    sendMouse(pWidget, QEvent::MouseMove, globalPos, Qt::NoButton, Qt::NoButton);
}
