#include "controller_fixture.h"

#include "app/open_run_log.h"
#include "common/sync_event.h"
#include "common/test_environment.h"
#include "engine/synchro_engine.h"
#include "engine/synchro_sequence.h"
#include "media/media_cache_manager.h"
#include "model/logging.h"
#include "model/settings/app_settings.h"
#include "model/settings/settings_group.h"
#include "model/settings/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

namespace {

// The run log of a start, opened in a folder of the test's own; the process's
// log state is put back at the end.
class TestRunLog {
public:
    TestRunLog()
    {
        m_previousFolder = logFolder;
        logFolder = testenv::makeTempDir(QStringLiteral("log")) + QLatin1Char('/');
        EXPECT_TRUE(openRunLog(RunLog::instance()));
    }
    ~TestRunLog()
    {
        RunLog& log = RunLog::instance();
        log.closeRunLogFile();
        log.runFolder.clear();
        log.xmlLogFolder.clear();
        log.syncLogFolder.clear();
        logFolder = m_previousFolder;
    }

private:
    QString m_previousFolder;
};

QByteArray readBytes(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A recorded event from opening to export, as the window drives it: the logs
// land in their folders, every medium gets its waveform peaks while the job
// reads it, and the window's place is kept at close.
TEST_F(ControllerTest, RecordedEventFromOpenToExport)
{
    TestRunLog runLog;
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("small"));
    ASSERT_FALSE(event.xml.isEmpty());

    // Caches of their own, so every ".peak" below was built by this run.
    const QString sCache = testenv::makeTempDir(QStringLiteral("cache")) + QLatin1Char('/');
    AppSettingsRecord& record = controller->settingsRecord();
    record.caches.folderPath = sCache;
    record.sync.synchroParams.cacheFolder = sCache;
    controller->appSettings()->createCacheFolders();
    controller->mediaManager()->applySettings();

    window->importPath = event.xml;
    controller->openXml();
    const RunLog& log = RunLog::instance();
    ASSERT_FALSE(log.xmlLogFolder.isEmpty());
    EXPECT_TRUE(log.xmlLogFolder.startsWith(log.runFolder));
    EXPECT_EQ(readBytes(log.xmlLogFolder + QFileInfo(event.xml).fileName()), readBytes(event.xml));
    EXPECT_EQ(record.lastImport, event.xml);
    EXPECT_TRUE(window->calls.contains(QStringLiteral("updateFixPathsVisibility 0")));

    ASSERT_TRUE(controller->synchronize());
    waitForJob();
    SynchroSequence* pSequence = controller->currentSequence();
    ASSERT_NE(pSequence, nullptr);
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);
    EXPECT_GT(pSequence->syncedClips, 0u);
    ASSERT_FALSE(log.syncLogFolder.isEmpty());
    EXPECT_TRUE(log.syncLogFolder.startsWith(log.xmlLogFolder));
    EXPECT_EQ(QDir(log.syncLogFolder).entryList({QStringLiteral("*.log")}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(sCache + QStringLiteral("peak")).entryList({QStringLiteral("*.peak")}, QDir::Files).size(),
              event.files.size());

    // Exported twice under one name: the log folder keeps the first copy.
    window->exportPath = testenv::makeTempDir(QStringLiteral("export")) + QStringLiteral("/synced.xml");
    controller->exportXml();
    EXPECT_EQ(window->exportFormats, 1);
    const QByteArray written = readBytes(window->exportPath);
    EXPECT_TRUE(written.contains("<xmeml"));
    const QString sCopy = log.syncLogFolder + QStringLiteral("synced.xml");
    EXPECT_EQ(readBytes(sCopy), written);
    {
        QFile copy(sCopy);
        ASSERT_TRUE(copy.open(QIODevice::Append));
        copy.write("<!-- kept -->");
    }
    controller->exportXml();
    EXPECT_TRUE(readBytes(sCopy).endsWith("<!-- kept -->"));

    // Exported: closing asks nothing and keeps the window's place.
    window->widget()->setGeometry(30, 40, 800, 500);
    NoModalExpected noModal;
    EXPECT_TRUE(controller->close());
    EXPECT_EQ(QSettings().value(storedKey(settingsKeys::general, settingsKeys::rectMainWindow)).toRect(),
              window->widget()->frameGeometry());
}

// The background forming rewrites the media information that the XML writers
// read: a Save As while it runs writes what a Save As after it writes, and
// the forming goes on after the export.
TEST_F(ControllerTest, ExportWhileTheBackgroundFormingRunsWritesWhatItWritesAfterIt)
{
    loadSmallEvent();
    SynchroEngine* pEngine = controller->engine();
    SynchroSequence* pSequence = controller->currentSequence();
    pSequence->clearSynchroCaches();
    controller->settingsRecord().sync.backgroundForming = true;
    const QString sFolder = testenv::makeTempDir(QStringLiteral("export"));

    pEngine->startBackgroundCacheForming();
    ASSERT_TRUE(pEngine->backgroundTaskRunning());
    // Time for the forming to take in its first medium; no event is processed
    // meanwhile, so nothing orders what it wrote before the export reads it.
    QThread::msleep(300);
    window->exportPath = sFolder + QStringLiteral("/during.xml");
    controller->exportXml();
    EXPECT_TRUE(pEngine->backgroundTaskRunning());
    ASSERT_TRUE(QTest::qWaitFor([pEngine] { return !pEngine->backgroundTaskRunning(); }, 120000));

    window->exportPath = sFolder + QStringLiteral("/after.xml");
    controller->exportXml();
    EXPECT_FALSE(pEngine->backgroundTaskRunning());
    const QByteArray during = readBytes(sFolder + QStringLiteral("/during.xml"));
    EXPECT_TRUE(during.contains("<xmeml"));
    EXPECT_EQ(during, readBytes(sFolder + QStringLiteral("/after.xml")));
}
