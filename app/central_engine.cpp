/*
 * Builds the program's objects in an order where each exists before anything that needs it, then
 * wires the engine's signals to the window. The engine's frequent progress signals are merged by a
 * pending flag and a single-shot timer, and flushed when a run finishes. The destructor stops any
 * job and drains the thread pool before deleting the window first and the model after. close()
 * refuses while a job runs, asks before discarding unsynced results, then detaches the engine from
 * the window and stores the window's geometry.
 */
#include "app/central_engine.h"

#include "app/dialog_import_prompts.h"
#include "app/server_checker.h"
#include "app/server_connect.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_progress.h"
#include "engine/synchro_sequence.h"
#include "matching/synchro_fragment_former.h"
#include "media/media_cache_manager.h"
#include "media/packets_buffer_reader.h"
#include "model/app_version.h"
#include "model/project.h"
#include "model/sequence.h"
#include "model/settings/app_settings.h"
#include "model/texts.h"
#include "ui/cursor_guards.h"
#include "ui/main_window_port.h"
#include "ui/message_box.h"
#include "ui/popup.h"
#include "ui/report_dialog.h"
#include "ui/settings_dialog.h"
#include "xml/xml_interchange.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <ctime>

CentralEngine::CentralEngine(const WindowFactory& makeWindow)
{
    // Seeds std::rand from the clock once for the life of the program.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    qDebug() << "Morvanta version:" << versionString(programVersion, 3, true);
    qDebug() << "OS:" << QSysInfo::prettyProductName();

    settings = new AppSettings();
    AppSettingsRecord& record = settings->record();
    audioReader = new PacketsBufferReader();
    project = new Project();
    serverConnect = new ServerConnect(record.mailAccount);
    // The popup callback checks mainWindow because the checker is made before the window exists,
    // and the destructor nulls the pointer before the checker is deleted.
    serverChecker = new ServerChecker(*serverConnect, record.mailAccount,
                                      [this](const QString& sHtml, int iDuration, int iType) {
                                          if (mainWindow)
                                              mainWindow->popup()->showRichText(sHtml, iDuration, iType);
                                      });
    // The window comes before the interchange, the import prompts and the engine, which all take
    // its widget or sequence container.
    mainWindow = makeWindow(&record.general, this);
    mediaCacheManager = new MediaCacheManager(record.caches);
    // Every read of mono samples also builds the medium's waveform peaks.
    audioReader->setReadObserver(mediaCacheManager->peakBuildObserver());
    xmlInterchange = new XmlInterchange(mediaCacheManager, mainWindow->widget());
    xmlInterchange->setProject(project);
    importPrompts = std::make_unique<DialogImportPrompts>(mainWindow->widget());
    xmlInterchange->setImportPrompts(importPrompts.get());
    // Made last, so that connectEngine can wire it to objects that all exist already.
    synchroEngine =
        new SynchroEngine(&record.sync, project, mediaCacheManager, audioReader, mainWindow->seqContainer());
    connectEngine();
}

CentralEngine::~CentralEngine()
{
    // The job's thread uses the engine, so it is asked to stop and waited for before the engine is
    // reset and deleted.
    if (jobRunning()) {
        synchroEngine->requestStop();
        m_job.waitForFinished();
    }
    synchroEngine->resetEngine();
    // Clip pictures and comparisons still queued on the pool read the model.
    QThreadPool::globalInstance()->waitForDone();
    // The interchange is cut loose from the prompts before the window those prompts show their
    // dialogs over is deleted.
    xmlInterchange->setImportPrompts(nullptr);
    // Deleted and nulled first, so the update checker's callback, still alive until later, finds
    // no window to show a popup in.
    delete mainWindow;
    mainWindow = nullptr;
    delete synchroEngine;
    delete audioReader;
    delete project;
    delete mediaCacheManager;
    delete xmlInterchange;
    delete serverChecker;
    delete serverConnect;
    delete settings;
}

void CentralEngine::connectEngine()
{
    QWidget* pWindow = mainWindow->widget();
    connect(synchroEngine, &Engine::showWindowMsg, this, &CentralEngine::showWindowMsg);
    // A string-based connection to the popup's show slot; disconnectEngineFromWindow removes it by
    // receiver along with the rest.
    connect(synchroEngine, SIGNAL(showPopupMsg(QString, int, int)), mainWindow->popup(), SLOT(show(QString, int, int)));
    connect(this, &CentralEngine::continueProcess, synchroEngine, &Engine::continueProcess);
    // The former reports about a thousand steps per load; the window takes
    // at most one refresh per interval, so a long run of them cannot hold
    // the GUI thread. The last one is shown before the end of a run.
    connect(synchroEngine, &Engine::progressUpdated, pWindow, [this] { scheduleProgressUpdate(); });
    connect(synchroEngine, &Engine::finished, pWindow, [this] {
        flushProgressUpdate();
        mainWindow->syncFinished();
    });
}

void CentralEngine::scheduleProgressUpdate()
{
    // Merges bursts: a thousand progress signals arriving within 40 ms start one timer and cause
    // one window refresh.
    if (m_bProgressPending)
        return;
    m_bProgressPending = true;
    // The timer's context is the window widget, so a timer still pending when the window is
    // deleted never fires.
    QTimer::singleShot(kProgressRefreshMs, mainWindow->widget(), [this] { flushProgressUpdate(); });
}

void CentralEngine::flushProgressUpdate()
{
    // Does nothing when the flag is already clear, so a timer firing after finished has flushed,
    // or after a disconnect, adds no second refresh.
    if (!m_bProgressPending)
        return;
    m_bProgressPending = false;
    mainWindow->updateProgress();
}

void CentralEngine::disconnectEngineFromWindow()
{
    QObject::disconnect(synchroEngine, nullptr, mainWindow->widget(), nullptr);
    QObject::disconnect(synchroEngine, nullptr, mainWindow->popup(), nullptr);
    // Clears the flag so that a timer already queued does nothing once the window is detached.
    m_bProgressPending = false;
}

void CentralEngine::showStartWindows()
{
    mainWindow->widget()->showNormal();
    qDebug() << "Main window is shown";
    serverChecker->checkForUpdate();
}

QString CentralEngine::errorText(int iCode)
{
    return ::errorText(iCode);
}

QString CentralEngine::questionText(int iCode)
{
    return ::questionText(iCode);
}

int CentralEngine::warningBox(const QString& sText, QMessageBox::StandardButtons buttons)
{
    return uiMessageBox::warning(mainWindow->widget(), QCoreApplication::applicationName(), sText, buttons);
}

void CentralEngine::showWindowMsg(QString sWarning, QFlags<QMessageBox::StandardButton> buttons)
{
    // Any answer but Yes, whether No, Cancel or closing the box, sends false to the engine.
    emit continueProcess(warningBox(sWarning, buttons) == QMessageBox::Yes);
}

void CentralEngine::showSettingsDialog()
{
    uiSettingsDialog dialog(settings, mainWindow->widget());
    // The cache manager re-reads its settings only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        mediaCacheManager->applySettings();
}

void CentralEngine::showReportDialog()
{
    auto* pDialog = new uiReportDialog(serverConnect, AppSettings::logFolder(), mainWindow->widget());
    pDialog->exec();
    pDialog->deleteLater();
}

bool CentralEngine::close()
{
    // Closing during a job only requests a stop; the user has to close again once the job has
    // ended.
    if (jobRunning()) {
        // The engine's popup tells the user the job stops after its current step.
        stop();
        return false;
    }
    if (!confirmResultLoss())
        return false;

    WaitCursor cursor;
    // Lets the wait cursor show before the slow reset.
    QCoreApplication::processEvents();
    // Detached before the reset, so nothing the engine emits during it reaches the closing window.
    disconnectEngineFromWindow();
    synchroEngine->resetEngine();
    settings->cleanUpOnClose();
    settings->record().general.rectMainWindow = mainWindow->widget()->frameGeometry();
    settings->saveGeneral();
    return true;
}

bool CentralEngine::confirmResultLoss()
{
    // No question when nothing was synced or every sequence is done; with one of three sequences
    // synced and the others not, the user is asked.
    if (!synchroEngine->anySequenceSynced() || synchroEngine->allSequencesDone())
        return true;
    return warningBox(questionText(QuestionCode::ResultNotSaved), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

AppSettingsRecord& CentralEngine::settingsRecord()
{
    return settings->record();
}

QStringList CentralEngine::sequenceNames() const
{
    // Export targets follow the imported sequences in the project and are not offered.
    QStringList names;
    for (uint32_t u = 0; u < project->sequenceCount(); ++u) {
        const Sequence* pSequence = project->sequenceAt(u);
        if (pSequence->sourceKey() == pSequence)
            names << pSequence->settings.name;
    }
    return names;
}

SynchroSequence* CentralEngine::currentSequence() const
{
    return synchroEngine->currentSequence();
}

bool CentralEngine::isReadingMedia() const
{
    const SynchroProgress* pProgress = synchroEngine->progress();
    // Media counts as being read both during analysis and while the former is building caches in
    // the background.
    return pProgress->analysing.load() || synchroEngine->former()->isBusy();
}

bool CentralEngine::isSynchronizing() const
{
    return synchroEngine->progress()->synchronizing.load();
}

void CentralEngine::setSpeedQuality(int iLevel, int iOrder)
{
    synchroEngine->setSpeedQuality(iLevel, iOrder);
}

QString CentralEngine::assetsFolder() const
{
    return settings->assetsFolder();
}
