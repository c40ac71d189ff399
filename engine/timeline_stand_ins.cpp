/*
 * Minimal views of a result sequence that keep the model's reference rules. The sequence widget
 * makes and drops one row per track on addTrackUi and closeTrackUi, and each row makes a clip
 * widget per clipAdded. Clip widgets follow their clip's change, state and removal signals, and
 * each widget releases the reference it took over when it is destroyed.
 */
#include "engine/timeline_stand_ins.h"

#include "engine/synchro_sequence.h"

#include <QVBoxLayout>

uiSynchroClip::uiSynchroClip(SynchroClip* pClip, QWidget* pParent) : QWidget(pParent), m_pClip(pClip)
{
    m_pClip->widget = this;
    connect(m_pClip, &SynchroClip::changed, this, &uiSynchroClip::onClipChanged);
    connect(m_pClip, &SynchroClip::stateUpdated, this, &uiSynchroClip::onStateUpdated);
    connect(m_pClip, &SynchroClip::removed, this, &QObject::deleteLater);
    onStateUpdated(false);
}

uiSynchroClip::~uiSynchroClip()
{
    // Cleared only if it still points here, since a newer widget's constructor may have taken the
    // clip's back link.
    if (m_pClip->widget == this)
        m_pClip->widget = nullptr;
    m_pClip->release();
}

// Callers clear the flag with planUpdate, then wait for isUpdated to turn true after the next
// change.
void uiSynchroClip::onClipChanged()
{
    update();
    // The change counts as taken once the widget's own event loop has come
    // round to it, as a repaint would.
    QMetaObject::invokeMethod(
        this, [this] { m_bUpdated.store(true); }, Qt::QueuedConnection);
}

// Synced wins over OutOfMatching when a clip has both states; the flag argument is not used.
void uiSynchroClip::onStateUpdated(bool bSyncInProcess)
{
    Q_UNUSED(bSyncInProcess)
    if (m_pClip->hasState(ClipState::Synced))
        m_iColorKey = 2;
    else if (m_pClip->hasState(ClipState::OutOfMatching))
        m_iColorKey = 1;
    else
        m_iColorKey = 0;
    update();
}

uiSynchroTrack::uiSynchroTrack(SynchroTrack* pTrack, QWidget* pParent) : QWidget(pParent), m_pTrack(pTrack)
{
    m_pTrack->uiTrack = this;
    connect(m_pTrack, &SynchroTrack::clipAdded, this, &uiSynchroTrack::addClip);
}

uiSynchroTrack::~uiSynchroTrack()
{
    // Clip widgets go first: they hold references on clips of this track.
    qDeleteAll(findChildren<uiSynchroClip*>(QString(), Qt::FindDirectChildrenOnly));
    if (m_pTrack->uiTrack == this)
        m_pTrack->uiTrack = nullptr;
    // Released only after the clip widgets are gone and the back link is cleared.
    m_pTrack->release();
}

int uiSynchroTrack::clipWidgetCount() const
{
    return findChildren<uiSynchroClip*>(QString(), Qt::FindDirectChildrenOnly).size();
}

void uiSynchroTrack::addClip(SynchroClip* pClip)
{
    // Owned by this row as its Qt parent, so it is deleted with the row or on its clip's removed
    // signal.
    new uiSynchroClip(pClip, this);
}

uiSynchroSequence::uiSynchroSequence(QWidget* pParent, bool bSetup) : QWidget(pParent)
{
    // Without setup, rows are still created and tracked but placed in no layout.
    if (bSetup) {
        m_pLayout = new QVBoxLayout(this);
        m_pLayout->setContentsMargins(0, 0, 0, 0);
        m_pLayout->setSpacing(1);
    }
}

void uiSynchroSequence::bindSequence(SynchroSequence* pSequence)
{
    connect(pSequence, &SynchroSequence::addTrackUi, this, &uiSynchroSequence::addTrack);
    connect(pSequence, &SynchroSequence::closeTrackUi, this, &uiSynchroSequence::closeTrack);
    connect(pSequence, &SynchroSequence::updateUiContent, this, &uiSynchroSequence::updateContent);
    connect(pSequence, &SynchroSequence::refreshUi, this, &uiSynchroSequence::refresh);
    connect(pSequence, &SynchroSequence::closeUI, this, &uiSynchroSequence::closeAndDeleteLater);
}

void uiSynchroSequence::addTrack(SynchroTrack* pTrack)
{
    auto* pRow = new uiSynchroTrack(pTrack, this);
    if (m_pLayout)
        m_pLayout->addWidget(pRow);
    m_rows.insert(pTrack, pRow);
}

void uiSynchroSequence::closeTrack(SynchroTrack* pTrack)
{
    // take returns null for an unknown track, and deleting null does nothing.
    delete m_rows.take(pTrack);
}

void uiSynchroSequence::updateContent(uint uDuration)
{
    m_uDuration = uDuration;
    update();
}

void uiSynchroSequence::refresh()
{
    update();
}

void uiSynchroSequence::closeAndDeleteLater()
{
    close();
    deleteLater();
}
