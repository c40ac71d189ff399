/*
 * Paints enabled labels as QLabel does, and disabled ones by drawing the text plainly with the
 * label's alignment.
 */
#include "ui/label.h"

#include <QPainter>

uiLabel::uiLabel(QWidget* parent) : QLabel(parent) {}

void uiLabel::paintEvent(QPaintEvent* event)
{
    if (isEnabled()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawText(rect(), static_cast<int>(alignment()), text());
}
