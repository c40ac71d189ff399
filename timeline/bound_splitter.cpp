/*
 * Keeps the handles of two vertical splitters in step. A move on one is replayed on its partner
 * with the partner's signals blocked, so the partner never echoes the move back.
 */
#include "timeline/bound_splitter.h"

#include <QSignalBlocker>

uiBoundSplitter::uiBoundSplitter(QWidget* pParent) : QSplitter(Qt::Vertical, pParent)
{
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setHandleWidth(1);
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, &uiBoundSplitter::moveSplitterBind);
}

void uiBoundSplitter::moveSplitterBind(int pos, int index)
{
    if (m_pPartner)
        m_pPartner->moveSplitterSolo(pos, index);
}

void uiBoundSplitter::moveSplitterSolo(int pos, int index)
{
    const QSignalBlocker blocker(this);
    moveSplitter(pos, index);
}
