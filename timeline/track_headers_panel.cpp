/*
 * Builds the splitter for the track headers and keeps its view for view().
 */
#include "timeline/track_headers_panel.h"

#include "timeline/sequence_view.h"

uiSynchroTrackHeadersPanel::uiSynchroTrackHeadersPanel(uiSynchroSequence* pView)
    : uiBoundSplitter(pView), m_pView(pView)
{
    setObjectName(QStringLiteral("track_headers_panel"));
}
