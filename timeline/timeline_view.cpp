/*
 * Installs a factory that builds a set-up timeline view, parented to the given widget, and binds
 * it to each sequence.
 */
#include "timeline/timeline_view.h"

#include "engine/sequence_view_factory.h"
#include "timeline/synchro_sequence.h"

void registerTimelineView()
{
    setSequenceViewFactory([](SynchroSequence* pSequence, QWidget* pParent) -> QWidget* {
        auto* pView = new uiSynchroSequence(pParent, true);
        pView->bindSequence(pSequence);
        return pView;
    });
}
