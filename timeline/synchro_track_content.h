#pragma once

#include <QFrame>

class uiSynchroClip;
class uiSynchroTrack;

// The row of one track in the content: the parent of its clip widgets.
class uiSynchroTrackContent : public QFrame {
    Q_OBJECT
public:
    uiSynchroTrackContent(uiSynchroTrack* pTrack, QWidget* pContent);

    uiSynchroTrack* track() const { return m_pTrack; }
    QList<uiSynchroClip*> clipWidgets() const;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    uiSynchroTrack* m_pTrack;
};
