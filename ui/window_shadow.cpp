/*
 * Puts a black shadow at alpha 150, blurred 10 px and offset 3 px right and down, on the panel,
 * which takes the effect.
 */
#include "ui/window_shadow.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

void addWindowShadow(QWidget* pPanel)
{
    auto* pShadow = new QGraphicsDropShadowEffect(pPanel);
    pShadow->setBlurRadius(10);
    pShadow->setOffset(3, 3);
    pShadow->setColor(QColor(0, 0, 0, 150));
    pPanel->setGraphicsEffect(pShadow);
}
