/*
 * Builds a row's header: an icon label above a name label, with text from the track's source type,
 * ordinal and kind index, or a sample name for a placeholder row. The name's font shrinks until
 * the name fits the 40 px column. Labels are placed at setup and again at each resize, so a header
 * that already has its size still gets laid out. updateContent and placeLabels do nothing until
 * setupUi has made the labels.
 */
#include "timeline/track_header.h"

#include "engine/synchro_track.h"
#include "timeline/sequence_view.h"
#include "timeline/track_view.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>

namespace {

constexpr int kIconSize = 24;
constexpr int kCompactHeight = 50;
constexpr int kNameHeight = 20;
constexpr int kNameMargin = 2;
constexpr int kMinNamePixels = 7;

struct HeaderText {
    QString name;
    QString icon;
    QString toolTip;
};

QString tr(const char* sText)
{
    // Uses the class's translation context, so these free functions share its catalogue.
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
        // Labels made after their header was shown stay hidden unless shown; the header may
        // also have had its size already.
        m_pName->show();
        placeLabels(size());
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
    // Fitting needs the new text, so it runs after setText.
    fitName();
    m_pIcon->setObjectName(text.icon);
    // An empty style sheet polishes the label again, so the theme's rules
    // for its new object name apply.
    m_pIcon->setStyleSheet(QString());
    m_pIcon->setToolTip(text.toolTip);
}

void uiSynchroTrackHeader::fitName()
{
    // The theme's size first; a name too wide for the column ("CAM1+", "CAM12") is set smaller
    // rather than cut at both ends.
    m_pName->setStyleSheet(QString());
    // Polishing applies the theme now, so font() returns the theme's size.
    m_pName->ensurePolished();
    QFont font = m_pName->font();
    // 40 - 2 * 2 leaves 36 px for the text.
    const int iRoom = uiSynchroSequence::kHeaderWidth - 2 * kNameMargin;
    int iPixels = QFontInfo(font).pixelSize();
    const int iThemePixels = iPixels;
    // Shrinks one pixel at a time and stops at 7 px even if the name is still too wide.
    while (iPixels > kMinNamePixels && QFontMetrics(font).horizontalAdvance(m_pName->text()) > iRoom)
        font.setPixelSize(--iPixels);
    // Only a shrunk name gets its own style sheet; the clearing above restores the theme's size
    // when a shorter name follows.
    if (iPixels != iThemePixels)
        m_pName->setStyleSheet(QStringLiteral("font-size: %1px;").arg(iPixels));
}

void uiSynchroTrackHeader::resizeEvent(QResizeEvent* pEvent)
{
    QFrame::resizeEvent(pEvent);
    placeLabels(pEvent->size());
}

void uiSynchroTrackHeader::placeLabels(const QSize& size)
{
    // A resize before setupUi finds no labels.
    if (!m_pIcon)
        return;
    const int iHeight = size.height();
    // Below 50 px the name fills the whole height and the icon is hidden.
    if (iHeight < kCompactHeight) {
        m_pName->setGeometry(0, 0, uiSynchroSequence::kHeaderWidth, iHeight);
        m_pIcon->hide();
        return;
    }
    // Height 100 puts the icon at y 30 and the name at 54; height 50 puts the icon at the 5 px
    // floor.
    const int iIconY = std::max(iHeight / 2 - 20, 5);
    m_pIcon->move(size.width() / 2 - m_pIcon->width() / 2, iIconY);
    m_pIcon->show();
    m_pName->setGeometry(0, iIconY + m_pIcon->height(), uiSynchroSequence::kHeaderWidth, kNameHeight);
}
