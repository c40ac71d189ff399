#pragma once

#include <QFrame>
#include <QPoint>

// The title bar of a frameless window: dragging it with the left button moves
// the window. Creating it replaces its parent's window flags with
// Qt::FramelessWindowHint alone, so owners set their own flags afterwards.
class uiTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit uiTitleBar(QWidget* parent = nullptr);

    // The window the bar moves; initially the bar's parent.
    void setWindow(QWidget* pWindow) { m_window = pWindow; }
    QWidget* movedWindow() const { return m_window; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* m_window = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
