#include "engine_fixture.h"
#include "event_places.h"

#include "common/sync_event.h"
#include "engine/synchro_sequence.h"
#include "media/pool_task.h"
#include "model/project.h"
#include "model/settings/cache_settings.h"
#include "xml/xml_interchange.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

struct SyncResult {
    QMap<QString, ClipPlace> places;
    QByteArray exported; // the XMEML the editor gets
};

// The global pool's thread limit for the scope.
class PoolThreads {
public:
    explicit PoolThreads(int iCount) : m_iBefore(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(iCount);
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_iBefore); }
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;

private:
    int m_iBefore;
};

void copyFiles(const QString& sFrom, const QString& sTo)
{
    for (const QString& sName : QDir(sFrom).entryList(QDir::Files))
        EXPECT_TRUE(QFile::copy(sFrom + sName, sTo + sName)) << sName.toStdString();
}

// Synchronizes the event in a fresh engine with no match cache, its
// fingerprint caches copied from sFingerprints (none when empty; the folder
// of this run's caches goes to *pCaches). The job runs on this thread, so the
// pool runs only the media reads and the comparisons.
SyncResult synchronize(const fixtures::SyncEvent& event, const QString& sFingerprints, QString* pCaches = nullptr)
{
    SyncResult result;
    EngineFixture fx(true);
    if (!sFingerprints.isEmpty())
        copyFiles(sFingerprints + QStringLiteral("dat/"), fx.cacheSettings.folderPath + QStringLiteral("dat/"));
    XmlInterchange interchange(&fx.manager, nullptr);
    interchange.setProject(&fx.project);
    if (interchange.importFile(event.xml) <= 0 || !fx.engine->loadSequence(0)) {
        ADD_FAILURE() << "event not loaded";
        return result;
    }
    fx.engine->run();
    SynchroSequence* pSequence = fx.engine->currentSequence();
    EXPECT_EQ(pSequence->status, SyncStatus::Finished);
    result.places = placesOf(pSequence);

    fx.settings.exportOptions.sequenceName = pSequence->settings.name;
    pSequence->exportToSequence(fx.settings.exportOptions);
    const QString sPath = fx.folder + QStringLiteral("/export.xml");
    EXPECT_GE(interchange.exportSequence(static_cast<unsigned>(fx.project.indexOfSequence(pSequence->exportSequence)),
                                         XmlFormat::Fcp7, sPath),
              0);
    QFile exported(sPath);
    EXPECT_TRUE(exported.open(QIODevice::ReadOnly));
    result.exported = exported.readAll();
    if (pCaches)
        *pCaches = fx.cacheSettings.folderPath;
    return result;
}

void expectSameResult(const SyncResult& result, const SyncResult& reference)
{
    EXPECT_EQ(result.places, reference.places);
    EXPECT_FALSE(result.exported.isEmpty());
    EXPECT_TRUE(result.exported == reference.exported) << "the exports differ";
}

} // namespace

// An event whose speech repeats a passage 75 s later, so that a clip holding
// only the repeat matches two places equally well: synchronized from nothing,
// once more with the pool's tasks held up at random (their ends come in
// another order), and on its formed fingerprints with 1, 2, 4 and 8 pool
// threads, with and without such hold-ups. Every run places every clip
// alike and writes the same bytes.
TEST(SyncDeterminism, OneEventGivesOneResultWhateverTheThreadsDo)
{
    const fixtures::SyncEvent event = fixtures::syncEvent(QStringLiteral("repeat"));
    ASSERT_EQ(event.files.size(), 6);
    QString sFingerprints;
    SyncResult reference;
    {
        PoolThreads pool(8);
        reference = synchronize(event, QString(), &sFingerprints);
    }
    ASSERT_EQ(reference.places.size(), event.files.size());
    {
        SCOPED_TRACE("from nothing, tasks held up");
        PoolThreads pool(8);
        setPoolTaskDelays(20240504u, 20000);
        const SyncResult delayed = synchronize(event, QString());
        setPoolTaskDelays(0, 0);
        expectSameResult(delayed, reference);
    }
    for (int iThreads : {1, 2, 4, 8}) {
        SCOPED_TRACE(iThreads);
        PoolThreads pool(iThreads);
        expectSameResult(synchronize(event, sFingerprints), reference);
    }
    {
        SCOPED_TRACE("formed fingerprints, tasks held up");
        PoolThreads pool(8);
        setPoolTaskDelays(7u, 50000);
        const SyncResult delayed = synchronize(event, sFingerprints);
        setPoolTaskDelays(0, 0);
        expectSameResult(delayed, reference);
    }
}
