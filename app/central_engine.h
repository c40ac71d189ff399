#pragma once

#include "ui/main_window_host.h"

#include <QFuture>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppSettings;
class DialogImportPrompts;
class MainWindowPort;
class MediaCacheManager;
class PacketsBufferReader;
class Project;
class ServerChecker;
class ServerConnect;
class SynchroEngine;
class XmlInterchange;
struct GeneralSettings;
struct RunLog;

// The program's controller: it makes and owns, for the life of the program,
// the settings, the audio reader, the project, the report sender and update
// checker, the main window, the media-file manager, the XML interchange and
// the synchronization engine; it answers the engine's questions, carries out
// the main window's commands and decides whether the program may close.
// GUI thread only. One synchronization job at a time: while it runs, the
// commands that would change the model do nothing.
class CentralEngine : public QObject, public MainWindowHost {
    Q_OBJECT
public:
    // Makes the main window over the general settings, calling back into the
    // controller; the controller owns what it returns.
    using WindowFactory = std::function<MainWindowPort*(GeneralSettings*, MainWindowHost*)>;
    // The window shows the engine's progress at most this often.
    static constexpr int kProgressRefreshMs = 40;

    explicit CentralEngine(const WindowFactory& makeWindow);
    // Stops a running job and waits for it and for the pool before the
    // owned objects go.
    ~CentralEngine() override;

    // Shows the main window and asks the maker's server for a newer version.
    void showStartWindows();

    static QString errorText(int iCode);
    static QString questionText(int iCode);

    // Creates the imported XML's folder in the run's log folder, with a copy
    // of the XML; returns the folder's name (empty when the run has no folder).
    static QString createXmlLogFolder(RunLog& log, const QString& sXmlPath);

    // The commands (MainWindowHost).
    void openXml() override;
    void loadXml(const QString& sPath);
    void selectSequence(unsigned uIndex) override;
    void fixPaths() override;
    bool synchronize() override;
    void reset() override;
    void stop() override;
    void exportXml() override;
    void showSettingsDialog() override;
    void showReportDialog() override;
    bool close() override;

    // What the window shows (MainWindowHost).
    AppSettingsRecord& settingsRecord() override;
    QStringList sequenceNames() const override;
    SynchroSequence* currentSequence() const override;
    bool isReadingMedia() const override;
    bool isSynchronizing() const override;
    void setSpeedQuality(int iLevel, int iOrder) override;
    QString assetsFolder() const override;

    // True while the synchronization job started by synchronize() has not ended.
    bool jobRunning() const { return !m_job.isFinished(); }
    // The job started last (finished when none was started).
    QFuture<void> job() const { return m_job; }

    MainWindowPort* window() const { return mainWindow; }
    AppSettings* appSettings() const { return settings; }
    SynchroEngine* engine() const { return synchroEngine; }
    XmlInterchange* interchange() const { return xmlInterchange; }
    Project* currentProject() const { return project; }
    MediaCacheManager* mediaManager() const { return mediaCacheManager; }

signals:
    // The answer to a question of the engine.
    void continueProcess(bool bContinue);

public slots:
    // The engine's question or warning as a message box; continueProcess(true) only for Yes.
    void showWindowMsg(QString sWarning, QFlags<QMessageBox::StandardButton> buttons);

private:
    void connectEngine();
    void scheduleProgressUpdate();
    void flushProgressUpdate();
    void disconnectEngineFromWindow();
    // A warning box over the main window with the application's name as title.
    int warningBox(const QString& sText, QMessageBox::StandardButtons buttons);
    // Question 5 when a synchronized result would be lost; true to go on.
    bool confirmResultLoss();
    // The path fixer over the current sequence's missing media, with the
    // background forming stopped meanwhile and started again after; true when
    // every path is valid afterwards. Refreshes the timeline's length.
    bool fixCurrentSequencePaths();
    // Before a run: missing media offered to the path fixer; true to go on.
    bool confirmMediaPaths();
    // Before a run on a result already run: rebuilt (asking first when
    // finished); true to go on.
    bool prepareRerun();
    void copyExportToSyncLog(const QString& sPath) const;

    MainWindowPort* mainWindow = nullptr;
    AppSettings* settings = nullptr;
    MediaCacheManager* mediaCacheManager = nullptr;
    PacketsBufferReader* audioReader = nullptr;
    XmlInterchange* xmlInterchange = nullptr;
    Project* project = nullptr;
    SynchroEngine* synchroEngine = nullptr;
    ServerConnect* serverConnect = nullptr;
    ServerChecker* serverChecker = nullptr;
    std::unique_ptr<DialogImportPrompts> importPrompts;
    QFuture<void> m_job;
    bool m_bProgressPending = false;
};
