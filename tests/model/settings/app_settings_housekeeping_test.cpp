/*
 * Tests the AppSettings housekeeping of cache folders: removing old cache files by age, clearing
 * caches, moving them to a new root, and creating the folders for switched-on caches. It also
 * checks that closing removes old log folders. Cache files live in dat, peak and ml subfolders of
 * a root that is kept twice in the record, once for caches and once for sync. The fixture
 * therefore always sets both, and wipes stored QSettings before and after each test so values do
 * not carry over between tests.
 */
#include "common/test_environment.h"
#include "model/settings/app_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/time.h>

namespace {

void setModified(const QString& sPath, const QDateTime& time)
{
    // utimes takes the access time and then the modification time. Both are set, to whole seconds.
    const timeval times[2] = {{static_cast<time_t>(time.toSecsSinceEpoch()), 0},
                              {static_cast<time_t>(time.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(utimes(QFile::encodeName(sPath).constData(), times), 0) << qPrintable(sPath);
}

// A file (parents created) with the text as its content, last modified iDaysAgo days ago.
void makeFile(const QString& sPath, int iDaysAgo = 0, const QByteArray& text = "cache")
{
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile file(sPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(sPath);
    file.write(text);
    file.close();
    // For 0 or fewer days the file keeps its current modification time.
    if (iDaysAgo > 0)
        setModified(sPath, QDateTime::currentDateTime().addDays(-iDaysAgo));
}

QByteArray contentOf(const QString& sPath)
{
    QFile file(sPath);
    // A missing or unreadable file reads as empty, so a content check also fails when the file is
    // gone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HousekeepingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        // Each test gets its own temporary assets folder and cache root. The root ends in "/"
        // because the expected paths are built by plain appending.
        settings.reset(new AppSettings(testenv::makeTempDir(QStringLiteral("assets"))));
        root = testenv::makeTempDir(QStringLiteral("caches")) + QLatin1Char('/');
        useCacheFolder(root);
    }
    void TearDown() override { QSettings().clear(); }

    void useCacheFolder(const QString& sFolder)
    {
        // Both cache paths are kept in step, as the tests below expect moveCaches to update both.
        settings->record().caches.folderPath = sFolder;
        settings->record().sync.synchroParams.cacheFolder = sFolder;
    }

    std::unique_ptr<AppSettings> settings;
    QString root;
};

TEST_F(HousekeepingTest, OldCacheFilesGoByAgeAndOnlyCacheFilesAreTouched)
{
    const struct {
        uint16_t daysToKeep;
        const char* file;
        int daysAgo;
        bool kept;
    } cases[] = {
        {30, "dat/forty.dat", 40, false},    {30, "dat/two.dat", 2, true},       {30, "peak/a31.peak", 31, false},
        {30, "peak/b40.peak", 40, false},    {30, "ml/thirty.ml", 30, true},     {30, "ml/old.ML", 90, false},
        {30, "ml/notes.xml", 90, true},      {30, "ml/a.html", 90, true},        {30, "dat/xdat", 90, true},
        {30, "peak/old.peak.txt", 90, true}, {0, "dat/yesterday.dat", 1, false}, {0, "dat/today.dat", 0, true},
    };
    for (uint16_t daysToKeep : {uint16_t(30), uint16_t(0)}) {
        // Each pass gets a fresh root, so files from the 30-day pass cannot be judged by the 0-day
        // rule.
        const QString sRoot = testenv::makeTempDir(QStringLiteral("aged")) + QLatin1Char('/');
        useCacheFolder(sRoot);
        settings->record().caches.daysToKeep = daysToKeep;
        for (const auto& c : cases) {
            if (c.daysToKeep == daysToKeep)
                makeFile(sRoot + QLatin1String(c.file), c.daysAgo);
        }
        settings->removeOldCacheFiles();
        for (const auto& c : cases) {
            if (c.daysToKeep != daysToKeep)
                continue;
            EXPECT_EQ(QFile::exists(sRoot + QLatin1String(c.file)), c.kept) << c.file << " keep " << daysToKeep;
        }
    }
}

TEST_F(HousekeepingTest, CleanUpOnCloseRemovesOldLogFoldersAndHonoursAutoClear)
{
    const QString sLogs = AppSettings::logFolder();
    QDir(sLogs).removeRecursively();
    makeFile(sLogs + QStringLiteral("run-8/run.log"));
    makeFile(sLogs + QStringLiteral("run-7/run.log"));
    makeFile(sLogs + QStringLiteral("run-now/run.log"));
    makeFile(sLogs + QStringLiteral("stray-file.txt"), 30);
    makeFile(testenv::runRoot() + QStringLiteral("/linked-target/keep.txt"));
    // The folder times are set after their files are written, because writing a file updates its
    // folder's modification time. Run-8 is then older than a week and goes, while run-7 stays.
    setModified(sLogs + QStringLiteral("run-8"), QDateTime::currentDateTime().addDays(-8));
    setModified(sLogs + QStringLiteral("run-7"), QDateTime::currentDateTime().addDays(-7));
    // A symlink inside the log folder points outside it. The target's file must survive clean-up.
    ASSERT_TRUE(QFile::link(testenv::runRoot() + QStringLiteral("/linked-target"), sLogs + QStringLiteral("link")));
    makeFile(root + QStringLiteral("dat/old.dat"), 100);

    // Old cache files are removed on close only when autoClear is on. The same 100-day file
    // survives the first call and goes in the second.
    settings->record().caches.autoClear = false;
    settings->cleanUpOnClose();
    EXPECT_FALSE(QFileInfo::exists(sLogs + QStringLiteral("run-8")));
    EXPECT_TRUE(QFileInfo::exists(sLogs + QStringLiteral("run-7/run.log")));
    EXPECT_TRUE(QFileInfo::exists(sLogs + QStringLiteral("run-now/run.log")));
    EXPECT_TRUE(QFileInfo::exists(sLogs + QStringLiteral("stray-file.txt")));
    EXPECT_TRUE(QFileInfo::exists(testenv::runRoot() + QStringLiteral("/linked-target/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("dat/old.dat")));

    settings->record().caches.autoClear = true;
    settings->cleanUpOnClose();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("dat/old.dat")));
}

TEST_F(HousekeepingTest, ClearCachesRemovesOnlyCacheFiles)
{
    const QStringList caches = {QStringLiteral("dat/a.dat"), QStringLiteral("peak/b.PEAK"), QStringLiteral("ml/c.ml")};
    // Each of these is kept for a different reason: a wrong extension, a folder named like a cache
    // file with a file nested one level down, or a cache extension at the root outside the three
    // subfolders.
    const QStringList others = {QStringLiteral("dat/notes.txt"), QStringLiteral("ml/notes.xml"),
                                QStringLiteral("ml/a.html"), QStringLiteral("peak/x.peak/inner.peak"),
                                QStringLiteral("own.dat")};
    for (const QString& sFile : caches + others)
        makeFile(root + sFile);
    settings->clearCaches();
    for (const QString& sFile : caches)
        EXPECT_FALSE(QFileInfo::exists(root + sFile)) << qPrintable(sFile);
    for (const QString& sFile : others)
        EXPECT_TRUE(QFileInfo::exists(root + sFile)) << qPrintable(sFile);
    // Clearing empties the subfolders but does not remove them.
    for (const char* sSub : {"dat", "peak", "ml"})
        EXPECT_TRUE(QDir(root + QLatin1String(sSub)).exists());
}

TEST_F(HousekeepingTest, MoveCachesMovesCacheFilesAndKeepsExistingTargets)
{
    makeFile(root + QStringLiteral("dat/a.dat"), 0, "source a");
    makeFile(root + QStringLiteral("dat/b.dat"), 0, "source b");
    makeFile(root + QStringLiteral("peak/p.peak"), 0, "peak");
    makeFile(root + QStringLiteral("ml/m.ml"), 0, "match");
    makeFile(root + QStringLiteral("ml/notes.xml"), 0, "user notes");
    const QString sTarget = testenv::makeTempDir(QStringLiteral("new-caches"));
    // An existing file at the target is kept rather than overwritten. The root's dat folder is
    // gone afterwards, so its source a.dat was removed as well.
    makeFile(sTarget + QStringLiteral("/dat/a.dat"), 0, "target a");

    ASSERT_TRUE(settings->moveCaches(sTarget)); // no trailing "/": one is added
    const QString sNewRoot = sTarget + QLatin1Char('/');
    EXPECT_EQ(contentOf(sNewRoot + QStringLiteral("dat/a.dat")), QByteArray("target a"));
    EXPECT_EQ(contentOf(sNewRoot + QStringLiteral("dat/b.dat")), QByteArray("source b"));
    EXPECT_EQ(contentOf(sNewRoot + QStringLiteral("peak/p.peak")), QByteArray("peak"));
    EXPECT_EQ(contentOf(sNewRoot + QStringLiteral("ml/m.ml")), QByteArray("match"));
    // Non-cache files are not moved. Since notes.xml stays in ml, that folder and the old root
    // remain, while the emptied dat and peak folders go.
    EXPECT_FALSE(QFileInfo::exists(sNewRoot + QStringLiteral("ml/notes.xml")));
    // The user's file stays, so its folder and the old root stay; the emptied folders go.
    EXPECT_EQ(contentOf(root + QStringLiteral("ml/notes.xml")), QByteArray("user notes"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("dat")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("peak")));
    EXPECT_EQ(settings->record().caches.folderPath, sNewRoot);
    EXPECT_EQ(settings->record().sync.synchroParams.cacheFolder, sNewRoot);
}

TEST_F(HousekeepingTest, MoveCachesRemovesAnOldFolderThatHeldOnlyTheCaches)
{
    for (const char* sFile : {"dat/a.dat", "peak/a.peak", "ml/a.ml"})
        makeFile(root + QLatin1String(sFile));
    const QString sTarget = testenv::makeTempDir(QStringLiteral("new-caches")) + QLatin1Char('/');
    ASSERT_TRUE(settings->moveCaches(sTarget));
    // The old root held only cache files, so it is removed along with its subfolders.
    EXPECT_FALSE(QFileInfo::exists(root));
    for (const char* sFile : {"dat/a.dat", "peak/a.peak", "ml/a.ml"})
        EXPECT_TRUE(QFileInfo::exists(sTarget + QLatin1String(sFile))) << sFile;
}

TEST_F(HousekeepingTest, MoveCachesToTheSameFolderOnlyUpdatesTheSettings)
{
    makeFile(root + QStringLiteral("dat/a.dat"), 0, "keep me");
    // "dat/../" leads back to the same root, so nothing is moved. The setting still stores the
    // given text exactly as written.
    const QString sSameFolder = root + QStringLiteral("dat/../");
    ASSERT_TRUE(settings->moveCaches(sSameFolder));
    EXPECT_EQ(contentOf(root + QStringLiteral("dat/a.dat")), QByteArray("keep me"));
    EXPECT_EQ(settings->record().caches.folderPath, sSameFolder);
}

TEST_F(HousekeepingTest, MoveCachesKeepsWhatCannotBeMoved)
{
    makeFile(root + QStringLiteral("dat/a.dat"), 0, "a");
    makeFile(root + QStringLiteral("dat/b.dat"), 0, "b");
    makeFile(root + QStringLiteral("peak/p.peak"), 0, "p");
    const QString sBlocker = testenv::makeTempDir(QStringLiteral("blocker")) + QStringLiteral("/file");
    makeFile(sBlocker);

    // A new root that cannot be created: nothing moves, the settings stay.
    EXPECT_FALSE(settings->moveCaches(sBlocker + QStringLiteral("/caches/")));
    EXPECT_EQ(settings->record().caches.folderPath, root);
    EXPECT_EQ(contentOf(root + QStringLiteral("dat/a.dat")), QByteArray("a"));

    // A copy that fails keeps its source; a sub-folder that cannot be made keeps its files.
    const QString sTarget = testenv::makeTempDir(QStringLiteral("new-caches")) + QLatin1Char('/');
    // A folder named dat/a.dat in the target makes that copy fail, and a file named peak blocks
    // the peak subfolder. Both sources stay, b.dat still moves, and the call still returns true
    // with the new root stored.
    QDir().mkpath(sTarget + QStringLiteral("dat/a.dat"));
    makeFile(sTarget + QStringLiteral("peak"));
    ASSERT_TRUE(settings->moveCaches(sTarget));
    EXPECT_EQ(contentOf(root + QStringLiteral("dat/a.dat")), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("dat/b.dat")));
    EXPECT_EQ(contentOf(sTarget + QStringLiteral("dat/b.dat")), QByteArray("b"));
    EXPECT_EQ(contentOf(root + QStringLiteral("peak/p.peak")), QByteArray("p"));
    EXPECT_EQ(settings->record().caches.folderPath, sTarget);
}

TEST_F(HousekeepingTest, CacheFoldersAreCreatedOnlyForSwitchedOnCaches)
{
    AppSettingsRecord& r = settings->record();
    const QString sPeakRoot = testenv::makeTempDir(QStringLiteral("peak-root")) + QStringLiteral("/c/");
    const QString sApplied = testenv::makeTempDir(QStringLiteral("applied-root")) + QStringLiteral("/c/");
    // The peak folder goes under caches.folderPath, while dat and ml go under the sync
    // cacheFolder. Each is made only while its own switch is on. With both off nothing is created,
    // and the call still returns true.
    r.caches.folderPath = sPeakRoot;
    r.sync.synchroParams.cacheFolder = sApplied;
    r.caches.save = false;
    r.sync.synchroParams.useCaches = 0;
    EXPECT_TRUE(settings->createCacheFolders());
    EXPECT_FALSE(QFileInfo::exists(sPeakRoot));
    EXPECT_FALSE(QFileInfo::exists(sApplied));

    r.caches.save = true;
    r.sync.synchroParams.useCaches = 1;
    EXPECT_TRUE(settings->createCacheFolders());
    EXPECT_TRUE(QDir(sPeakRoot + QStringLiteral("peak")).exists());
    EXPECT_TRUE(QDir(sApplied + QStringLiteral("dat")).exists());
    EXPECT_TRUE(QDir(sApplied + QStringLiteral("ml")).exists());

    const QString sBlocker = testenv::makeTempDir(QStringLiteral("blocker")) + QStringLiteral("/file");
    makeFile(sBlocker);
    // A cache folder below a regular file cannot be created, so the call returns false.
    r.sync.synchroParams.cacheFolder = sBlocker + QStringLiteral("/c/");
    EXPECT_FALSE(settings->createCacheFolders());
}

TEST_F(HousekeepingTest, SavingSwitchedOnCachesCreatesTheirFolders)
{
    // As the settings dialog does: caching off at first, then switched on with a new folder and saved.
    AppSettingsRecord& r = settings->record();
    r.caches.save = false;
    r.sync.synchroParams.useCaches = 0;
    const QString sFolder = testenv::makeTempDir(QStringLiteral("switched-on")) + QStringLiteral("/c/");
    EXPECT_TRUE(settings->createCacheFolders());
    r.caches.save = true;
    r.caches.folderPath = sFolder;
    r.sync.synchroParams.useCaches = 1;
    r.sync.synchroParams.cacheFolder = sFolder;
    // save creates the folders for caches switched on since the last call, under the new folder,
    // without a separate createCacheFolders call.
    settings->save();
    for (const char* sSub : {"dat", "peak", "ml"})
        EXPECT_TRUE(QDir(sFolder + QLatin1String(sSub)).exists()) << sSub;
}

} // namespace
