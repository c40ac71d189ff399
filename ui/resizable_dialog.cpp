/*
 * Adds edge and corner resizing to a QDialog through its mouse events. A left press on a resize
 * zone found by hitResizeZone either hands the resize to the window system through
 * startSystemResize or stores the zone in m_resizeState. Mouse moves then resize from the frame
 * saved at the press until the release clears the zone. With no resize in progress, moves only
 * update the hover cursor.
 */
#include "ui/resizable_dialog.h"

#include "ui/system_move_resize.h"

#include <QMouseEvent>
#include <QWindow>

uiResizableDialog::uiResizableDialog(QWidget* parent) : QDialog(parent) {}

// The global point is made window-relative by subtracting the frame's top-left corner.
ResizeHit uiResizableDialog::hitAt(QPoint globalPos) const
{
    return hitResizeZone(globalPos - frameGeometry().topLeft(), size());
}

void uiResizableDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_resizeEnabled && event->button() == Qt::LeftButton) {
        // The press point and frame are saved so every move is measured from the press, not from
        // the previous move.
        m_pressGlobalPos = event->globalPos();
        m_pressFrameRect = frameGeometry();
        const ResizeHit hit = hitAt(event->globalPos());
        if (hit.zone != ResizeZone::None) {
            setCursor(resizeRule(hit.zone).cursor);
            // When the window system takes over the resize, m_resizeState stays None, and later
            // moves only update the cursor.
            const bool bByCompositor = compositorMovesWindows() && windowHandle() &&
                                       windowHandle()->startSystemResize(resizeEdges(hit.zone));
            if (!bByCompositor)
                m_resizeState = hit.zone;
        }
    }
    QDialog::mousePressEvent(event);
}

void uiResizableDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_resizeEnabled) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    if (m_resizeState == ResizeZone::None) {
        const ResizeHit hit = hitAt(event->globalPos());
        if (hit.zone != ResizeZone::None)
            setCursor(resizeRule(hit.zone).cursor);
        else if (hit.bInside)
            setCursor(Qt::ArrowCursor);
    }
    // The test is for exactly the left button, so holding another button at the same time stops
    // the manual resize.
    if (event->buttons() == Qt::LeftButton && m_resizeState != ResizeZone::None) {
        resizeBy(event->globalPos());
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void uiResizableDialog::resizeBy(QPoint globalPos)
{
    const ResizeRule& rule = resizeRule(m_resizeState);
    // Example: a pointer now 30 pixels right of and 10 pixels above the press point gives a travel
    // of (30, -10).
    const QPoint travel = globalPos - m_pressGlobalPos;
    resize(m_pressFrameRect.width() + rule.kx * travel.x(), m_pressFrameRect.height() + rule.ky * travel.y());
    // The size is read back after the resize, so a size clamped by the minimum
    // or maximum keeps the opposite side where it was.
    move(m_pressFrameRect.x() + rule.mx * (m_pressFrameRect.width() - width()),
         m_pressFrameRect.y() + rule.my * (m_pressFrameRect.height() - height()));
}

void uiResizableDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // The zone cursor is the window's own cursor: the application's override
    // stack (a caller's wait cursor) is left alone.
    if (m_resizeEnabled && event->button() == Qt::LeftButton && m_resizeState != ResizeZone::None)
        m_resizeState = ResizeZone::None;
    QDialog::mouseReleaseEvent(event);
}
