#pragma once

// A plain test view for result sequences, registered through the view
// factory: one widget per sequence, track and clip. It keeps the view's side
// of the model's protocol: a row owns the track reference handed over with
// addTrackUi, a clip widget the clip reference handed over with clipAdded,
// and each releases it when it dies.

#include "model/model_connections.h"

#include <QHash>
#include <QWidget>

class SynchroClip;
class SynchroSequence;
class SynchroTrack;

namespace testmodel {

class TestClipWidget : public QWidget {
    Q_OBJECT
public:
    // Takes over one reference on the clip.
    TestClipWidget(SynchroClip* pClip, QWidget* pParent);
    ~TestClipWidget() override;

    SynchroClip* clip() const { return m_pClip; }

private:
    void onClipChanged();

    SynchroClip* m_pClip;
    ModelConnections m_clipConnections;
};

class TestTrackRow : public QWidget {
    Q_OBJECT
public:
    // Takes over one reference on the track.
    TestTrackRow(SynchroTrack* pTrack, QWidget* pParent);
    ~TestTrackRow() override;

    int clipWidgetCount() const;
    TestClipWidget* widgetOf(const SynchroClip* pClip) const;

private:
    SynchroTrack* m_pTrack;
    ModelConnections m_trackConnections;
};

class TestSequenceView : public QWidget {
    Q_OBJECT
public:
    TestSequenceView(SynchroSequence* pSequence, QWidget* pParent);

    int trackRowCount() const { return m_rows.size(); }
    TestTrackRow* rowOf(SynchroTrack* pTrack) const { return m_rows.value(pTrack); }

private:
    void addTrack(SynchroTrack* pTrack);
    void closeTrack(SynchroTrack* pTrack);

    QHash<SynchroTrack*, TestTrackRow*> m_rows;
};

// Makes every result sequence built on the GUI thread from now on get a test view.
void registerTestSequenceView();
// The test view of a sequence; null when it has none.
TestSequenceView* testViewOf(const SynchroSequence* pSequence);

} // namespace testmodel
