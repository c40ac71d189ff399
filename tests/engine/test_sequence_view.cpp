/*
 * A minimal widget tree stands in for the real view through the sequence view factory. A
 * TestSequenceView creates a TestTrackRow on each addTrackUi and deletes it on closeTrackUi. Each
 * row creates a TestClipWidget on each clipAdded. A clip widget marks its clip viewAttached while
 * it lives and sets changeTaken once a change has passed through the event loop. Each destructor
 * disconnects and then releases the reference it took over, and a row destroys its clip widgets
 * before its own release.
 */
#include "test_sequence_view.h"

#include "engine/sequence_view_factory.h"
#include "engine/synchro_sequence.h"

namespace testmodel {

TestClipWidget::TestClipWidget(SynchroClip* pClip, QWidget* pParent) : QWidget(pParent), m_pClip(pClip)
{
    // The flag is set for the whole lifetime of the widget and cleared in the destructor.
    m_pClip->viewAttached.store(true);
    m_clipConnections.add(connect(m_pClip, &SynchroClip::changed, this, &TestClipWidget::onClipChanged));
    // On removal the widget deletes itself later from the event loop, and its destructor then
    // releases the clip.
    m_clipConnections.add(connect(m_pClip, &SynchroClip::removed, this, &QObject::deleteLater));
}

TestClipWidget::~TestClipWidget()
{
    m_pClip->viewAttached.store(false);
    m_clipConnections.disconnectAll();
    // Release comes after the disconnect, so no signal reaches a widget that is being destroyed.
    m_pClip->release();
}

void TestClipWidget::onClipChanged()
{
    // The change counts as taken once the event loop has come round to it, as a repaint would.
    QMetaObject::invokeMethod(
        this, [this] { m_pClip->changeTaken.store(true); }, Qt::QueuedConnection);
}

TestTrackRow::TestTrackRow(SynchroTrack* pTrack, QWidget* pParent) : QWidget(pParent), m_pTrack(pTrack)
{
    m_trackConnections.add(connect(m_pTrack, &SynchroTrack::clipAdded, this,
                                   [this](SynchroClip* pClip) { new TestClipWidget(pClip, this); }));
}

TestTrackRow::~TestTrackRow()
{
    // Clip widgets go first: they hold references on clips of this track.
    qDeleteAll(findChildren<TestClipWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_trackConnections.disconnectAll();
    // Released only after the clip widgets and the connections are gone.
    m_pTrack->release();
}

int TestTrackRow::clipWidgetCount() const
{
    return findChildren<TestClipWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
}

TestClipWidget* TestTrackRow::widgetOf(const SynchroClip* pClip) const
{
    for (TestClipWidget* pWidget : findChildren<TestClipWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (pWidget->clip() == pClip)
            return pWidget;
    }
    return nullptr;
}

TestSequenceView::TestSequenceView(SynchroSequence* pSequence, QWidget* pParent) : QWidget(pParent)
{
    connect(pSequence, &SynchroSequence::addTrackUi, this, &TestSequenceView::addTrack);
    connect(pSequence, &SynchroSequence::closeTrackUi, this, &TestSequenceView::closeTrack);
}

void TestSequenceView::addTrack(SynchroTrack* pTrack)
{
    // Rows are kept by track so closeTrack can find the right one.
    m_rows.insert(pTrack, new TestTrackRow(pTrack, this));
}

void TestSequenceView::closeTrack(SynchroTrack* pTrack)
{
    // take gives null for an unknown track, and deleting null does nothing.
    delete m_rows.take(pTrack);
}

void registerTestSequenceView()
{
    // Only sequences built after this call get the test view.
    setSequenceViewFactory([](SynchroSequence* pSequence, QWidget* pParent) -> QWidget* {
        return new TestSequenceView(pSequence, pParent);
    });
}

TestSequenceView* testViewOf(const SynchroSequence* pSequence)
{
    // qobject_cast gives null when the view is missing or of another type.
    return qobject_cast<TestSequenceView*>(pSequence->view());
}

} // namespace testmodel
