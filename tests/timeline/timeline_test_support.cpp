/*
 * Helpers for timeline widget tests: find a sequence's view, size and show it, pump the event loop
 * until a condition holds, build uniform peak segments and deliver wheel events synchronously.
 */
#include "timeline_test_support.h"

#include "timeline/synchro_sequence_content.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWheelEvent>

namespace timelinetest {

uiSynchroSequence* viewOf(const SynchroSequence* pSeq)
{
    return qobject_cast<uiSynchroSequence*>(pSeq->view());
}

void showWithViewport(uiSynchroSequence* pView, QSize viewport)
{
    // The gap between widget size and largest viewport is frame and scroll bar room; a 602x402
    // widget with a 600x400 viewport gives 2x2, so resizing to the wanted viewport plus 2x2 yields
    // exactly that viewport.
    const QSize extra = pView->size() - pView->maximumViewportSize();
    pView->resize(viewport + extra);
    // A view made before its final size keeps a wider content (as after a zoom).
    pView->content()->resize(pView->maximumViewportSize().width(), pView->content()->height());
    pView->show();
    QApplication::processEvents();
}

bool waitUntil(const std::function<bool()>& pDone, int iTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pDone() && timer.elapsed() < iTimeoutMs) {
        // Each round handles pending events, including queued calls from other threads, for up to
        // 10 ms, and the sleep keeps the loop from spinning.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Checked again so that a condition met just as the timeout ran out still counts.
    return pDone();
}

PeakSegment flatSegment(qint32 iStart, qint32 iEnd, quint8 uPositive, quint8 uNegative)
{
    PeakSegment segment(iStart, iEnd);
    for (PeakPair& pair : segment.pairs)
        pair = PeakPair{uPositive, uNegative};
    return segment;
}

bool sendWheel(QWidget* pWidget, QPoint at, int iDelta)
{
    QWheelEvent event(QPointF(at), QPointF(pWidget->mapToGlobal(at)), QPoint(), QPoint(0, iDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Events start accepted, so clearing the flag lets the result show whether the widget accepted
    // it.
    event.setAccepted(false);
    QApplication::sendEvent(pWidget, &event);
    return event.isAccepted();
}

} // namespace timelinetest
