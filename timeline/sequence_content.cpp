#include "timeline/sequence_content.h"

#include "timeline/clip_picture.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_view.h"
#include "timeline/track_content.h"

#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Holds a widget's repaints back while it lives, then repaints it once.
// Updates held back by someone else (an ancestor, or Qt while it renders the
// window's drop shadow) are left alone: Qt does not enable a widget whose
// parent holds them back, so the widget would stay without repaints.
class UpdatesPause {
public:
    explicit UpdatesPause(QWidget* pWidget)
        : m_pWidget(pWidget),
          m_bPaused(pWidget->updatesEnabled() && (!pWidget->parentWidget() || pWidget->parentWidget()->updatesEnabled()))
    {
        if (m_bPaused)
            m_pWidget->setUpdatesEnabled(false);
    }
    ~UpdatesPause()
    {
        if (m_bPaused)
            m_pWidget->setUpdatesEnabled(true);
    }
    UpdatesPause(const UpdatesPause&) = delete;
    UpdatesPause& operator=(const UpdatesPause&) = delete;

private:
    QWidget* m_pWidget;
    bool m_bPaused;
};

} // namespace

uiSynchroSequenceContent::uiSynchroSequenceContent(uiSynchroSequence* pView) : uiBoundSplitter(pView), m_pView(pView)
{
    setObjectName(QStringLiteral("seq_content"));
    m_iTimerId = startTimer(kTickMs, Qt::CoarseTimer);
}

uiSynchroSequenceContent::~uiSynchroSequenceContent()
{
    stopTimer();
}

void uiSynchroSequenceContent::stopTimer()
{
    if (m_iTimerId != 0) {
        killTimer(m_iTimerId);
        m_iTimerId = 0;
    }
}

void uiSynchroSequenceContent::planUpdate(uint uDuration)
{
    m_uPendingDuration = uDuration;
    m_bUpdatePending = true;
}

QList<uiSynchroClip*> uiSynchroSequenceContent::clipWidgets() const
{
    QList<uiSynchroClip*> clips;
    for (uiSynchroTrackContent* pRow : findChildren<uiSynchroTrackContent*>(QString(), Qt::FindDirectChildrenOnly))
        clips += pRow->clipWidgets();
    return clips;
}

void uiSynchroSequenceContent::takePendingScale()
{
    m_uDuration = m_uPendingDuration;
    const int iUsable = width() - kRightMargin;
    // A sequence without length or a content without room keeps the old
    // scale: the ratio would be infinite or NaN.
    if (m_uDuration == 0 || iUsable <= 0) {
        m_dRescaleRatio = 1.0;
        return;
    }
    const double dNewScale = double(iUsable) / double(m_uDuration);
    m_dRescaleRatio = dNewScale / m_dScale;
    m_dScale = dNewScale;
}

void uiSynchroSequenceContent::updateClips()
{
    takePendingScale();
    {
        // Thousands of clips: one repaint of the content instead of one per clip.
        const UpdatesPause pause(this);
        for (uiSynchroClip* pClip : clipWidgets())
            pClip->takeModel(m_dScale);
    }
    m_dRescaleRatio = 1.0;
}

void uiSynchroSequenceContent::relayoutClips()
{
    if (!m_pView->sequence())
        return;
    takePendingScale();
    if (m_dRescaleRatio != 1.0) {
        const UpdatesPause pause(this);
        for (uiSynchroClip* pClip : clipWidgets())
            pClip->rescale(m_dRescaleRatio);
    }
    m_dRescaleRatio = 1.0;
}

void uiSynchroSequenceContent::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() != m_iTimerId) {
        uiBoundSplitter::timerEvent(pEvent);
        return;
    }
    if (m_bUpdatePending) {
        m_bUpdatePending = false;
        m_bRelayoutPending = false;
        updateClips();
    } else if (m_bRelayoutPending) {
        m_bRelayoutPending = false;
        relayoutClips();
    }
}

void uiSynchroSequenceContent::wheelEvent(QWheelEvent* pEvent)
{
    const QPoint delta = pEvent->angleDelta();
    if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) {
        uiBoundSplitter::wheelEvent(pEvent);
        return;
    }
    // The wheel zooms and never scrolls the view.
    pEvent->accept();
    const int iDegrees = delta.y() / 8;
    const int iWidth = width();
    const int iMouseX = pEvent->position().toPoint().x();
    const int iViewportWidth = m_pView->maximumViewportSize().width();
    if (iDegrees > 0 && m_dScale < 1.0) {
        // One pixel per 1/25 s of the sequence at most.
        const qint64 iTickCap = clipTickOfMs(m_uDuration);
        const qint64 iStep = qint64(iWidth * (1.0 + iDegrees / 15.0));
        const qint64 iNewWidth = std::min({iTickCap, iStep, qint64(kMaxZoomWidth)});
        // A cap below the current width means the zoom has reached its end.
        if (iNewWidth > iWidth)
            zoomTo(int(iNewWidth), iMouseX, false);
    } else if (iDegrees < 0 && iWidth > iViewportWidth) {
        const int iStep = int(iWidth / (1.0 + std::abs(iDegrees) / 15.0));
        zoomTo(std::max(iStep, iViewportWidth), iMouseX, true);
    }
}

void uiSynchroSequenceContent::zoomTo(int iNewWidth, int iMouseX, bool bClampScroll)
{
    const int iOldWidth = width();
    if (iNewWidth == iOldWidth || iOldWidth <= kRightMargin)
        return;
    // The ratio of the scales (the sequence ends kRightMargin before the
    // edge), so the time under the mouse stays under it to the pixel.
    const double dFactor = double(iNewWidth - kRightMargin) / double(iOldWidth - kRightMargin);
    QScrollBar* pBar = m_pView->horizontalScrollBar();
    // The mouse's x in the viewport: content x less the scrolled-away part.
    const int iMouseInViewport = iMouseX - pBar->value();
    resize(iNewWidth, height());
    int iValue = int(iMouseX * dFactor) - iMouseInViewport;
    if (bClampScroll)
        iValue = std::clamp(iValue, 0, pBar->maximum());
    pBar->setValue(iValue);
    relayoutClips();
}

void uiSynchroSequenceContent::closeEvent(QCloseEvent* pEvent)
{
    stopTimer();
    uiBoundSplitter::closeEvent(pEvent);
}
