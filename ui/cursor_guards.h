#pragma once

#include <QPoint>
#include <Qt>

// Shows a waiting cursor as the application's override cursor while the GUI
// thread is blocked. The cursor is restored on every way out of the scope, or
// earlier by release() (before a message box, so the user gets the arrow).
class WaitCursor {
public:
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void release();

private:
    bool m_active = true;
};

// A modal loop started under a caller's wait cursor pushes the arrow for its
// duration, so the dialog can be answered; without an override it does nothing.
class ModalArrowCursor {
public:
    ModalArrowCursor();
    ~ModalArrowCursor();
    ModalArrowCursor(const ModalArrowCursor&) = delete;
    ModalArrowCursor& operator=(const ModalArrowCursor&) = delete;

private:
    bool m_pushed = false;
};

// Puts the mouse pointer back where it was when the scope began: closing a
// dialog with one of its buttons must not leave the pointer where the button was.
class KeepMousePosition {
public:
    KeepMousePosition();
    ~KeepMousePosition();
    KeepMousePosition(const KeepMousePosition&) = delete;
    KeepMousePosition& operator=(const KeepMousePosition&) = delete;

private:
    QPoint m_position;
};
