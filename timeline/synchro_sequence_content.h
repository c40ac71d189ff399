#pragma once

#include "timeline/bound_splitter.h"

class uiSynchroClip;
class uiSynchroSequence;

// The track rows of the view. It holds the time scale and lays the clips out
// on a 40 ms timer, so that a burst of model changes costs one layout.
class uiSynchroSequenceContent : public uiBoundSplitter {
    Q_OBJECT
public:
    static constexpr int kTickMs = 40;
    // The sequence's end lies this far before the right edge.
    static constexpr int kRightMargin = 3;
    static constexpr int kMaxZoomWidth = 20000;

    explicit uiSynchroSequenceContent(uiSynchroSequence* pView);
    ~uiSynchroSequenceContent() override;

    uiSynchroSequence* view() const { return m_pView; }
    // Pixels per millisecond.
    double scale() const { return m_dScale; }
    uint duration() const { return m_uDuration; }
    uint pendingDuration() const { return m_uPendingDuration; }
    void setPendingDuration(uint uDuration) { m_uPendingDuration = uDuration; }
    bool isUpdatePending() const { return m_bUpdatePending; }
    bool isRelayoutPending() const { return m_bRelayoutPending; }

    // A full update with the new duration at the next tick.
    void planUpdate(uint uDuration);
    // A relayout at the next tick.
    void planRelayout() { m_bRelayoutPending = true; }

    // Every clip takes its colour and place from the model again.
    void updateClips();
    // Every clip's place is rescaled to the pending duration (not while unbound).
    void relayoutClips();
    // Every clip widget of every open row.
    QList<uiSynchroClip*> clipWidgets() const;

protected:
    void timerEvent(QTimerEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // Takes the pending duration and the scale of the current width; the
    // ratio to the old scale is kept for the clips' rescaling.
    void takePendingScale();
    void stopTimer();
    void zoomTo(int iNewWidth, int iMouseX, bool bClampScroll);

    uiSynchroSequence* m_pView;
    double m_dScale = 1.0;
    double m_dRescaleRatio = 1.0;
    uint m_uDuration = 0;
    uint m_uPendingDuration = 0;
    bool m_bUpdatePending = false;
    bool m_bRelayoutPending = false;
    int m_iTimerId = 0;
};
