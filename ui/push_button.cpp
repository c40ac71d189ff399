#include "ui/push_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

uiPushButton::uiPushButton(QWidget* parent) : QPushButton(parent) {}

void uiPushButton::paintEvent(QPaintEvent* event)
{
    if (isEnabled() || isFlat()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The face is drawn from a copy of the style option with its text emptied:
    // changing the button's own text here would schedule another repaint, forever.
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        QStylePainter facePainter(this);
        facePainter.drawControl(QStyle::CE_PushButton, option);
    }
    QPainter textPainter(this);
    textPainter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, text());
}
