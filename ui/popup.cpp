/*
 * Shows a text label over the parent window and fades it with an opacity effect driven by one
 * property animation. Each show stops any running fade, places the label, fades in from 0 and arms
 * a timer. The timer's slot either fades out from 1 or waits longer. The animation's finished
 * signal reaches hide, which hides the widget only when the opacity ended at 0.
 */
#include "ui/popup.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
// Fade length in both directions, in milliseconds.
constexpr int kFadeMs = 1000;
// Extra wait while the mouse is over the popup.
constexpr int kHoverRecheckMs = 3000;
// Poll interval of the until-mouse-moves mode.
constexpr int kMouseMoveCheckMs = 5000;

const char* const kSmallStyle =
    "QLabel { color : white;margin-top: 6px;margin-bottom: 6px;margin-left: 10px;margin-right: 10px;"
    "font-size: 8px; }";
const char* const kLargeStyle =
    "QLabel { color : white;margin-top: 24px;margin-bottom: 24px;margin-left: 40px;margin-right: 40px;"
    "font-size: 16px; }";
} // namespace

uiPopup::uiPopup(QWidget* parent) :
    QFrame(parent), m_label(new QLabel(this)), m_layout(new QGridLayout()), m_animation(new QPropertyAnimation(this))
{
    // QWidget::hide is called directly, because the class's own hide acts only after a fade-out.
    QWidget::hide();
    setObjectName(QStringLiteral("popup"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Links open only when the text is rich; plain text is the default format.
    m_label->setOpenExternalLinks(true);
    m_label->setTextFormat(Qt::PlainText);
    m_layout->addWidget(m_label, 0, 0);
    setLayout(m_layout);

    auto* pEffect = new QGraphicsOpacityEffect(this);
    pEffect->setOpacity(1.0);
    setGraphicsEffect(pEffect);
    m_animation->setTargetObject(pEffect);
    m_animation->setPropertyName("opacity");
    connect(m_animation, &QPropertyAnimation::finished, this, &uiPopup::hide);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &uiPopup::hideAnimation);
}

void uiPopup::show(const QString& sText, int showDuration, int popupType)
{
    // Resetting the format keeps an earlier rich text from turning this text into markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(sText);
    show(showDuration, popupType);
}

void uiPopup::showRichText(const QString& sHtml, int showDuration, int popupType)
{
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(sHtml);
    show(showDuration, popupType);
}

void uiPopup::show(int showDuration, int popupType)
{
    m_showDuration = showDuration;
    // A visible popup loses its pending timer. The class's hide hides it only if it had faded out,
    // and either way the fade-in restarts from 0.
    if (isVisible()) {
        m_timer->stop();
        hide();
    }
    m_animation->stop();
    m_animation->setDuration(kFadeMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Any other type keeps the last position.
    if (popupType == 0)
        placeSmall();
    else if (popupType == 1)
        placeLarge();
    QWidget::show();
    m_animation->start();
    armTimer();
}

QSize uiPopup::parentSize() const
{
    return parentWidget() ? parentWidget()->size() : QSize(0, 0);
}

void uiPopup::placeSmall()
{
    m_label->setStyleSheet(QString::fromLatin1(kSmallStyle));
    // adjustSize runs after the style change so that width and height reflect the new margins and
    // font.
    adjustSize();
    const QSize area = parentSize();
    // Side 0 measures from the left and anything else from the right: in an 800-wide parent with
    // offset 10, a 200-wide popup sits at x 590. Vertically, 1 measures from the top and anything
    // else from the bottom.
    const int x = m_anchor.horizontalSide == 0 ? m_anchor.xOffset : area.width() - m_anchor.xOffset - width();
    const int y = m_anchor.verticalSide == 1 ? m_anchor.yOffset : area.height() - m_anchor.yOffset - height();
    move(x, y);
}

void uiPopup::placeLarge()
{
    m_label->setStyleSheet(QString::fromLatin1(kLargeStyle));
    adjustSize();
    const QSize area = parentSize();
    // Centred: a 300x100 popup in an 800x400 parent goes to (250, 150).
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
}

void uiPopup::armTimer()
{
    // Positive durations fade out after that many milliseconds, and -2 polls the cursor every 5 s.
    // 0, -1 and -3 start no timer, so the popup stays until the next show.
    if (m_showDuration >= 1) {
        m_timer->start(m_showDuration);
    } else if (m_showDuration == kUntilMouseMoves) {
        m_cursorPos = QCursor::pos();
        m_timer->start(kMouseMoveCheckMs);
    }
}

void uiPopup::hideAnimation()
{
    if (m_showDuration == kUntilNextShow)
        return;
    const QPoint cursor = QCursor::pos();
    // The timer repeats, so an unmoved cursor is simply checked again at the next tick.
    if (m_showDuration == kUntilMouseMoves && cursor == m_cursorPos)
        return;
    m_timer->stop();
    // While the mouse is over the popup, the fade waits another 3 s.
    if (rect().contains(mapFromGlobal(cursor))) {
        m_timer->start(kHoverRecheckMs);
        return;
    }
    m_animation->setDuration(kFadeMs);
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->start();
}

void uiPopup::hide()
{
    // The value is exactly 0 only after a fade-out; at the end of a fade-in it is 1, so the popup
    // stays.
    if (m_animation->currentValue().toDouble() == 0.0)
        QWidget::hide();
}
