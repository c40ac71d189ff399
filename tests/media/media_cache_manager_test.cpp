/*
 * Covers MediaCacheManager: how its CacheSettings drive the global peak and synchro cache flags
 * and roots, how addFile merges equal absolute paths and keeps the list in path order, and how a
 * file's PeakCache is saved and reloaded only while saving is on. The fixture makes a temporary
 * folder with a cache/peak subfolder and points the settings there. The manager reads the
 * fixture's settings object, so changing m_settings and calling applySettings takes effect.
 */
#include "media/media_cache_manager.h"

#include "common/test_environment.h"
#include "media/peak_cache.h"
#include "model/constants.h"
#include "model/media_file.h"
#include "model/settings/cache_settings.h"
#include "peak_test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class MediaCacheManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testenv::makeTempDir(QStringLiteral("manager"));
        // The trailing slash matters: the roots are compared against this exact string.
        m_settings.folderPath = m_dir + QStringLiteral("/cache/");
        QDir().mkpath(m_settings.folderPath + QStringLiteral("peak"));
    }

    // Writes the name as content so the file exists and is not empty; the path is returned even if
    // writing failed.
    QString makeMedia(const QString& sName) const
    {
        const QString path = m_dir + QLatin1Char('/') + sName;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(sName.toUtf8());
        return path;
    }
    // qobject_cast yields null when the tagged cache is not a PeakCache, so the null check also
    // checks its type.
    static PeakCache* peaksOf(const MediaFile* pFile)
    {
        return qobject_cast<PeakCache*>(pFile->cache(MediaFile::kPeakCacheTag));
    }
    // File names in the manager's current list order.
    static QStringList names(const MediaCacheManager& manager)
    {
        QStringList list;
        for (const MediaFile* file : manager.files())
            list << file->fileInfo().fileName();
        return list;
    }

    QString m_dir;
    CacheSettings m_settings;

private:
    const CacheGlobalsGuard m_guard;
};

} // namespace

TEST_F(MediaCacheManagerTest, SettingsSetRootsAndFlags)
{
    // Set beforehand to show what the roots do when saving is off.
    peakCacheRoot = QStringLiteral("/old/");
    synchroCacheRoot = QStringLiteral("/old/");
    m_settings.save = false;
    MediaCacheManager manager(m_settings);
    EXPECT_FALSE(peakCacheOn.load());
    EXPECT_FALSE(synchroCacheOn.load());
    EXPECT_EQ(peakCacheRoot.path(), "/old/"); // switched off, the roots keep their values

    m_settings.save = true;
    // Re-reads the changed m_settings: saving on turns both flags on and points both roots at the
    // cache folder.
    manager.applySettings();
    EXPECT_TRUE(peakCacheOn.load());
    EXPECT_TRUE(synchroCacheOn.load());
    EXPECT_EQ(peakCacheRoot.path(), m_settings.folderPath);
    EXPECT_EQ(synchroCacheRoot.path(), m_settings.folderPath);
}

TEST_F(MediaCacheManagerTest, SameAbsolutePathGivesOneFileKeptInPathOrder)
{
    MediaCacheManager manager(m_settings);
    MediaFile* b = manager.addFile(makeMedia("b.wav"));
    MediaFile* a = manager.addFile(makeMedia("a.wav"));
    MediaFile* c = manager.addFile(m_dir + "/c.wav"); // missing on disk: added all the same
    EXPECT_EQ(manager.addFile(m_dir + "/b.wav"), b);
    EXPECT_EQ(manager.addFile(m_dir + "/a.wav"), a);
    EXPECT_EQ(manager.addFile(m_dir + "/c.wav"), c);
    // Listed in path order, not in the b, a, c order they were added.
    EXPECT_EQ(names(manager), (QStringList{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(manager.count(), 3);
    EXPECT_EQ(manager.at(2), c);
    // Numbers count from 0 after construction; the dropped duplicates took numbers too.
    EXPECT_EQ(b->number(), 0);
    // Numbers follow the order of adding, not the position in the list.
    EXPECT_EQ(a->number(), 1);
    for (const MediaFile* file : manager.files()) {
        ASSERT_NE(peaksOf(file), nullptr);
        EXPECT_EQ(peaksOf(file)->mediaFile(), file);
    }
}

TEST_F(MediaCacheManagerTest, RelativePathsAreNeverShared)
{
    MediaCacheManager manager(m_settings);
    // The same relative path added twice gives two distinct files.
    MediaFile* first = manager.addFile("media/clip.wav");
    MediaFile* second = manager.addFile("media/clip.wav");
    EXPECT_NE(first, second);
    EXPECT_EQ(manager.count(), 2);
}

TEST_F(MediaCacheManagerTest, AddFileAfterSortFindsTheExistingFile)
{
    MediaCacheManager manager(m_settings);
    for (const char* name : {"A.mov", "AB.mov", "C.mov", "ABCD.mov"})
        manager.addFile(makeMedia(name));
    // Added in path order A, AB, ABCD, C, so index 1 is AB.
    MediaFile* ab = manager.at(1);
    // Length first, then name: the one-letter names A and C come before AB and ABCD.
    manager.sortFiles({MediaSortKey::FileNameLength, MediaSortKey::FileName, MediaSortKey::RecordTime});
    EXPECT_EQ(names(manager), (QStringList{"A.mov", "C.mov", "AB.mov", "ABCD.mov"}));

    // Lookup still finds AB after the sort changed the order.
    EXPECT_EQ(manager.addFile(m_dir + "/AB.mov"), ab);
    EXPECT_EQ(manager.count(), 4);
    // A new file added into the sorted list is also found again afterwards.
    MediaFile* added = manager.addFile(makeMedia("B.mov"));
    EXPECT_EQ(manager.count(), 5);
    EXPECT_EQ(manager.addFile(m_dir + "/B.mov"), added);
    EXPECT_EQ(manager.count(), 5);

    // After clear the list is in path order again and numbers restart.
    manager.clear();
    EXPECT_EQ(manager.count(), 0);
    manager.addFile(m_dir + "/C.mov");
    manager.addFile(m_dir + "/AB.mov");
    EXPECT_EQ(names(manager), (QStringList{"AB.mov", "C.mov"}));
    // C.mov was added first after clear, so it holds number 0 while sitting at index 1.
    EXPECT_EQ(manager.at(1)->number(), 0);
}

TEST_F(MediaCacheManagerTest, PeakFilesAreReadOnlyWhileCachingIsOn)
{
    const QString media = makeMedia("clip.wav");
    QString peakPath;
    {
        // First manager, saving on: the segment is written to disk at once, since the file exists
        // while the manager is still alive.
        MediaCacheManager manager(m_settings);
        PeakCache* peaks = peaksOf(manager.addFile(media));
        PeakSegment segment(0, 3);
        segment.pairs = {{1, 2}, {3, 4}, {5, 6}};
        peaks->addSegment(0, segment);
        peakPath = peaks->filePath();
        ASSERT_TRUE(QFile::exists(peakPath));
    }
    {
        // A new manager on the same media loads the stored segment.
        MediaCacheManager manager(m_settings);
        PeakCache* peaks = peaksOf(manager.addFile(media));
        EXPECT_TRUE(peaks->isSaved());
        EXPECT_EQ(peaks->segments(0).size(), 1u);
    }
    m_settings.save = false;
    {
        MediaCacheManager manager(m_settings);
        PeakCache* peaks = peaksOf(manager.addFile(media));
        // With saving off the stored file is not read, so no segments are present.
        EXPECT_TRUE(peaks->segments(0).empty());
        PeakSegment segment(10, 11);
        peaks->addSegment(0, segment);
    }
    // Caching off: neither the merge nor the destruction wrote the file.
    MediaCacheManager manager(m_settings = CacheSettings{true, m_settings.folderPath, true, 30});
    // Still one segment: the one added while saving was off never reached the file.
    EXPECT_EQ(peaksOf(manager.addFile(media))->segments(0).size(), 1u);
}
