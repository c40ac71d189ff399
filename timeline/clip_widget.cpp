/*
 * Shows one SynchroClip as a widget in a track row and keeps it in step with the model. Place and
 * width are kept in pixels as doubles and rounded only when applied, so repeated rescales do not
 * drift. The peak picture is rendered by a ClipPictureTask on the global thread pool. paintEvent
 * starts a task when no picture of the widget's size is stored, and the task stores its result
 * under m_mutex and emits runUpdate. A source change, new peaks, a new task and the destructor
 * each stop the running task first, so it never calls into a stale or dead widget.
 */
#include "timeline/clip_widget.h"

#include "engine/synchro_sequence.h"
#include "matching/synchro_cache.h"
#include "media/peak_cache.h"
#include "media/task_priority.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/media_link.h"
#include "timeline/clip_picture_task.h"
#include "timeline/sequence_content.h"
#include "timeline/track_content.h"
#include "timeline/track_view.h"

#include <QFileInfo>
#include <QPainter>
#include <QThreadPool>

namespace {

const QColor kPictureColor(250, 250, 250, 255);
const QColor kNameBackground(250, 250, 250, 180);
const QColor kOfflineBackground(20, 20, 20, 190);
constexpr int kTextInset = 2;

QColor hatchColor(uint8_t uHighlight)
{
    // Hovered clips get an opaque hatch, other highlights a half-transparent one.
    return QColor(255, 255, 255, (uHighlight & ui::SelectHovered) ? 255 : 128);
}

} // namespace

uiSynchroClip::uiSynchroClip(SynchroClip* pClip, uiSynchroTrackContent* pRow)
    : QLabel(pRow), m_pClip(pClip)
{
    // The clip points back to its widget; the destructor clears that pointer only while it still
    // points here.
    m_pClip->widget = this;
    setObjectName(QStringLiteral("clip"));
    setToolTip(fileName());
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(false);
    refreshFileExists();
    // Until the model's state is read, the background only tells a missing file apart.
    m_iColorKey = m_bFileExists ? ClipColorKey::None : ClipColorKey::Missing;

    // Connected, attached and taken before the figures are read: the job may
    // move the clip meanwhile, and that move must reach this widget.
    m_modelConnections.add(connect(m_pClip, &SynchroClip::changed, this, &uiSynchroClip::changeForm));
    m_modelConnections.add(connect(m_pClip, &SynchroClip::stateUpdated, this, &uiSynchroClip::updateState));
    m_modelConnections.add(connect(m_pClip, &SynchroClip::removed, this, &uiSynchroClip::closeAndDeleteLater));
    // storePicture emits this on a pool thread, so the automatic connection queues update() onto
    // the widget's thread.
    connect(this, &uiSynchroClip::runUpdate, this, qOverload<>(&QWidget::update));
    if (MediaLink* pLink = m_pClip->mediaLink) {
        m_modelConnections.add(connect(pLink, &MediaLink::updated, this, &uiSynchroClip::sourceChanged));
        if (MediaFile* pFile = pLink->file()) {
            m_modelConnections.add(connect(pFile, qOverload<ui::eSelectFlags, bool>(&MediaFile::selected), this,
                                           &uiSynchroClip::setSelection));
            if (BasicCache* pPeaks = pFile->cache(MediaFile::kPeakCacheTag))
                m_modelConnections.add(connect(pPeaks, &BasicCache::updated, this, &uiSynchroClip::onPeaksUpdated));
        }
    }
    m_pClip->changeTaken.store(true);
    m_pClip->viewAttached.store(true);

    const ClipFigures figures = m_pClip->figures();
    // A clip whose track has no ui track stays in pRow.
    if (figures.track && figures.track->uiTrack)
        moveToRow(figures.track->uiTrack->row());
    if (const uiSynchroSequenceContent* pContent = content()) {
        m_dLeft = figures.start * pContent->scale();
        m_dWidth = figures.duration * pContent->scale();
    }
    applyGeometry();
    show();
}

uiSynchroClip::~uiSynchroClip()
{
    // Stopped first: the task reads m_bCancel by reference and calls storePicture on this widget.
    stopPictureTask();
    if (m_pClip->widget == this)
        m_pClip->widget = nullptr;
    m_pClip->viewAttached.store(false);
    m_modelConnections.disconnectAll();
    m_pClip->release();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pPicture.reset();
}

uiSynchroSequenceContent* uiSynchroClip::content() const
{
    // The parent is a track row, and the row's parent is the sequence content. The result is null
    // when either is missing or of another type.
    return parentWidget() ? qobject_cast<uiSynchroSequenceContent*>(parentWidget()->parentWidget()) : nullptr;
}

QString uiSynchroClip::fileName() const
{
    const MediaFile* pFile = m_pClip->mediaLink ? m_pClip->mediaLink->file() : nullptr;
    return pFile ? pFile->fileInfo().fileName() : m_pClip->name;
}

void uiSynchroClip::refreshFileExists()
{
    const MediaFile* pFile = m_pClip->mediaLink ? m_pClip->mediaLink->file() : nullptr;
    // Checked on disk at each call; a link without a file counts as missing.
    m_bFileExists = pFile && QFileInfo::exists(pFile->fileInfo().absoluteFilePath());
}

int uiSynchroClip::keyFromModel(uint16_t uState) const
{
    // Synced wins when both bits are set.
    if (uState & ClipState::Synced)
        return ClipColorKey::Synced;
    if (uState & ClipState::OutOfMatching)
        return ClipColorKey::Blocked;
    return m_bFileExists ? ClipColorKey::None : ClipColorKey::Missing;
}

void uiSynchroClip::applyGeometry()
{
    // Without a parent, the current height plus 4 is used, so the height stays as it is.
    const int iRowHeight = parentWidget() ? parentWidget()->height() : height() + 4;
    // A width of 1 px or less, such as 0.4, is set to 1 px so a very short clip stays visible.
    setGeometry(qRound(m_dLeft), 2, m_dWidth > 1.0 ? qRound(m_dWidth) : 1, std::max(0, iRowHeight - 4));
}

void uiSynchroClip::takeModel(double dScale)
{
    const ClipFigures figures = m_pClip->figures();
    m_iColorKey = keyFromModel(figures.state);
    m_dLeft = figures.start * dScale;
    m_dWidth = figures.duration * dScale;
    applyGeometry();
    update();
}

void uiSynchroClip::rescale(double dRatio)
{
    // Scaled as doubles: a ratio of 0.5 and then 2 gives back 101.3 exactly, where rounded
    // integers would drift.
    m_dLeft *= dRatio;
    m_dWidth *= dRatio;
    applyGeometry();
}

void uiSynchroClip::moveToRow(uiSynchroTrackContent* pRow)
{
    // setParent hides a widget, so it is shown again after the move.
    if (pRow && pRow != parentWidget()) {
        setParent(pRow);
        show();
    }
}

void uiSynchroClip::changeForm()
{
    // Taken before the figures are read: a change published after this
    // point raises a new `changed`, so none is lost.
    m_pClip->changeTaken.store(true);
    const ClipFigures figures = m_pClip->figures();
    uiSynchroSequenceContent* pContent = content();
    // A negative start leaves the widget where it is.
    if (figures.start < 0 || !pContent)
        return;
    if (figures.track && figures.track->uiTrack)
        moveToRow(figures.track->uiTrack->row());
    const double dScale = pContent->scale();
    m_dLeft = figures.start * dScale;
    m_dWidth = figures.duration * dScale;
    const int iLeft = qRound(m_dLeft);
    const int iWidth = qRound(m_dWidth);
    // Read before applyGeometry, so it holds the old right edge.
    const int iRight = geometry().right();
    // Unsigned, so start plus duration cannot overflow int; a negative duration counts as 0.
    const uint uEnd = uint(figures.start) + uint(std::max(0, figures.duration));
    // The old right edge lay within 3 px of the content's width less kRightMargin.
    const bool bWasAtRightEdge =
        std::abs(iRight + 1 - (pContent->width() - uiSynchroSequenceContent::kRightMargin)) <= 3;
    const bool bShorter = iLeft + iWidth < iRight + 1;
    applyGeometry();
    // For example, with 60000 ms pending, a clip now ending at 65000 sets 65000. A clip that ended
    // the view and got shorter sets its new, smaller end.
    if (uEnd > pContent->pendingDuration() || (bWasAtRightEdge && bShorter)) {
        // The sequence's end moves with this clip: the view takes the new length.
        pContent->setPendingDuration(uEnd);
        if (dScale < 1.0)
            pContent->planRelayout();
    }
}

void uiSynchroClip::changeParentTrackTo(SynchroTrack* pTrack)
{
    if (pTrack && pTrack->uiTrack)
        moveToRow(pTrack->uiTrack->row());
}

void uiSynchroClip::updateState(bool bSyncInProcess)
{
    // Comparing shows only while a sync runs; otherwise the key comes from the model's state.
    m_iColorKey = bSyncInProcess ? ClipColorKey::Comparing : keyFromModel(m_pClip->figures().state);
    update();
}

void uiSynchroClip::setSelection(ui::eSelectFlags flag, bool bOn)
{
    // Each flag is its own bit, so hover and selection can be set together.
    if (bOn)
        m_uHighlight |= flag;
    else
        m_uHighlight &= uint8_t(~flag);
    update();
}

void uiSynchroClip::sourceChanged()
{
    setToolTip(fileName());
    discardPicture();
    refreshFileExists();
    m_iColorKey = keyFromModel(m_pClip->figures().state);
    update();
}

void uiSynchroClip::onPeaksUpdated()
{
    // New peaks: a picture drawn from the old ones would stay as it is.
    discardPicture();
    update();
}

void uiSynchroClip::discardPicture()
{
    stopPictureTask();
    // Reset only after the task has stopped, so no store can follow the reset.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pPicture.reset();
}

void uiSynchroClip::closeAndDeleteLater()
{
    close();
    // Deleted later, so the widget outlives the handler of the removed signal.
    deleteLater();
}

void uiSynchroClip::planUpdate()
{
    // Cleared here and set again when changeForm takes the change, so isUpdated tells whether the
    // last change reached the widget.
    m_pClip->changeTaken.store(false);
}

bool uiSynchroClip::isUpdated() const
{
    return m_pClip->changeTaken.load();
}

QImage uiSynchroClip::picture() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied under the lock, because the pool thread may replace the picture at any time.
    return m_pPicture ? *m_pPicture : QImage();
}

void uiSynchroClip::waitForPicture()
{
    // m_pTask is reset whenever a task is taken back, so a task here was handed to the pool and
    // its run() ends the wait.
    if (m_pTask)
        m_pTask->waitDone();
}

bool uiSynchroClip::captureSnapshot(ClipPictureSnapshot& snapshot) const
{
    const MediaLink* pLink = m_pClip->mediaLink;
    const MediaFile* pFile = pLink ? pLink->file() : nullptr;
    if (!pFile)
        return false;
    const auto* pPeaks = qobject_cast<const PeakCache*>(pFile->cache(MediaFile::kPeakCacheTag));
    const auto* pFingerprints = qobject_cast<const SynchroCache*>(pLink->cache(SynchroCache::kCacheTag));
    const qint32 iStream = pFingerprints ? pFingerprints->audioStreamIndex() : -1;
    // No task without a peak cache, without a fingerprint stream index, or while peaks are
    // building; the next paint tries again.
    if (!pPeaks || iStream < 0 || pPeaks->isBuilding())
        return false;
    const ClipFigures figures = m_pClip->figures();
    snapshot.size = size();
    // Negative figures count as 0, so the tick range never starts below zero.
    snapshot.durationMs = std::max(0, figures.duration);
    snapshot.inOffsetMs = std::max(0, figures.inOffset);
    snapshot.color = kPictureColor;
    const qint64 iFirst = clipTickOfMs(snapshot.inOffsetMs);
    const qint64 iEnd = clipTickOfMs(snapshot.inOffsetMs + snapshot.durationMs);
    bool bHasPeaks = false;
    // The end tick is capped to fit qint32. For example, a one-hour clip from 0 ends at tick
    // 90000.
    snapshot.segments = pPeaks->segmentsIn(iStream, qint32(iFirst),
                                           qint32(std::min<qint64>(iEnd, INT32_MAX)), &bHasPeaks);
    return bHasPeaks;
}

void uiSynchroClip::startPictureTask()
{
    // A task for this size is on its way already.
    if (m_pTask && m_pTask->size() == size())
        return;
    // A task of another size is stopped first, so one widget has at most one task.
    stopPictureTask();
    ClipPictureSnapshot snapshot;
    if (!captureSnapshot(snapshot))
        return;
    // The callback runs on the pool thread; stopPictureTask keeps this widget and m_bCancel alive
    // until it is done.
    m_pTask = std::make_unique<ClipPictureTask>(std::move(snapshot), m_bCancel,
                                                [this](QImage&& picture) { storePicture(std::move(picture)); });
    QThreadPool::globalInstance()->start(m_pTask.get(), TaskPriority::ClipPicture);
}

void uiSynchroClip::stopPictureTask()
{
    if (!m_pTask)
        return;
    // Cancelling first makes a running task stop at its next check and store nothing. A queued
    // task is then taken back unrun, and a running one is waited for.
    m_bCancel.store(true);
    if (!QThreadPool::globalInstance()->tryTake(m_pTask.get()))
        m_pTask->waitDone();
    m_pTask.reset();
    // Cleared only once the task is gone, so the next task starts uncancelled.
    m_bCancel.store(false);
}

void uiSynchroClip::storePicture(QImage&& picture)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock keeps paintEvent and picture() from reading the pointer while it is replaced.
        m_pPicture = std::make_unique<QImage>(std::move(picture));
    }
    emit runUpdate();
}

void uiSynchroClip::paintEvent(QPaintEvent* pEvent)
{
    Q_UNUSED(pEvent)
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, clipStateColors.value(m_iColorKey));
    if (m_uHighlight != 0)
        painter.fillRect(area, QBrush(hatchColor(m_uHighlight), Qt::DiagCrossPattern));

    bool bPictureFits = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a picture of the current size is drawn; after a resize the old one is left out
        // until a new one arrives.
        if (m_pPicture && m_pPicture->size() == area.size()) {
            bPictureFits = true;
            if (!m_pPicture->isNull())
                painter.drawImage(area, *m_pPicture);
        }
    }
    // Repeated paints while a task runs start nothing new, since startPictureTask keeps a task of
    // the same size.
    if (!bPictureFits)
        startPictureTask();

    const bool bHovered = (m_uHighlight & ui::SelectHovered) != 0;
    // Hovered clips get a white outline, others a half-transparent black one.
    painter.setPen(QPen(bHovered ? QColor(255, 255, 255) : QColor(0, 0, 0, 128), 2, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(1, 1, -1, -1));
    paintName(painter);
}

void uiSynchroClip::paintName(QPainter& painter)
{
    const QRect inner = rect().adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset);
    const QFontMetrics metrics = painter.fontMetrics();
    const auto fits = [&inner, &metrics](const QString& sText) {
        return metrics.horizontalAdvance(sText) <= inner.width() && metrics.height() <= inner.height();
    };
    QString sName = fileName();
    // A name that is too wide falls back to the part before its first dot, e.g. "take.01.mov"
    // becomes "take".
    if (!fits(sName))
        sName = QFileInfo(sName).baseName();
    // If even that does not fit, or the name is empty, no text and no offline mark are drawn.
    if (sName.isEmpty() || !fits(sName))
        return;
    QRect nameRect = metrics.boundingRect(sName);
    nameRect.moveCenter(rect().center());
    nameRect.adjust(-kTextInset, 0, kTextInset, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNameBackground);
    painter.drawRect(nameRect);
    painter.setPen(Qt::black);
    painter.drawText(nameRect, Qt::AlignCenter, sName);

    if (m_bFileExists)
        return;
    // The mark has a dark box of its own, a little below the name's, so it neither touches the
    // name nor vanishes in a light waveform; a row too low for both shows the name alone.
    const QString sOffline = tr("offline");
    QRect offlineRect = metrics.boundingRect(sOffline);
    offlineRect.moveCenter(rect().center());
    offlineRect.moveTop(nameRect.bottom() + 1 + kTextInset);
    offlineRect.adjust(-kTextInset, 0, kTextInset, 0);
    if (!fits(sOffline) || offlineRect.bottom() > inner.bottom())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOfflineBackground);
    painter.drawRect(offlineRect);
    painter.setPen(Qt::white);
    painter.drawText(offlineRect, Qt::AlignCenter, sOffline);
}
