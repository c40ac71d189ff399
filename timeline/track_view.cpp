#include "timeline/track_view.h"

#include "engine/synchro_track.h"
#include "timeline/clip_widget.h"
#include "timeline/sequence_content.h"
#include "timeline/sequence_view.h"
#include "timeline/track_content.h"
#include "timeline/track_header.h"
#include "timeline/track_headers_panel.h"

uiSynchroTrack::uiSynchroTrack(uiSynchroSequence* pView, SynchroTrack* pTrack)
    : QObject(pView), m_pTrack(pTrack), m_pView(pView)
{
    if (m_pTrack) {
        m_pTrack->uiTrack = this;
        m_trackConnections.add(connect(m_pTrack, &SynchroTrack::clipAdded, this, &uiSynchroTrack::addClip));
    }
}

uiSynchroTrack::~uiSynchroTrack()
{
    // The row's clip widgets hold references on clips of this track: they go first.
    delete m_pRow.data();
    delete m_pHeader.data();
    if (m_pTrack) {
        if (m_pTrack->uiTrack == this)
            m_pTrack->uiTrack = nullptr;
        m_trackConnections.disconnectAll();
        m_pTrack->release();
    }
}

uiSynchroTrackContent* uiSynchroTrack::row() const
{
    return m_pRow.data();
}

uiSynchroTrackHeader* uiSynchroTrack::header() const
{
    return m_pHeader.data();
}

void uiSynchroTrack::setupUi()
{
    setObjectName(QStringLiteral("track"));
    if (!m_pView->content())
        return;
    m_pHeader = new uiSynchroTrackHeader(this, m_pView->headersPanel());
    m_pView->headersPanel()->addWidget(m_pHeader);
    m_pRow = new uiSynchroTrackContent(this, m_pView->content());
    m_pView->content()->addWidget(m_pRow);
    m_pHeader->show();
    m_pRow->show();
    m_pHeader->setupUi();
}

void uiSynchroTrack::addClip(SynchroClip* pClip)
{
    // The signal is queued: the row may have closed in between.
    if (!m_pRow) {
        pClip->release();
        return;
    }
    new uiSynchroClip(pClip, m_pRow);
}

void uiSynchroTrack::close()
{
    // Both delete themselves on close; from now on clips find no row here.
    if (m_pHeader)
        m_pHeader->close();
    if (m_pRow)
        m_pRow->close();
    m_pHeader.clear();
    m_pRow.clear();
    setObjectName(QStringLiteral("track_deleted"));
    deleteLater();
    m_pView->resizeTracks();
}
