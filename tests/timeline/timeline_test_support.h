#pragma once

#include "engine/result_model_builder.h"
#include "timeline/synchro_sequence.h"

#include <QSize>

#include <functional>

class QWidget;

namespace timelinetest {

// The timeline view of a sequence built with a view.
uiSynchroSequence* viewOf(const SynchroSequence* pSeq);
// Sizes the view so that its maximum viewport has that size, and shows it.
void showWithViewport(uiSynchroSequence* pView, QSize viewport);
// Runs the event loop until pDone holds or iTimeoutMs passed; returns pDone().
bool waitUntil(const std::function<bool()>& pDone, int iTimeoutMs = 5000);
// A segment of ticks [iStart, iEnd) with every pair at (uPositive, uNegative).
PeakSegment flatSegment(qint32 iStart, qint32 iEnd, quint8 uPositive, quint8 uNegative);
// Sends a vertical wheel event with that delta at a point of the widget; returns whether it was accepted.
bool sendWheel(QWidget* pWidget, QPoint at, int iDelta);

} // namespace timelinetest
