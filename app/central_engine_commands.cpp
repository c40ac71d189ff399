// The commands of the main window: open, select, fix paths, synchronize,
// reset, stop and export.
#include "app/central_engine.h"

#include "engine/media_paths.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "model/constants.h"
#include "model/logging.h"
#include "model/named_timestamp.h"
#include "model/project.h"
#include "model/settings/app_settings.h"
#include "model/sync_log_name.h"
#include "ui/cursor_guards.h"
#include "ui/main_window_port.h"
#include "ui/message_box.h"
#include "xml/xml_interchange.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The fix-paths control stays visible while a path is left invalid.
int fixPathsVisibility(int iFixerResult, int iInvalid)
{
    return iFixerResult != 0 && iInvalid == 0 ? 0 : 1;
}

} // namespace

QString CentralEngine::createXmlLogFolder(RunLog& log, const QString& sXmlPath)
{
    // Without a run folder the XML's folder would land in the working directory.
    if (log.runFolder.isEmpty())
        return QString();
    const QString sFileName = QFileInfo(sXmlPath).fileName();
    const QString sName = NamedTimestamp(syncLogName(sFileName), QDateTime::currentDateTime()).text;
    log.xmlLogFolder = log.runFolder + sName + QLatin1Char('/');
    QDir().mkpath(log.xmlLogFolder);
    QFile::copy(sXmlPath, log.xmlLogFolder + sFileName);
    return sName;
}

void CentralEngine::openXml()
{
    if (jobRunning() || !confirmResultLoss())
        return;
    QString sPath;
    if (!mainWindow->pickImportXmlFile(sPath))
        return;
    QCoreApplication::processEvents();
    synchroEngine->resetEngine();
    mainWindow->resetView();
    loadXml(sPath);
}

void CentralEngine::loadXml(const QString& sPath)
{
    if (jobRunning())
        return;
    QCoreApplication::processEvents();
    WaitCursor cursor;

    RunLog& log = RunLog::instance();
    // A job of the previous XML must not receive this XML's exports.
    log.syncLogFolder.clear();
    if (log.runLogFile.isOpen())
        qDebug() << "Created XML log-folder:" << createXmlLogFolder(log, sPath);

    const int iCode = xmlInterchange->importFile(sPath);
    if (iCode < 0) {
        cursor.release();
        warningBox(errorText(iCode), QMessageBox::Ok);
        return;
    }
    settings->record().lastImport = sPath;
    mainWindow->fillSequenceList();
    if (!synchroEngine->loadSequence(0))
        return;
    mainWindow->updateSequenceInfo();
    cursor.release();

    int iInvalid = 0;
    const int iFixed = xmlInterchange->fixMissingMediaPaths(QFileInfo(sPath).absolutePath(), iInvalid, XmlInterchange::kAllSequences);
    synchroEngine->updateSequenceProgress();
    mainWindow->updateFixPathsVisibility(fixPathsVisibility(iFixed, iInvalid));
    synchroEngine->startBackgroundCacheForming();
}

void CentralEngine::selectSequence(unsigned uIndex)
{
    if (jobRunning())
        return;
    if (synchroEngine->loadSequence(uIndex))
        mainWindow->updateSequenceInfo();
}

bool CentralEngine::fixCurrentSequencePaths()
{
    int iInvalid = 0;
    int iFixed = 0;
    {
        // The path fixer rewrites the media files whose paths the background
        // forming reads: it rests while the fixer runs and goes on with the new paths.
        SynchroEngine::FormingPause pause(*synchroEngine);
        iFixed = xmlInterchange->fixMissingMediaPaths(QFileInfo(settings->record().lastImport).absolutePath(),
                                                      iInvalid, static_cast<unsigned>(synchroEngine->currentIndex()));
        synchroEngine->updateSequenceProgress();
    }
    return fixPathsVisibility(iFixed, iInvalid) == 0;
}

void CentralEngine::fixPaths()
{
    if (jobRunning() || !currentSequence())
        return;
    const bool bAllValid = fixCurrentSequencePaths();
    mainWindow->updateFixPathsVisibility(bAllValid ? 0 : 1);
}

bool CentralEngine::confirmMediaPaths()
{
    if (checkMediaPaths(*currentSequence()))
        return true;
    // Built here rather than through warning(): it carries a third button.
    uiMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                     questionText(QuestionCode::RemoveClipsWithInvalidPaths), QMessageBox::Yes | QMessageBox::Cancel,
                     mainWindow->widget());
    QPushButton* pFixButton = box.addButton(tr("Fix paths"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == pFixButton)
        return fixCurrentSequencePaths();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

bool CentralEngine::prepareRerun()
{
    switch (currentSequence()->status) {
    case SyncStatus::Finished:
        if (warningBox(questionText(QuestionCode::ResynchronizeSequence), QMessageBox::Yes | QMessageBox::Cancel) !=
            QMessageBox::Yes)
            return false;
        break;
    case SyncStatus::Stopped:
        break;
    default:
        return true;
    }
    synchroEngine->reloadCurrentSequence();
    mainWindow->updateState(true);
    return true;
}

bool CentralEngine::synchronize()
{
    if (jobRunning() || !currentSequence())
        return false;
    if (!confirmMediaPaths() || !prepareRerun())
        return false;
    mainWindow->setSyncInProgress(true);
    m_job = synchroEngine->startJob();
    if (m_job.isCanceled()) {
        mainWindow->setSyncInProgress(false);
        return false;
    }
    return true;
}

void CentralEngine::reset()
{
    if (jobRunning() || !currentSequence())
        return;
    synchroEngine->reloadCurrentSequence();
    mainWindow->updateState(true);
}

void CentralEngine::stop()
{
    if (jobRunning())
        synchroEngine->requestStop();
}

void CentralEngine::exportXml()
{
    SynchroSequence* pSequence = currentSequence();
    if (jobRunning() || !pSequence)
        return;
    const int iFormat = xmlInterchange->lastFormat();
    QString sPath;
    if (!mainWindow->pickExportXmlFile(sPath, iFormat))
        return;
    int iCode = 0;
    {
        // The background forming rewrites the media information that the export
        // reads: it rests while the export runs and goes on after it.
        SynchroEngine::FormingPause pause(*synchroEngine);
        pSequence->exportToSequence(settings->record().sync.exportOptions);
        const int32_t iIndex = project->indexOfSequence(pSequence->exportSequence);
        iCode = xmlInterchange->exportSequence(static_cast<unsigned>(iIndex), iFormat, sPath);
    }
    if (iCode < 0) {
        warningBox(errorText(iCode), QMessageBox::Ok);
        return;
    }
    copyExportToSyncLog(sPath);
}

void CentralEngine::copyExportToSyncLog(const QString& sPath) const
{
    const RunLog& log = RunLog::instance();
    // No job of this XML yet: the copy would land in the working directory.
    if (!log.runLogFile.isOpen() || log.syncLogFolder.isEmpty())
        return;
    const QString sCopy = log.syncLogFolder + QFileInfo(sPath).fileName();
    if (!QFileInfo::exists(sCopy))
        QFile::copy(sPath, sCopy);
}
