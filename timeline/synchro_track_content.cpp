/*
 * A frame for one track row whose direct child clip widgets are placed again at each resize; its
 * height stays within the view's row limits.
 */
#include "timeline/synchro_track_content.h"

#include "timeline/synchro_clip.h"
#include "timeline/synchro_sequence.h"

uiSynchroTrackContent::uiSynchroTrackContent(uiSynchroTrack* pTrack, QWidget* pContent)
    : QFrame(pContent), m_pTrack(pTrack)
{
    setObjectName(QStringLiteral("track_content"));
    // The track's close() makes it delete itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setMinimumHeight(uiSynchroSequence::kRowMinHeight);
    setMaximumHeight(uiSynchroSequence::kRowMaxHeight);
}

QList<uiSynchroClip*> uiSynchroTrackContent::clipWidgets() const
{
    // Only direct children, so clips' own child widgets are not included.
    return findChildren<uiSynchroClip*>(QString(), Qt::FindDirectChildrenOnly);
}

void uiSynchroTrackContent::resizeEvent(QResizeEvent* pEvent)
{
    QFrame::resizeEvent(pEvent);
    // The clips' height follows the row.
    for (uiSynchroClip* pClip : clipWidgets())
        pClip->applyGeometry();
}
