/*
 * Shows one sequence as a scroll area: the content splitter holding the track rows is the scrolled
 * widget, and the headers splitter sits in the 40 px left viewport margin outside it. The model's
 * signals, connected in bindSequence, add and close rows, plan content updates, repaint, and close
 * and delete the view. Open rows are the children named "track"; resizeTracks gives them equal
 * heights in both splitters, and placeHeaders moves the header column to follow vertical
 * scrolling. setup() must run before rows are added, or they get no widgets.
 */
#include "timeline/synchro_sequence.h"

#include "engine/synchro_sequence.h"
#include "timeline/synchro_sequence_content.h"
#include "timeline/synchro_track.h"
#include "timeline/synchro_track_headers_panel.h"

#include <QLayout>
#include <QScrollBar>

namespace {

// Closed rows are renamed, so tracks() stops counting them while they wait for deferred deletion.
const QString kOpenTrackName = QStringLiteral("track");

// Closed rows wait hidden for their deletion and take no height.
void shareHeight(QSplitter* pSplitter, int iShare)
{
    // Example: three rows, the second hidden, share 100 gives sizes {100, 0, 100}.
    QList<int> sizes;
    for (int i = 0; i < pSplitter->count(); ++i)
        sizes.append(pSplitter->widget(i)->isHidden() ? 0 : iShare);
    pSplitter->setSizes(sizes);
}

} // namespace

uiSynchroSequence::uiSynchroSequence(QWidget* parent, bool bSetup) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("seq"));
    // Without bSetup, content() and headersPanel() stay null until setup() is called.
    if (bSetup)
        setup();
}

void uiSynchroSequence::setup()
{
    setAlignment(Qt::AlignTop);
    // No frame: the header column then lines up with the rows to the pixel.
    setFrameShape(QFrame::NoFrame);
    // The headers live in this margin, outside the viewport, so horizontal scrolling never moves
    // them.
    setViewportMargins(kHeaderWidth, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (QWidget* pParent = parentWidget()) {
        if (pParent->layout())
            pParent->layout()->addWidget(this);
        // Gives the view a size before any layout acts.
        resize(pParent->size());
    }

    m_pHeaders = new uiSynchroTrackHeadersPanel(this);
    m_pHeaders->move(0, 0);
    m_pContent = new uiSynchroSequenceContent(this);
    // Content starts as wide as the viewport; a zoom may widen it later.
    m_pContent->resize(maximumViewportSize());
    setWidget(m_pContent);
    m_pHeaders->setPartner(m_pContent);
    m_pContent->setPartner(m_pHeaders);
    // Beneath the scroll bars, which share the margin's corner.
    m_pHeaders->lower();
}

void uiSynchroSequence::bindSequence(SynchroSequence* pSeq)
{
    m_pSequence = pSeq;
    connect(pSeq, &SynchroSequence::addTrackUi, this, &uiSynchroSequence::addTrack);
    connect(pSeq, &SynchroSequence::closeTrackUi, this, &uiSynchroSequence::closeTrack);
    connect(pSeq, &SynchroSequence::updateUiContent, this, &uiSynchroSequence::updateContent);
    connect(pSeq, &SynchroSequence::refreshUi, this, &uiSynchroSequence::refresh);
    connect(pSeq, &SynchroSequence::closeUI, this, &uiSynchroSequence::closeAndDeleteLater);
    // Rows made before binding, such as placeholders, close and defer their deletion.
    for (uiSynchroTrack* pTrack : tracks())
        pTrack->close();
    if (m_pHeaders) {
        m_pHeaders->setEnabled(true);
        m_pContent->setEnabled(true);
    }
}

SynchroSequence* uiSynchroSequence::sequence() const
{
    // m_pSequence is a QPointer, so this turns null once the sequence object is destroyed.
    return static_cast<SynchroSequence*>(m_pSequence.data());
}

void uiSynchroSequence::addPlaceholderTracks()
{
    // Each placeholder header names itself by how many headers the panel holds.
    for (int i = 0; i < 3; ++i)
        addTrack(nullptr);
}

QList<uiSynchroTrack*> uiSynchroSequence::tracks() const
{
    QList<uiSynchroTrack*> open;
    for (QObject* pChild : children()) {
        if (pChild->objectName() == kOpenTrackName) {
            if (auto* pTrack = qobject_cast<uiSynchroTrack*>(pChild))
                open.append(pTrack);
        }
    }
    return open;
}

void uiSynchroSequence::resizeTracks()
{
    if (!m_pContent)
        return;
    const int iRows = tracks().size();
    if (iRows == 0)
        return;
    const int iViewHeight = maximumViewportSize().height();
    // Example: three rows in a 600 px viewport get 600 px in total; in 60 px, 60/3 = 20 < 30, so
    // the total is 93 px and the rows scroll; at 5000 px each row is capped at 1280.
    int iTotal = iRows * (kRowMinHeight + 1);
    if (iViewHeight >= iRows * kRowMaxHeight)
        iTotal = iRows * kRowMaxHeight;
    else if (iViewHeight / iRows >= kRowMinHeight)
        iTotal = iViewHeight;
    m_pHeaders->resize(kHeaderWidth, iTotal);
    // The zoomed width is kept, but never narrower than the viewport.
    m_pContent->resize(std::max(m_pContent->width(), maximumViewportSize().width()), iTotal);
    // Equal shares, so that a closed row's height goes to all the others.
    const int iShare = std::max(1, (iTotal - (iRows - 1) * m_pContent->handleWidth()) / iRows);
    shareHeight(m_pHeaders, iShare);
    shareHeight(m_pContent, iShare);
    // The content's height may have changed, which moves the headers' pinned position.
    placeHeaders();
}

void uiSynchroSequence::updateContent(uint seqDuration)
{
    // Only stores the duration; the content applies it at its next 40 ms tick, so a burst of
    // signals costs one update.
    if (m_pContent)
        m_pContent->planUpdate(seqDuration);
}

void uiSynchroSequence::refresh()
{
    repaint();
}

uiSynchroTrack* uiSynchroSequence::addTrack(SynchroTrack* pTrack)
{
    // setupUi names the row "track", so the resizeTracks after it already counts the new row.
    auto* pUiTrack = new uiSynchroTrack(this, pTrack);
    pUiTrack->setupUi();
    resizeTracks();
    return pUiTrack;
}

void uiSynchroSequence::closeTrack(SynchroTrack* ui)
{
    // Tracks without a row widget (never shown, or already closed) are ignored.
    if (ui && ui->uiTrack)
        ui->uiTrack->close();
}

void uiSynchroSequence::closeAndDeleteLater()
{
    close();
    // Destruction waits for the event loop, so the view is not deleted while the signal is still
    // being delivered.
    deleteLater();
}

void uiSynchroSequence::resizeEvent(QResizeEvent* pEvent)
{
    // Heights and content width come first: relayoutClips takes its scale from the content's
    // current width.
    resizeTracks();
    if (m_pContent)
        m_pContent->relayoutClips();
    QScrollArea::resizeEvent(pEvent);
}

void uiSynchroSequence::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // The headers are not in the scrolled widget, so vertical scrolling must move them by hand.
    placeHeaders();
}

void uiSynchroSequence::placeHeaders()
{
    if (!m_pHeaders)
        return;
    const int iViewportHeight = viewport()->height();
    int iY = 0;
    if (m_pContent->height() > iViewportHeight) {
        const QScrollBar* pBar = verticalScrollBar();
        // The headers' bottom follows the content's bottom: viewport 200, headers 300, maximum
        // 100, value 40 gives 200 - 300 + 60 = -40, the content's own offset.
        iY = iViewportHeight - m_pHeaders->height() + (pBar->maximum() - pBar->value());
    }
    m_pHeaders->move(0, iY);
}
