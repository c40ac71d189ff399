#pragma once

#include "model/model_connections.h"

#include <QObject>
#include <QPointer>

class SynchroClip;
class SynchroTrack;
class uiSynchroSequence;
class uiSynchroTrackContent;
class uiSynchroTrackHeader;

// Pairs the header and the row of one SynchroTrack (or of no track, for a
// placeholder row). It keeps the reference on the track that came with
// addTrackUi and releases it when it dies.
class uiSynchroTrack : public QObject {
    Q_OBJECT
public:
    // Takes over the reference on pTrack (may be null).
    uiSynchroTrack(uiSynchroSequence* pView, SynchroTrack* pTrack);
    ~uiSynchroTrack() override;

    SynchroTrack* track() const { return m_pTrack; }
    uiSynchroSequence* view() const { return m_pView; }
    // Null once the row is closed.
    uiSynchroTrackContent* row() const;
    uiSynchroTrackHeader* header() const;

public slots:
    void setupUi();
    // A widget for a clip put on the track; takes over the clip's reference.
    void addClip(SynchroClip* pClip);
    // Closes (and so deletes) the header and the row; the object follows later.
    void close();

private:
    SynchroTrack* m_pTrack;
    ModelConnections m_trackConnections;
    uiSynchroSequence* m_pView;
    QPointer<uiSynchroTrackContent> m_pRow;
    QPointer<uiSynchroTrackHeader> m_pHeader;
};
