/*
 * Builds the splitter that holds the track headers and keeps its view for view().
 */
#include "timeline/synchro_track_headers_panel.h"

#include "timeline/synchro_sequence.h"

uiSynchroTrackHeadersPanel::uiSynchroTrackHeadersPanel(uiSynchroSequence* pView)
    : uiBoundSplitter(pView), m_pView(pView)
{
    setObjectName(QStringLiteral("track_headers_panel"));
}
