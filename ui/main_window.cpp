/*
 * Builds the frameless main window and its menu, asks for import and export files, and shows the
 * current sequence's figures, progress bars, state text and latest log line. The controller behind
 * MainWindowHost pushes state into the window through calls such as updateSequenceInfo,
 * updateState, setSyncInProgress, updateProgress and syncFinished, and user commands are forwarded
 * back to that host. Each LCD counter has an unlit twin that is set to the same digit count and
 * filled with zeros. The shown sequence's log reaches the window through one tracked connection
 * and, once the panel is opened, through a sliding log list.
 */
#include "ui/main_window.h"

#include "engine/log_record.h"
#include "engine/media_paths.h"
#include "engine/synchro_sequence.h"
#include "model/app_version.h"
#include "model/settings/app_settings_record.h"
#include "model/settings/settings_keys.h"
#include "ui/about_dialog.h"
#include "ui/cursor_guards.h"
#include "ui/export_settings_dialog.h"
#include "ui/file_dialog.h"
#include "ui/frame_dummy_dlg.h"
#include "ui/log_list.h"
#include "ui/main_window_host.h"
#include "ui/popup.h"
#include "ui/site_links.h"
#include "ui/sound_player.h"
#include "ui/window_shadow.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMutexLocker>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Shown in seqInfo_state, by the sequence's state.
const char* const kStateTexts[] = {
    QT_TRANSLATE_NOOP("uiMainWindow", "- NOT SYNCHRONIZED"),
    QT_TRANSLATE_NOOP("uiMainWindow", "- NOT FINISHED"),
    QT_TRANSLATE_NOOP("uiMainWindow", "- FINISHED"),
    QT_TRANSLATE_NOOP("uiMainWindow", "- UNSYNCHRONIZABLE"),
};

constexpr int kLogSlideMs = 200;
// Quality levels run from 0 to kMaxLevel; level 0 is the approximate one, which forces placing by
// date and time.
constexpr int kLevelApproximate = 0;
constexpr int kMaxLevel = 6;

int decimalDigits(qint64 iValue)
{
    // Counts the digits of the absolute value: 0 and 9 give 1, 10 gives 2, -345 gives 3.
    int iDigits = 1;
    for (iValue = std::abs(iValue); iValue >= 10; iValue /= 10)
        ++iDigits;
    return iDigits;
}

QString zeros(int iCount)
{
    return QString(iCount, QLatin1Char('0'));
}

// The unlit twin shows a zero on every digit, so unused digits appear as faint segments.
void fillBack(QLCDNumber* pBack)
{
    pBack->display(zeros(pBack->digitCount()));
}

// A counter grows to the digits of iValue (never shrinks) and takes its twin along.
void showCounter(QLCDNumber* pLive, QLCDNumber* pBack, qint64 iValue)
{
    // A 2-digit counter shown 1234 grows to 4 digits; showing 7 afterwards keeps 4.
    const int iDigits = std::max(pLive->digitCount(), decimalDigits(iValue));
    pLive->setDigitCount(iDigits);
    pBack->setDigitCount(iDigits);
    pLive->display(QString::number(iValue));
    fillBack(pBack);
}

int levelOfId(int iId)
{
    // Button-group ids mirror levels around -1: level 0 is id -2 and level 6 is id -8, so
    // levelOfId(idOfLevel(n)) == n.
    return -2 - iId;
}

int idOfLevel(int iLevel)
{
    return -2 - iLevel;
}

} // namespace

uiMainWindow::uiMainWindow(GeneralSettings* pSettings, MainWindowHost* pHost, QWidget* pParent)
    : uiResizableDialog(pParent), m_generalSettings(pSettings), m_centralEngine(pHost)
{
    setResizeEnabled(true);
    ui.setupUi(this);
    // After the form: the title bar replaced the flags while it was built.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    layout()->setContentsMargins(10, 10, 10, 10); // room for the shadow
    createMenu();
    ui.titleBar->setWindow(this);

    addWindowShadow(ui.centralWidget);

    placeOnScreen();

    // Keeps the icon's space while it is hidden, so hiding it in resetView does not shift the
    // widgets next to it.
    QSizePolicy iconPolicy = ui.iconImportedFile->sizePolicy();
    iconPolicy.setRetainSizeWhenHidden(true);
    ui.iconImportedFile->setSizePolicy(iconPolicy);

    // Both are watched; eventFilter handles the panel's Enter event and passes every event on to
    // the base class.
    ui.btnSync->installEventFilter(this);
    ui.centralWidget->installEventFilter(this);

    // The default timeline shows placeholder tracks until an imported sequence brings its own
    // view.
    ui.seqDefault->setup();
    ui.seqDefault->addPlaceholderTracks();
    ui.seqDefault->viewport()->setCursor(Qt::ArrowCursor);

    m_popup = new uiPopup(this);
    // A default player is made here. setSoundPlayer can replace it, or clear it with null, which
    // makes playCompletionSound do nothing.
    m_soundPlayer = std::make_unique<MediaSoundPlayer>(this);
}

uiMainWindow::~uiMainWindow() = default;

SynchroSequence* uiMainWindow::shownSequence() const
{
    return static_cast<SynchroSequence*>(m_currentSequence.data());
}

void uiMainWindow::setSoundPlayer(std::unique_ptr<SoundPlayer> pPlayer)
{
    m_soundPlayer = std::move(pPlayer);
}

void uiMainWindow::createMenu()
{
    m_menu = new QMenu(QStringLiteral("Menu"), ui.titleBar);
    connect(m_menu, &QMenu::aboutToHide, this, &uiMainWindow::menuAboutToHide);
    m_actionSettings = m_menu->addAction(tr("Settings..."), this, &uiMainWindow::onSettings);
    m_menu->addSeparator();
    m_menu->addAction(tr("Online Help..."), this, &uiMainWindow::onHelp);

    QSettings store;
    store.beginGroup(QLatin1String(settingsKeys::server));
    const QString sAnnounced = store.value(QLatin1String(settingsKeys::lastestVersion), QString()).toString();
    // The update entry appears only when a stored version string parses higher than the running
    // version; an empty, equal or older one adds nothing.
    if (!sAnnounced.isEmpty() && parseVersion(sAnnounced) > programVersion)
        m_menu->addAction(tr("Update to %1...").arg(sAnnounced), this, &uiMainWindow::onUpdateApp);

    m_menu->addSeparator();
    m_actionReport = m_menu->addAction(tr("Report the problem..."), this, &uiMainWindow::onReportProblem);
    m_menu->addSeparator();
    m_menu->addAction(tr("About Morvanta..."), this, &uiMainWindow::onAboutDlg);
}

void uiMainWindow::placeOnScreen()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect screenRect = pScreen ? pScreen->geometry() : QRect();
    const QRect saved = m_generalSettings->rectMainWindow;
    // The saved rectangle is reused only if it lies wholly on the primary screen. Otherwise the
    // current size is centred on that screen.
    if (!saved.isNull() && screenRect.contains(saved)) {
        setGeometry(saved);
        return;
    }
    QRect centred = geometry();
    centred.moveCenter(screenRect.center());
    move(centred.topLeft());
}

// --- the controller's calls ------------------------------------------------

int uiMainWindow::pickImportXmlFile(QString& sPath)
{
    uiFileDialog dialog(this, tr("Open Final Cut Pro XML file..."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // GTK's dialog matches patterns case-sensitively; cameras and editors write both cases.
    dialog.setNameFilter(tr("Final Cut Pro XML files (*.xml *.fcpxml *.XML *.FCPXML)"));
    // Starts in the last import's folder while that file still exists, and in Documents otherwise.
    const QFileInfo lastImport(m_centralEngine->settingsRecord().lastImport);
    if (!lastImport.filePath().isEmpty() && lastImport.exists())
        dialog.setDirectory(lastImport.absolutePath());
    else
        dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/'));
    // Returns 1 with sPath set when a file is chosen, and 0 on cancel or an empty selection,
    // leaving sPath untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    sPath = dialog.selectedFiles().constFirst();
    return 1;
}

// formats is a bit set: 1 offers the .xml filter, 2 the .fcpxml filter, 3 both. The return value
// says which format was picked (1 or 2), or 0 on cancel.
int uiMainWindow::pickExportXmlFile(QString& sPath, int formats)
{
    uiFileDialog dialog(this, tr("Export synced Final Cut Pro XML file..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString sXmemlFilter = tr("Final Cut Pro 7  XML (*.xml)");
    const QString sFcpxmlFilter = tr("Final Cut Pro X  XML (*.fcpxml)");
    QStringList filters;
    if (formats & 1)
        filters << sXmemlFilter;
    if (formats & 2)
        filters << sFcpxmlFilter;
    dialog.setNameFilters(filters);

    const AppSettingsRecord& record = m_centralEngine->settingsRecord();
    const QFileInfo lastImport(record.lastImport);
    // The proposed name is the last import's base name plus the export suffix: shoot.xml with
    // suffix "synced" proposes "shoot - synced".
    dialog.setDirectory(lastImport.absolutePath());
    QString sName = lastImport.completeBaseName();
    const QString& sSuffix = record.sync.exportOptions.seqNameSuffix;
    if (!sSuffix.isEmpty())
        sName += QStringLiteral(" - ") + sSuffix;
    dialog.selectFile(sName);

    // QFileDialog keeps its filters simplified (the double blank becomes one),
    // so filters are compared that way.
    auto isXmeml = [&](const QString& sFilter) { return sFilter.simplified() == sXmemlFilter.simplified(); };
    // A name typed without suffix gets the one of the format chosen.
    auto suffixFor = [&](const QString& sFilter) {
        return isXmeml(sFilter) ? QStringLiteral("xml") : QStringLiteral("fcpxml");
    };
    // Set for the filter selected at start as well, because the user may save without ever
    // switching filters.
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&](const QString& sFilter) { dialog.setDefaultSuffix(suffixFor(sFilter)); });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    sPath = dialog.selectedFiles().constFirst();
    // The format follows the selected filter, not the typed extension: "a.fcpxml" saved under the
    // .xml filter still returns 1.
    return isXmeml(dialog.selectedNameFilter()) ? 1 : 2;
}

void uiMainWindow::resetView()
{
    // Puts the window back to its state before any import. The default timeline shows, result and
    // sync controls are off, and the settings controls mirror the stored record.
    ui.seqDefault->show();
    ui.btnSaveAs->setEnabled(false);
    ui.btnExportSettings->setEnabled(false);
    ui.btnSync->setEnabled(false);
    ui.seqInfo->setEnabled(false);
    ui.syncPanel->setEnabled(false);
    ui.syncSettings->setEnabled(false);

    const SynchroSettings& sync = m_centralEngine->settingsRecord().sync;
    // A stored level outside the range is clamped first: 9 becomes 6 and picks id -8. If no button
    // has that id, the group is left as it is.
    if (QAbstractButton* pLevel =
            ui.btnGroupQualityLevel->button(idOfLevel(std::clamp<int>(sync.qualityLevel, 0, kMaxLevel))))
        pLevel->setChecked(true);
    // An order outside the combo's items is clamped to its first or last entry.
    ui.comboOrder->setCurrentIndex(
        std::clamp(static_cast<int>(sync.placingSettings.order), 0, ui.comboOrder->count() - 1));

    ui.labelXMLPath->clear();
    ui.labelXMLPath->setToolTip(QString());
    ui.iconImportedFile->hide();
    ui.logLast->setEnabled(false);
    ui.logLast->setText(QString());
    ui.logLast->setToolTip(QString());
    showEmptyFigures();
    for (QLCDNumber* pBack : {ui.lcdRemainBack, ui.lcdSynchronizedBack, ui.seqInfo_lcdClipsBack,
                              ui.seqInfo_lcdCamerasBack, ui.seqInfo_lcdRecordersBack})
        fillBack(pBack);
    ui.btnFixPaths->hide();
}

void uiMainWindow::fillSequenceList()
{
    const QString sPath = m_centralEngine->settingsRecord().lastImport;
    ui.labelXMLPath->setText(QFileInfo(sPath).fileName());
    ui.labelXMLPath->setToolTip(sPath);

    // The timelines of earlier sequences.
    for (QObject* pChild : ui.seqContainer->children()) {
        // Only widgets named "seq" are dropped. deleteLater leaves the children list unchanged
        // while this loop walks it.
        if (pChild->objectName() != QLatin1String("seq"))
            continue;
        if (auto* pView = qobject_cast<QWidget*>(pChild)) {
            pView->close();
            pView->deleteLater();
        }
    }
    ui.seqDefault->show();
    ui.iconImportedFile->show();

    ui.seqInfo->setEnabled(true);
    ui.syncSettings->setEnabled(true);
    ui.btnSync->setEnabled(true);
    ui.logLast->setEnabled(true);
    // A fresh import has not run yet, so the result panel and export actions stay off while sync
    // and its settings come on.
    ui.syncPanel->setEnabled(false);
    ui.btnSaveAs->setEnabled(false);
    ui.btnExportSettings->setEnabled(false);

    ui.comboSequence->clear();
    for (const QString& sName : m_centralEngine->sequenceNames())
        ui.comboSequence->addItem(QLatin1Char('"') + sName + QLatin1Char('"'));

    ui.logLast->setText(QString());
    ui.logLast->setToolTip(QString());
}

void uiMainWindow::updateSequenceInfo()
{
    SynchroSequence* pSeq = m_centralEngine->currentSequence();
    // Stored even when null, so shownSequence follows the controller's current choice.
    m_currentSequence = pSeq;

    // One connection: the log of the sequence shown before is let go.
    disconnect(m_logConnection);
    // updateLog compares senders with this pointer, so it changes together with the connection.
    m_connectedLog = pSeq ? &pSeq->userLog : nullptr;
    if (pSeq)
        m_logConnection = connect(&pSeq->userLog, &UserLog::added, this, &uiMainWindow::updateLog);

    // Set before the null check, so the tooltip tracks the combo even without a sequence.
    ui.comboSequence->setToolTip(tr("Sequence list. Selected: ") + ui.comboSequence->currentText());
    if (!pSeq)
        return;

    showSequenceFigures(*pSeq);
    applyStateText(pSeq->status);
    // A bar's maximum of 0 would show Qt's busy animation.
    ui.progressBarSync->setMaximum(std::max(1, ui.progressBarSync->width()));
    // Each bar's maximum is its width in pixels, and updateProgress computes its values in those
    // pixels.
    ui.progressBarRead->setMaximum(std::max(1, ui.progressBarRead->width()));
    ui.btnSync->setEnabled(pSeq->status != SyncStatus::Impossible);
    // An open log panel switches to the new sequence's log; a panel not yet made binds when it is
    // created.
    if (m_logList)
        m_logList->setUserLog(&pSeq->userLog);
    // A status before Finished means there is no result to export yet.
    updateState(pSeq->status < SyncStatus::Finished);
    // The sequence's own timeline, when it has one, takes the place of the default timeline.
    if (QWidget* pView = pSeq->view()) {
        pView->show();
        ui.seqDefault->hide();
    }
    updateProgress();
}

void uiMainWindow::showSequenceFigures(const SynchroSequence& seq)
{
    const int iCameras = seq.countTracksOfType(SourceType::Camera);
    showCounter(ui.seqInfo_lcdCameras, ui.seqInfo_lcdCamerasBack, iCameras);
    ui.seqInfo_labelCameras->setText(tr("%n camera(s)", "", iCameras));
    const int iRecorders = seq.countTracksOfType(SourceType::Recorder);
    showCounter(ui.seqInfo_lcdRecorders, ui.seqInfo_lcdRecordersBack, iRecorders);
    ui.seqInfo_labelRecorders->setText(tr("%n recorder(s)", "", iRecorders));
    const qint64 iClips = seq.clipCount;
    showClipCount(iClips);

    // The remaining and synced counters and their twins are sized to the clip count's digits: 120
    // clips gives 3 digits on all four.
    const int iDigits = std::max(ui.lcdRemain->digitCount(), decimalDigits(iClips));
    for (QLCDNumber* pLcd : {ui.lcdRemain, ui.lcdRemainBack, ui.lcdSynchronized, ui.lcdSynchronizedBack})
        pLcd->setDigitCount(iDigits);
    fillBack(ui.lcdRemainBack);
    fillBack(ui.lcdSynchronizedBack);

    // Converted from thousandths to whole seconds by truncation: 3,725,400 gives 3725.
    const qint64 iSeconds = static_cast<qint64>(static_cast<unsigned>(seq.clipsTotal()) / 1000.0);
    showDuration(iSeconds);
}

void uiMainWindow::showClipCount(qint64 iClips)
{
    showCounter(ui.seqInfo_lcdClips, ui.seqInfo_lcdClipsBack, iClips);
    ui.seqInfo_labelClips->setText(tr("%n clip(s)", "", int(iClips)));
}

void uiMainWindow::showDuration(qint64 iSeconds)
{
    // 3725 seconds shows as "1h 02m". Minutes are padded to two digits; hours are not.
    ui.seqInfo_time->setText(
        tr("%1h %2m").arg(iSeconds / 3600).arg((iSeconds % 3600) / 60, 2, 10, QLatin1Char('0')));
}

void uiMainWindow::showEmptyFigures()
{
    // The form's own texts, so an emptied window reads as it did before the first import.
    const auto formText = [](const char* sText) { return QCoreApplication::translate("dlgMain", sText); };
    ui.comboSequence->clear();
    ui.comboSequence->setToolTip(QString());
    // "dlgMain" is the form's translation context, so these match the form's initial texts in any
    // language.
    ui.seqInfo_state->setText(formText("not synchronized"));
    ui.seqInfo_labelClips->setText(formText("clips"));
    ui.seqInfo_labelCameras->setText(formText("cameras"));
    ui.seqInfo_labelRecorders->setText(formText("recorders"));
    showDuration(0);
    for (QLCDNumber* pLive :
         {ui.lcdRemain, ui.lcdSynchronized, ui.seqInfo_lcdClips, ui.seqInfo_lcdCameras, ui.seqInfo_lcdRecorders})
        pLive->display(0);
    ui.progressBarSync->setValue(0);
    ui.progressBarRead->setValue(0);
    // Both activity indicators go dark until updateProgress reports reading or synchronizing.
    ui.indicatorRead->setEnabled(false);
    ui.indicatorSync->setEnabled(false);
}

void uiMainWindow::updateState(bool bNoResult)
{
    updateProgress();
    ui.btnSaveAs->setEnabled(!bNoResult);
    ui.btnExportSettings->setEnabled(!bNoResult);
    const SynchroSequence* pSeq = m_centralEngine->currentSequence();
    // Without a sequence the state counts as NotRun, so Sync stays available.
    const uint32_t uState = pSeq ? pSeq->status.load() : SyncStatus::NotRun;
    ui.btnSync->setEnabled(uState != SyncStatus::Impossible);
    ui.syncPanel->setEnabled(!bNoResult);
    // -1 asks updateFixPathsVisibility to check the current sequence's media paths itself.
    updateFixPathsVisibility(-1);
    applyStateText(uState);
    // Without a result the log panel is hidden and emptied at once, whatever its log still holds.
    if (bNoResult && m_logList) {
        m_logList->hide();
        m_logList->clearRows();
    }
}

void uiMainWindow::setSyncInProgress(bool bInProgress)
{
    ui.btnSync->setChecked(bInProgress);
    ui.btnSync->setText(bInProgress ? tr("SYNCHRONIZING...") : tr("SYNCHRONIZE"));
    // Made transparent to the mouse instead of disabled: clicks are ignored while the button keeps
    // its checked, enabled look.
    ui.btnSync->setAttribute(Qt::WA_TransparentForMouseEvents, bInProgress);
    // The whole figures block, combo boxes included: another sequence cannot be chosen mid-run.
    ui.seqInfo->setAttribute(Qt::WA_TransparentForMouseEvents, bInProgress);
    // The attribute acts per widget, so each child gets it as well, or the combos would still take
    // clicks.
    for (QWidget* pChild : ui.seqInfo->findChildren<QWidget*>())
        pChild->setAttribute(Qt::WA_TransparentForMouseEvents, bInProgress);
    // A run turns the panel on; ending the run does not turn it off again.
    if (!ui.syncPanel->isEnabled())
        ui.syncPanel->setEnabled(true);
    ui.btnFixPaths->hide();
    for (QWidget* pControl : std::initializer_list<QWidget*>{ui.btnOpenXML, ui.btnReset, ui.btnClose, ui.btnSaveAs,
                                                             ui.btnExportSettings})
        pControl->setEnabled(!bInProgress);
    m_actionSettings->setEnabled(!bInProgress);
    m_actionReport->setEnabled(!bInProgress);
    ui.btnStop->setEnabled(bInProgress);
}

void uiMainWindow::updateFixPathsVisibility(int iShow)
{
    // A negative value means "check": the button shows when a current sequence fails
    // checkMediaPaths. 0 hides it; 1 or more shows it.
    if (iShow < 0) {
        const SynchroSequence* pSeq = m_centralEngine->currentSequence();
        iShow = pSeq && !checkMediaPaths(*pSeq) ? 1 : 0;
    }
    ui.btnFixPaths->setVisible(iShow >= 1);
}

void uiMainWindow::applyStateText(uint32_t uState)
{
    // A state past the end of the table gives an empty text: state 3 shows the fourth entry, state
    // 4 shows nothing.
    const bool bKnown = uState < sizeof(kStateTexts) / sizeof(kStateTexts[0]);
    ui.seqInfo_state->setText(bKnown ? tr(kStateTexts[uState]) : QString());
}

int uiMainWindow::checkedLevel() const
{
    // checkedId is -1 while no button is checked, and the stored level stands in then.
    const int iId = ui.btnGroupQualityLevel->checkedId();
    if (iId == -1)
        return m_centralEngine->settingsRecord().sync.qualityLevel;
    return levelOfId(iId);
}

// --- progress and log ------------------------------------------------------

void uiMainWindow::updateProgress()
{
    SynchroSequence* pSeq = m_centralEngine->currentSequence();
    if (!pSeq)
        return;
    const qint64 iReadDone = pSeq->analysedAmount.load();
    const qint64 iReadTotal = pSeq->totalDuration;
    const qint64 iRemaining = pSeq->clipsForMatching;
    const qint64 iSynced = pSeq->syncedClips;
    const qint64 iTotal = pSeq->clipCount;

    // With no clips the bars keep their values, and no division by zero happens.
    if (iTotal != 0) {
        const qint64 iBarWidth = ui.progressBarRead->width();
        const int iSyncMax = ui.progressBarSync->maximum();
        // The sync bar fills as clips leave matching. On a 200-px bar, 30 remaining of 120 gives
        // 200 - 200*30/120 = 150.
        ui.progressBarSync->setValue(
            static_cast<int>(std::clamp<qint64>(iSyncMax - iBarWidth * iRemaining / iTotal, 0, iSyncMax)));
        ui.progressBarSync->repaint();
        const int iReadMax = ui.progressBarRead->maximum();
        qint64 iRead = 0;
        if (iReadTotal > 0)
            iRead = static_cast<qint64>(std::ceil(double(iBarWidth) * double(iReadDone) / double(iReadTotal)));
        ui.progressBarRead->setValue(static_cast<int>(std::clamp<qint64>(iRead, 0, iReadMax)));
        ui.progressBarRead->repaint();
    }

    // A run drops clips whose media are missing: the clips figure follows, so the figures add up.
    if (ui.seqInfo_lcdClips->intValue() != iTotal)
        showClipCount(iTotal);
    ui.lcdRemain->display(QString::number(iRemaining));
    fillBack(ui.lcdRemainBack);
    ui.lcdSynchronized->display(QString::number(iSynced));
    fillBack(ui.lcdSynchronizedBack);
    ui.indicatorRead->setEnabled(m_centralEngine->isReadingMedia());
    ui.indicatorSync->setEnabled(m_centralEngine->isSynchronizing());

    bool bHasRecord = false;
    LogRecord last;
    {
        // The last record is copied under the log's mutex and shown only after the lock is
        // released.
        QMutexLocker lock(&pSeq->userLog.mutex());
        if (const LogRecord* pLast = pSeq->userLog.lastRecord()) {
            last = *pLast;
            bHasRecord = true;
        }
    }
    if (bHasRecord) {
        showLogRecord(last);
    } else {
        const QString sWaiting = tr("Waiting for start of synchronization process...");
        ui.logLast->setText(sWaiting);
        ui.logLast->setToolTip(sWaiting);
    }
}

void uiMainWindow::updateLog(const LogRecord* pRecord)
{
    // A queued record of a log no longer shown (or already gone) still arrives;
    // only the pointer is compared, the sender may be dead.
    const QObject* pSender = sender();
    // A null sender, as in a direct call, is accepted.
    if (!pRecord || (pSender && pSender != m_connectedLog))
        return;
    showLogRecord(*pRecord);
}

void uiMainWindow::showLogRecord(const LogRecord& record)
{
    const QString sLine = record.time.toString(Qt::TextDate) + QStringLiteral(" - ") + record.text;
    // A line longer than the button ends in an ellipsis at the right; the tooltip holds all of it.
    ui.logLast->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(ui.logLast);
    option.features = QStyleOptionButton::Flat;
    // The contents rectangle of a flat push button gives the width the text may take before it is
    // elided.
    const int iRoom = ui.logLast->style()->subElementRect(QStyle::SE_PushButtonContents, &option, ui.logLast).width();
    ui.logLast->setText(ui.logLast->fontMetrics().elidedText(sLine, Qt::ElideRight, iRoom));
    ui.logLast->setToolTip(sLine);
}

void uiMainWindow::syncFinished()
{
    updateProgress();
    setSyncInProgress(false);
    // The bars end full, whatever updateProgress last computed, so a finished run reads as
    // complete.
    ui.progressBarSync->setValue(ui.progressBarSync->maximum());
    ui.progressBarRead->setValue(ui.progressBarRead->maximum());
    if (const SynchroSequence* pSeq = m_centralEngine->currentSequence()) {
        // The run may have dropped clips whose media were missing, and their emptied tracks.
        showSequenceFigures(*pSeq);
        applyStateText(pSeq->status);
        ui.btnSync->setEnabled(pSeq->status != SyncStatus::Impossible);
        // The synchronized sound plays when any clip was synced, and the finished sound when none
        // was.
        playCompletionSound(pSeq->syncedClips > 0);
    }
    setCursor(Qt::ArrowCursor);
}

void uiMainWindow::playCompletionSound(bool bSynchronized)
{
    if (!m_soundPlayer)
        return;
    // With no assets folder the files are looked up beside the executable, under audio/.
    QString sFolder = m_centralEngine->assetsFolder();
    if (sFolder.isEmpty())
        sFolder = QCoreApplication::applicationDirPath();
    const QString sFile = bSynchronized ? QStringLiteral("synchronized.wav") : QStringLiteral("finished.wav");
    m_soundPlayer->play(QDir(sFolder).filePath(QStringLiteral("audio/") + sFile));
}

// --- user commands ---------------------------------------------------------

void uiMainWindow::onBtnSaveAs()
{
    qDebug() << "USER: Export XML";
    m_centralEngine->exportXml();
}

void uiMainWindow::onBtnOpenXML()
{
    qDebug() << "USER: open XML";
    m_centralEngine->openXml();
}

void uiMainWindow::onFixPaths()
{
    m_centralEngine->fixPaths();
}

void uiMainWindow::onBtnSync()
{
    qDebug() << "USER: Synchronize";
    // A refused start unchecks the button that the click had checked.
    if (!m_centralEngine->synchronize())
        ui.btnSync->setChecked(false);
    // Media paths may have been fixed since the button appeared; it hides once the current
    // sequence passes the check.
    if (ui.btnFixPaths->isVisible()) {
        const SynchroSequence* pSeq = m_centralEngine->currentSequence();
        if (pSeq && checkMediaPaths(*pSeq))
            ui.btnFixPaths->hide();
    }
}

void uiMainWindow::onToolBtnZoomIn()
{
}

void uiMainWindow::onToolBtnZoomOut()
{
}

void uiMainWindow::onBtnStop()
{
    qDebug() << "USER: Stop";
    // The busy cursor is pushed and events are processed, so it is on screen before stop() blocks
    // the GUI thread.
    WaitCursor busy(Qt::BusyCursor);
    QCoreApplication::processEvents();
    m_centralEngine->stop();
    ui.btnStop->setEnabled(false);
}

void uiMainWindow::onBtnReset()
{
    qDebug() << "USER: Reset";
    // As in onBtnStop: the wait cursor is shown before reset() blocks.
    WaitCursor wait;
    QCoreApplication::processEvents();
    m_centralEngine->reset();
}

void uiMainWindow::onSettings()
{
    qDebug() << "USER: Open Settings Dialog";
    m_centralEngine->showSettingsDialog();
}

void uiMainWindow::onExportSettingsDlg()
{
    qDebug() << "USER: Export Settings Dialog";
    // The export options are edited in place in the settings record. The dialog lives on this
    // stack, and its frame is deleted later.
    uiExportSettingsDialog dialog(&m_centralEngine->settingsRecord().sync.exportOptions, this);
    if (uiFrameDummyDlg* pFrame = dialog.frame()) {
        // The compact frame's close button sits on the button's top-right corner.
        pFrame->compactMode = true;
        pFrame->compactAnchor =
            ui.btnExportSettings->parentWidget()->mapToGlobal(ui.btnExportSettings->frameGeometry().topRight());
    }
    dialog.exec();
}

void uiMainWindow::onAboutDlg()
{
    qDebug() << "USER: Open About Dialog";
    // Not modal, and deleted when it closes, so no pointer to it is kept.
    auto* pAbout = new uiAboutDialog(this);
    pAbout->setAttribute(Qt::WA_DeleteOnClose);
    pAbout->show();
}

void uiMainWindow::onReportProblem()
{
    qDebug() << "USER: Report problem Dialog";
    m_centralEngine->showReportDialog();
}

void uiMainWindow::onMenu()
{
    if (ui.btnMenuHelp->isChecked()) {
        // The menu opens below the button with its right edge on the button's: its left edge is
        // the bottom-right corner minus the menu's width.
        const QPoint corner = ui.btnMenuHelp->mapToGlobal(QPoint(ui.btnMenuHelp->width(), ui.btnMenuHelp->height()));
        m_menu->exec(corner - QPoint(m_menu->sizeHint().width(), 0));
    } else {
        m_menu->close();
    }
    ui.btnMenuHelp->repaint();
}

void uiMainWindow::menuAboutToHide()
{
    const QRect button(ui.btnMenuHelp->mapToGlobal(QPoint(0, 0)), ui.btnMenuHelp->size());
    if (button.contains(QCursor::pos()))
        return; // the button's own click toggles it
    // A click elsewhere unchecks the button, so it matches the closed menu.
    ui.btnMenuHelp->setChecked(false);
    ui.btnMenuHelp->repaint();
}

void uiMainWindow::onHelp()
{
    openWebLink(siteUrl(QStringLiteral("/help/%1.x").arg(2)));
}

void uiMainWindow::onGoToWebsite()
{
    openWebLink(siteUrl());
}

void uiMainWindow::onUpdateApp()
{
    openWebLink(siteUrl(QStringLiteral("/download")));
}

void uiMainWindow::onMinimize()
{
    // The hover flag is cleared, so the button does not keep its hover look after the window comes
    // back.
    ui.btnMinimize->setAttribute(Qt::WA_UnderMouse, false);
    ui.btnMinimize->repaint();
    qDebug() << "USER: minimize";
    showMinimized();
}

void uiMainWindow::onLogLast()
{
    SynchroSequence* pSeq = m_centralEngine->currentSequence();
    // The panel is offered only over a timeline that is a scroll area, because its height follows
    // that viewport.
    auto* pTimeline = qobject_cast<QAbstractScrollArea*>(pSeq ? pSeq->view() : nullptr);
    if (!pTimeline)
        return; // nothing to cover
    // Created on first use and bound to the shown sequence's log; later binds come from
    // updateSequenceInfo.
    if (!m_logList) {
        m_logList = new uiLogList(ui.centralWidget);
        m_logList->hide();
        if (SynchroSequence* pShown = shownSequence())
            m_logList->setUserLog(&pShown->userLog);
    }
    // Centred across the window, one pixel below where the default timeline starts inside the
    // content, and two pixels shorter than the viewport.
    const int iX = (width() - m_logList->width()) / 2;
    const int iY = ui.seqDefault->y() + ui.seqContainer->y() + ui.contentWidget->y() + 1;
    m_logList->setGeometry(iX, iY, m_logList->width(), pTimeline->viewport()->height() - 2);
    // Each click toggles: a hidden panel slides in, a visible one slides out.
    if (m_logList->isHidden())
        m_logList->showAnimated(kLogSlideMs);
    else
        m_logList->hideAnimated(kLogSlideMs);
}

void uiMainWindow::onSyncQualityLevelChanged(int index)
{
    // Choosing the approximate level forces ordering by date and time. Leaving it, when the stored
    // level was approximate, returns to automatic. Any other change keeps the order.
    const int iLevel = levelOfId(index);
    if (iLevel == kLevelApproximate)
        ui.comboOrder->setCurrentIndex(static_cast<int>(PlacingOrder::ByDateTime));
    else if (m_centralEngine->settingsRecord().sync.qualityLevel == kLevelApproximate)
        ui.comboOrder->setCurrentIndex(static_cast<int>(PlacingOrder::Automatic));
    m_centralEngine->setSpeedQuality(iLevel, ui.comboOrder->currentIndex());
}

void uiMainWindow::onSyncOrderChanged(int index)
{
    // A level that is not yet checked falls back to the stored one through checkedLevel.
    m_centralEngine->setSpeedQuality(checkedLevel(), index);
}

void uiMainWindow::onSequenceChanged(int index)
{
    if (index < 0 || !m_centralEngine->currentSequence())
        return; // the list is being refilled
    qDebug() << "USER: Sequence changed";
    WaitCursor wait;
    QCoreApplication::processEvents();
    // Held in a QPointer because selecting another sequence may destroy the previous one.
    QPointer<SynchroSequence> pPrevious = m_centralEngine->currentSequence();
    // The old timeline is hidden only when the current sequence really changed and still exists.
    m_centralEngine->selectSequence(static_cast<unsigned>(index));
    // A refused change (a run in progress) keeps the timeline shown.
    if (pPrevious && pPrevious != m_centralEngine->currentSequence()) {
        if (QWidget* pView = pPrevious->view())
            pView->hide();
    }
}

void uiMainWindow::reject()
{
    // Escape is the close control's twin: off during a run (stopping is the Stop button's alone),
    // otherwise it asks the controller as any close does.
    if (ui.btnClose->isEnabled())
        close();
}

// --- events ------------------------------------------------------------------

bool uiMainWindow::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Entering the panel undoes a resize cursor left from the edge band.
    if (pWatched == ui.centralWidget && pEvent->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    return uiResizableDialog::eventFilter(pWatched, pEvent);
}

void uiMainWindow::timerEvent(QTimerEvent* pEvent)
{
    // Any timer on this window repaints the Sync button.
    Q_UNUSED(pEvent)
    ui.btnSync->repaint();
}

void uiMainWindow::leaveEvent(QEvent* pEvent)
{
    uiResizableDialog::leaveEvent(pEvent);
}

void uiMainWindow::closeEvent(QCloseEvent* pEvent)
{
    qDebug() << "USER: close";
    SynchroSettings& sync = m_centralEngine->settingsRecord().sync;
    // Written before the controller decides, so the record keeps them even when the close is
    // refused.
    sync.placingSettings.order = static_cast<PlacingOrder>(ui.comboOrder->currentIndex());
    sync.qualityLevel = static_cast<int16_t>(checkedLevel());
    // The controller decides: a refused close leaves the window open.
    if (m_centralEngine->close())
        pEvent->accept();
    else
        pEvent->ignore();
}

void uiMainWindow::showEvent(QShowEvent* pEvent)
{
    uiResizableDialog::showEvent(pEvent);
    // Done only on the first non-spontaneous show. A window restored from minimised gets
    // spontaneous shows and keeps its state.
    if (pEvent->spontaneous() || m_firstShown)
        return;
    m_firstShown = true;
    resetView();
    m_popup->setAnchor(PopupAnchor{2, 35, 3, 35});
}
