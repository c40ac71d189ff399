#pragma once

#include "timeline/bound_splitter.h"

class uiSynchroSequence;

// The 40 px column of track headers in the view's left margin.
class uiSynchroTrackHeadersPanel : public uiBoundSplitter {
    Q_OBJECT
public:
    explicit uiSynchroTrackHeadersPanel(uiSynchroSequence* pView);

    uiSynchroSequence* view() const { return m_pView; }

private:
    uiSynchroSequence* m_pView;
};
