#pragma once

// Plain widgets that stand in for the timeline view of a result sequence:
// one per sequence, track and clip. They keep the view's side of the model's
// protocol: a row owns the track reference handed over with addTrackUi, a
// clip widget the clip reference handed over with clipAdded, and each
// releases it when it dies.

#include <QHash>
#include <QWidget>

#include <atomic>

class SynchroClip;
class SynchroSequence;
class SynchroTrack;
class QVBoxLayout;

class uiSynchroClip : public QWidget {
    Q_OBJECT
public:
    // Takes over one reference on the clip.
    uiSynchroClip(SynchroClip* pClip, QWidget* pParent);
    ~uiSynchroClip() override;

    SynchroClip* clip() const { return m_pClip; }
    // Background colour key (clipStateColors): 2 synchronized, 1 out of matching, 0 else.
    int colorKey() const { return m_iColorKey; }

public slots:
    // Whether the widget has taken the last change of its clip.
    bool isUpdated() const { return m_bUpdated.load(); }
    void planUpdate() { m_bUpdated.store(false); }

private slots:
    void onClipChanged();
    void onStateUpdated(bool bSyncInProcess);

private:
    SynchroClip* m_pClip;
    std::atomic<bool> m_bUpdated{true};
    int m_iColorKey = 0;
};

class uiSynchroTrack : public QWidget {
    Q_OBJECT
public:
    // Takes over one reference on the track.
    uiSynchroTrack(SynchroTrack* pTrack, QWidget* pParent);
    ~uiSynchroTrack() override;

    SynchroTrack* track() const { return m_pTrack; }
    int clipWidgetCount() const;

public slots:
    void addClip(SynchroClip* pClip);

private:
    SynchroTrack* m_pTrack;
};

class uiSynchroSequence : public QWidget {
    Q_OBJECT
public:
    uiSynchroSequence(QWidget* pParent, bool bSetup);

    // Connects the sequence's view signals to this widget.
    void bindSequence(SynchroSequence* pSequence);
    int trackRowCount() const { return m_rows.size(); }
    uiSynchroTrack* rowOf(SynchroTrack* pTrack) const { return m_rows.value(pTrack); }
    uint contentDuration() const { return m_uDuration; }

public slots:
    void addTrack(SynchroTrack* pTrack);
    void closeTrack(SynchroTrack* pTrack);
    void updateContent(uint uDuration);
    void refresh();
    void closeAndDeleteLater();

private:
    QVBoxLayout* m_pLayout = nullptr;
    QHash<SynchroTrack*, uiSynchroTrack*> m_rows;
    uint m_uDuration = 0;
};
