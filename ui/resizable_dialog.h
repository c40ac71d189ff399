#pragma once

#include "ui/resize_zone.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

// A frameless window that can be resized from its edges and corners once the
// owner switches resizing on; the main window and every dialog frame build on it.
class uiResizableDialog : public QDialog {
    Q_OBJECT
public:
    explicit uiResizableDialog(QWidget* parent = nullptr);

    void setResizeEnabled(bool bEnabled) { m_resizeEnabled = bEnabled; }
    bool isResizeEnabled() const { return m_resizeEnabled; }
    // The zone grabbed by the resize in progress; None when idle.
    ResizeZone resizeState() const { return m_resizeState; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ResizeHit hitAt(QPoint globalPos) const;
    void resizeBy(QPoint globalPos);

    QPoint m_pressGlobalPos;
    QRect m_pressFrameRect;
    ResizeZone m_resizeState = ResizeZone::None;
    bool m_resizeEnabled = false;
};
