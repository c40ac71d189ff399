/*
 * Builds a row's header: an icon label above a name label, with text taken from the track's source
 * type, ordinal and kind index. A placeholder row, which has no track, gets a sample name from the
 * panel's header count. setupUi must run first, since updateContent and resizeEvent do nothing
 * until the labels exist. Low rows drop the icon and show the name alone.
 */
#include "timeline/synchro_track_header.h"

#include "engine/synchro_track.h"
#include "timeline/synchro_sequence.h"
#include "timeline/synchro_track.h"

#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>

namespace {

constexpr int kIconSize = 24;
constexpr int kCompactHeight = 50;
constexpr int kNameHeight = 20;

struct HeaderText {
    QString name;
    QString icon;
    QString toolTip;
};

// Uses the class's translation context, so these free functions share its catalogue.
QString tr(const char* sText)
{
    return QCoreApplication::translate("uiSynchroTrackHeader", sText);
}

HeaderText cameraText(int iNumber)
{
    return {QStringLiteral("CAM%1").arg(iNumber), QStringLiteral("iconCamera"), tr("Camera track")};
}

HeaderText recorderText(int iNumber)
{
    return {QStringLiteral("REC%1").arg(iNumber), QStringLiteral("iconRecorder"), tr("Audiorecorder track")};
}

HeaderText trackText(const SynchroTrack& track)
{
    // Ordinals count from zero: ordinal 0 shows as "CAM1".
    const int iNumber = track.ordinal + 1;
    HeaderText text;
    switch (track.sourceType) {
    case SourceType::Camera:
        text = cameraText(iNumber);
        break;
    case SourceType::Recorder:
        text = recorderText(iNumber);
        break;
    case SourceType::Common:
        text = {QStringLiteral("#%1").arg(iNumber), QString(), QStringLiteral("Common track")};
        break;
    // Other source types leave name, icon and tooltip empty.
    default:
        break;
    }
    // Camera ordinal 1 with kindIndex 1 gives "CAM2+" and "Camera track (additional)".
    if (track.kindIndex >= 1) {
        text.name += QLatin1Char('+');
        text.toolTip += tr(" (additional)");
    }
    return text;
}

// The unbound view's sample rows, named by how many headers the panel holds.
HeaderText placeholderText(int iHeaders)
{
    // Counts 0 to 2 give CAM1 to CAM3; a count of 3 gives "REC2".
    return iHeaders == 3 ? recorderText(2) : cameraText(iHeaders + 1);
}

} // namespace

uiSynchroTrackHeader::uiSynchroTrackHeader(uiSynchroTrack* pTrack, QWidget* pPanel) : QFrame(pPanel), m_pTrack(pTrack)
{
    setObjectName(QStringLiteral("track_header"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setMinimumSize(uiSynchroSequence::kHeaderWidth, uiSynchroSequence::kRowMinHeight);
    setMaximumSize(uiSynchroSequence::kHeaderWidth, uiSynchroSequence::kRowMaxHeight);
}

void uiSynchroTrackHeader::setupUi()
{
    // Labels are made once, so setupUi may be called again just to refresh the text.
    if (!m_pIcon) {
        m_pIcon = new QLabel(this);
        m_pIcon->setFixedSize(kIconSize, kIconSize);
        m_pIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_pIcon->setAlignment(Qt::AlignCenter);
        m_pName = new QLabel(this);
        m_pName->setAlignment(Qt::AlignCenter);
    }
    updateContent();
}

void uiSynchroTrackHeader::updateContent()
{
    if (!m_pIcon)
        return;
    HeaderText text;
    // A null track means a placeholder row.
    if (const SynchroTrack* pTrack = m_pTrack->track()) {
        text = trackText(*pTrack);
    } else {
        const auto* pPanel = qobject_cast<const QSplitter*>(parentWidget());
        text = placeholderText(pPanel ? pPanel->count() : 0);
    }
    m_pName->setText(text.name);
    m_pName->setToolTip(text.toolTip);
    m_pIcon->setObjectName(text.icon);
    // An empty style sheet polishes the label again, so the theme's rules
    // for its new object name apply.
    m_pIcon->setStyleSheet(QString());
    m_pIcon->setToolTip(text.toolTip);
}

void uiSynchroTrackHeader::resizeEvent(QResizeEvent* pEvent)
{
    QFrame::resizeEvent(pEvent);
    if (!m_pIcon)
        return;
    const int iHeight = pEvent->size().height();
    // Below 50 px the name fills the whole height and the icon is hidden.
    if (iHeight < kCompactHeight) {
        m_pName->setGeometry(0, 0, uiSynchroSequence::kHeaderWidth, iHeight);
        m_pIcon->hide();
        return;
    }
    // Height 100 puts the icon at y 30 and the name at 54; height 50 puts the icon at 5.
    const int iIconY = std::max(iHeight / 2 - 20, 5);
    m_pIcon->move(pEvent->size().width() / 2 - m_pIcon->width() / 2, iIconY);
    m_pIcon->show();
    m_pName->setGeometry(0, iIconY + m_pIcon->height(), uiSynchroSequence::kHeaderWidth, kNameHeight);
}
