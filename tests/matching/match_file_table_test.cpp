/*
 * Tests the byte form of MatchElement and the behaviour of MatchFileTable. For the table it checks
 * that a pair is stored once with an orientation, that lookups behave by mode, and that reset
 * clears state. For the per-cache ".ml" files it checks round trips, merging into existing files,
 * bytes that do not depend on the hash seed, replacement of other versions, dropping of an
 * unnegatable shift, and rejection of corrupt counts. MatchFilesTest writes four small media files
 * with links and caches, and uses a temporary folder in which each cache's file is named by
 * cacheKeyName.
 */
#include "matching/match_file_table.h"

#include "common/test_environment.h"
#include "matching/synchro_cache.h"
#include "model/media_file.h"
#include "model/media_link.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// All other fields get fixed nonzero values, so byte comparisons cover every stored field.
MatchElement element(qint32 iShift, float fGrade, quint16 uCount = 5)
{
    MatchElement result;
    result.shift = iShift;
    result.grade = fGrade;
    result.matchRate = 0.8f;
    result.count = uCount;
    result.area = 0.5f;
    result.maxRate = 0.9f;
    result.clarity = 0.7f;
    result.advVotes = 0.25f;
    result.advRate = 0.125f;
    return result;
}

// Elements are compared through their stored bytes, so the padding written as zero and bitwise
// float values decide equality.
bool sameElements(const QVector<MatchElement>& x, const QVector<MatchElement>& y)
{
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i) {
        char bx[MatchElement::kStoredSize], by[MatchElement::kStoredSize];
        x[i].toBytes(bx);
        y[i].toBytes(by);
        if (std::memcmp(bx, by, sizeof bx) != 0)
            return false;
    }
    return true;
}

TEST(MatchElementTest, StoredLittleEndianWithZeroPadding)
{
    MatchElement source = element(-2, 0.5f, 0x0102);
    source.padding = 0xBEEF;
    char bytes[MatchElement::kStoredSize];
    source.toBytes(bytes);
    // -2 as a little-endian int32 is FE FF FF FF, and 0.5f (0x3F000000) is stored as 00 00 00 3F.
    const unsigned char expectedStart[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, expectedStart, sizeof expectedStart), 0);
    // The count 0x0102 is stored low byte first; bytes 14 and 15 are zero even though padding was
    // set to 0xBEEF.
    EXPECT_EQ(bytes[12], 0x02);
    EXPECT_EQ(bytes[13], 0x01);
    EXPECT_EQ(bytes[14], 0);
    EXPECT_EQ(bytes[15], 0);
    const MatchElement back = MatchElement::fromBytes(bytes);
    EXPECT_TRUE(sameElements({back}, {source}));
}

class MatchTableTest : public ::testing::Test {
protected:
    // Three distinct key values made from integers, for table tests that need no real cache.
    MatchFileTable::Key keyA = reinterpret_cast<MatchFileTable::Key>(0x10);
    MatchFileTable::Key keyB = reinterpret_cast<MatchFileTable::Key>(0x20);
    MatchFileTable::Key keyC = reinterpret_cast<MatchFileTable::Key>(0x30);
    MatchFileTable table;
};

// Written as (A, B) with +300, a result measured from B to A must land negated in the same record.
TEST_F(MatchTableTest, PairIsStoredOnceWithItsOrientation)
{
    // The first write creates the record under keyA with no matches.
    table.setRecord(keyA, keyB, nullptr, 4, MatchRecord::kTopMatch, RecordUse::Used);
    const QVector<MatchElement> fromB{element(-300, 0.7f)};
    table.setRecord(keyB, keyA, &fromB, 4, MatchRecord::kTopMatch, RecordUse::Used);
    // Still one record, filed under the key written first.
    EXPECT_EQ(table.records().size(), 1);
    ASSERT_TRUE(table.records().contains(keyA));

    MatchRecord* pForward = table.record(keyA, keyB);
    ASSERT_NE(pForward, nullptr);
    EXPECT_EQ(pForward->orientation, 1);
    EXPECT_EQ(pForward->best().shift * pForward->orientation, 300);
    // The same record is returned, but its orientation is now -1, and this also shows through
    // pForward. Multiply by the orientation right after each lookup.
    MatchRecord* pBackward = table.record(keyB, keyA);
    ASSERT_EQ(pBackward, pForward);
    EXPECT_EQ(pBackward->orientation, -1);
    EXPECT_EQ(pBackward->best().shift * pBackward->orientation, -300);
}

TEST_F(MatchTableTest, LookupModes)
{
    const QVector<MatchElement> matches{element(100, 0.6f), element(200, 0.55f)};
    // The record is stored unused, so an OnlyUsed lookup finds nothing until used is set.
    table.setRecord(keyA, keyB, &matches, 4, 1, RecordUse::Unused);
    EXPECT_EQ(table.record(keyB, keyA, MatchLookup::OnlyUsed), nullptr);
    table.record(keyA, keyB)->used = 1;
    EXPECT_NE(table.record(keyB, keyA, MatchLookup::OnlyUsed), nullptr);

    // A plain lookup of a missing pair returns null; Create makes an empty record that is
    // reachable from both key orders.
    EXPECT_EQ(table.record(keyA, keyC), nullptr);
    MatchRecord* pNew = table.record(keyA, keyC, MatchLookup::Create);
    ASSERT_NE(pNew, nullptr);
    EXPECT_TRUE(pNew->matches.isEmpty());
    EXPECT_EQ(table.record(keyC, keyA), pNew);

    // The lookup from B's side flips the orientation, giving the reset below something to undo.
    table.record(keyB, keyA); // orientation -1
    // The reset clears used, orientation and bestIndex but keeps the level and matches.
    table.resetRecords();
    const MatchRecord* pReset = &table.records().find(keyA)->find(keyB).value();
    EXPECT_EQ(pReset->used, 0);
    EXPECT_EQ(pReset->orientation, 1);
    EXPECT_EQ(pReset->bestIndex, 0);
    EXPECT_EQ(pReset->level, 4);
    EXPECT_EQ(pReset->matches.size(), 2);
}

// Media files on disk with their links and fingerprint caches, and an "ml/" folder.
class MatchFilesTest : public ::testing::Test {
protected:
    // Each file holds its own name as content. The caches are raw pointers owned by the links,
    // which TearDown clears before the files.
    void SetUp() override
    {
        const QString sMedia = testenv::makeTempDir(QStringLiteral("ml-media")) + QLatin1Char('/');
        m_sFolder = testenv::makeTempDir(QStringLiteral("ml")) + QLatin1Char('/');
        for (const char* pName : {"X.wav", "Y.wav", "Z.wav", "W.wav"}) {
            QFile media(sMedia + QLatin1String(pName));
            ASSERT_TRUE(media.open(QIODevice::WriteOnly));
            media.write(pName);
            media.close();
            m_files.push_back(std::make_unique<MediaFile>(media.fileName()));
            m_links.push_back(std::make_unique<MediaLink>(m_files.back().get()));
            m_caches.push_back(new SynchroCache(m_links.back().get())); // the link owns it
        }
    }

    void TearDown() override
    {
        m_links.clear();
        m_files.clear();
    }

    SynchroCache* cache(int i) const { return m_caches[std::size_t(i)]; }
    QString name(int i) const { return MatchFileTable::cacheKeyName(cache(i)); }
    QString path(int i) const { return m_sFolder + name(i) + QStringLiteral(".ml"); }

    // Any version other than the current one gets only a header of tag, version and zero entries,
    // which stands for a file of another format.
    void writeFile(int i, const MatchFileTable::FileEntries& entries, qint8 iVersion = MatchFileTable::kFileVersion)
    {
        QFile file(path(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        if (iVersion == MatchFileTable::kFileVersion) {
            MatchFileTable::writeStream(out, entries);
        } else {
            out << QStringLiteral("ml") << iVersion << qint32(0);
        }
    }

    MatchFileTable::FileEntries readFile(int i, bool* pOk = nullptr)
    {
        MatchFileTable::FileEntries entries;
        QFile file(path(i));
        const bool bOpened = file.open(QIODevice::ReadOnly);
        QDataStream in(&file);
        // readStream runs only if the file opened; pOk is optional.
        const bool bOk = bOpened && MatchFileTable::readStream(in, entries);
        if (pOk)
            *pOk = bOk;
        return entries;
    }

    QString m_sFolder;
    std::vector<std::unique_ptr<MediaFile>> m_files;
    std::vector<std::unique_ptr<MediaLink>> m_links;
    std::vector<SynchroCache*> m_caches;
};

TEST_F(MatchFilesTest, SaveAndLoadRoundTrip)
{
    MatchFileTable saved;
    const QVector<MatchElement> matches{element(1234, 0.9f), element(-50, 0.6f)};
    saved.setRecord(cache(0), cache(1), &matches, 4, 1, RecordUse::Used);
    saved.setRecord(cache(0), cache(2), nullptr, 3, MatchRecord::kTopMatch, RecordUse::Used);
    // Both pairs start with cache 0, so only cache 0's file is written.
    saved.saveCache(m_sFolder);
    EXPECT_FALSE(QFile::exists(path(1))); // only first keys get files

    MatchFileTable loaded;
    // Loading restores matches and level, but used and bestIndex come back as 0 even though the
    // pair was saved as Used.
    loaded.loadCache(m_sFolder, {cache(0), cache(1), cache(2)});
    const MatchRecord* pXY = loaded.record(cache(0), cache(1));
    ASSERT_NE(pXY, nullptr);
    EXPECT_TRUE(sameElements(pXY->matches, matches));
    EXPECT_EQ(pXY->level, 4);
    EXPECT_EQ(pXY->used, 0);
    EXPECT_EQ(pXY->bestIndex, 0);
    const MatchRecord* pXZ = loaded.record(cache(0), cache(2));
    ASSERT_NE(pXZ, nullptr);
    EXPECT_TRUE(pXZ->matches.isEmpty());
    EXPECT_EQ(pXZ->level, 3);

    // Partners that are not loaded are ignored.
    MatchFileTable partial;
    // Cache 1 is not in the list, so its entry in cache 0's file is skipped.
    partial.loadCache(m_sFolder, {cache(0), cache(2)});
    EXPECT_EQ(partial.record(cache(0), cache(1)), nullptr);
    EXPECT_NE(partial.record(cache(0), cache(2)), nullptr);
}

// Both files of a pair hold it, each from its own side: loaded, the pair reads the same both ways.
TEST_F(MatchFilesTest, LoadingBothSidesKeepsTheSign)
{
    // Each file holds the shift seen from its own side, +700 from X to Y and -700 from Y to X.
    // Loading both must merge them without a sign error.
    writeFile(0, {{name(1), {{element(700, 0.8f)}, 4}}});
    writeFile(1, {{name(0), {{element(-700, 0.8f)}, 4}}});
    MatchFileTable loaded;
    loaded.loadCache(m_sFolder, {cache(0), cache(1)});
    const MatchRecord* pXY = loaded.record(cache(0), cache(1));
    ASSERT_TRUE(pXY && pXY->hasValidBest());
    EXPECT_EQ(pXY->best().shift * pXY->orientation, 700);
    const MatchRecord* pYX = loaded.record(cache(1), cache(0));
    EXPECT_EQ(pYX->best().shift * pYX->orientation, -700);
}

TEST_F(MatchFilesTest, SaveMergesIntoTheExistingFile)
{
    // The existing file has entries for Y and W. Saving replaces Y's entry, adds Z and keeps W,
    // which gives three entries.
    writeFile(0, {{name(1), {{element(1, 0.5f)}, 2}}, {name(3), {{element(3, 0.5f)}, 4}}});
    MatchFileTable table;
    const QVector<MatchElement> forY{element(10, 0.8f)}, forZ{element(20, 0.7f)};
    table.setRecord(cache(0), cache(1), &forY, 4, MatchRecord::kTopMatch, RecordUse::Used);
    table.setRecord(cache(0), cache(2), &forZ, 4, MatchRecord::kTopMatch, RecordUse::Used);
    table.saveCache(m_sFolder);

    bool bOk = false;
    const MatchFileTable::FileEntries entries = readFile(0, &bOk);
    ASSERT_TRUE(bOk);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(sameElements(entries.value(name(1)).first, forY));
    // The second part of an entry is its level.
    EXPECT_EQ(entries.value(name(1)).second, 4);
    EXPECT_TRUE(sameElements(entries.value(name(2)).first, forZ));
    EXPECT_EQ(entries.value(name(3)).first.first().shift, 3);
}

// Each process hashes with its own seed: the file must not depend on it.
TEST_F(MatchFilesTest, OneContentAlwaysGivesTheSameBytes)
{
    const QVector<MatchElement> forY{element(10, 0.8f)}, forZ{element(20, 0.7f)}, forW{element(30, 0.6f)};
    QByteArray first;
    // Each seed changes QHash iteration order, and the saved bytes must stay identical regardless.
    for (int iSeed : {0, 1, 4711}) {
        qSetGlobalQHashSeed(iSeed);
        MatchFileTable table;
        table.setRecord(cache(0), cache(1), &forY, 4, MatchRecord::kTopMatch, RecordUse::Used);
        table.setRecord(cache(0), cache(2), &forZ, 4, MatchRecord::kTopMatch, RecordUse::Used);
        table.setRecord(cache(0), cache(3), &forW, 4, MatchRecord::kTopMatch, RecordUse::Used);
        // The old file is removed so the save does not merge into the previous iteration's file.
        QFile::remove(path(0));
        table.saveCache(m_sFolder);
        QFile file(path(0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ(bytes, first) << "seed " << iSeed;
    }
    // -1 returns Qt to its default seeding for later tests.
    qSetGlobalQHashSeed(-1);
}

TEST_F(MatchFilesTest, OtherVersionIsReplacedOnSave)
{
    // A version-1 header loads as nothing, and the save that follows writes a fresh readable file
    // with exactly one entry.
    writeFile(0, {}, 1);
    MatchFileTable loaded;
    loaded.loadCache(m_sFolder, {cache(0), cache(1)});
    EXPECT_TRUE(loaded.isEmpty());

    MatchFileTable table;
    const QVector<MatchElement> matches{element(10, 0.8f)};
    table.setRecord(cache(0), cache(1), &matches, 4, MatchRecord::kTopMatch, RecordUse::Used);
    table.saveCache(m_sFolder);
    bool bOk = false;
    EXPECT_EQ(readFile(0, &bOk).size(), 1);
    EXPECT_TRUE(bOk);
}

// A shift with no negation is left out when read, so the merge of the pair's two sides never
// negates it.
TEST_F(MatchFilesTest, ShiftWithoutNegationIsLeftOut)
{
    // INT32_MIN has no positive counterpart in qint32, so negating it would overflow; reading
    // drops it and keeps only -700.
    const qint32 iLowest = std::numeric_limits<qint32>::min();
    writeFile(0, {{name(1), {{element(700, 0.8f)}, 4}}});
    writeFile(1, {{name(0), {{element(iLowest, 0.9f), element(-700, 0.8f)}, 4}}});
    bool bOk = false;
    const MatchFileTable::FileEntries entries = readFile(1, &bOk);
    ASSERT_TRUE(bOk);
    ASSERT_EQ(entries.value(name(0)).first.size(), 1);
    EXPECT_EQ(entries.value(name(0)).first.first().shift, -700);

    // Both load orders are tried, so whichever file is read first, the pair ends with the single
    // match of +700 from X to Y.
    for (const QVector<MatchFileTable::Key>& order :
         {QVector<MatchFileTable::Key>{cache(0), cache(1)}, QVector<MatchFileTable::Key>{cache(1), cache(0)}}) {
        MatchFileTable loaded;
        loaded.loadCache(m_sFolder, order);
        const MatchRecord* pXY = loaded.record(cache(0), cache(1));
        ASSERT_NE(pXY, nullptr);
        ASSERT_EQ(pXY->matches.size(), 1);
        EXPECT_EQ(pXY->matches.first().shift * pXY->orientation, 700);
    }
}

// Counts beyond the bytes left reject the whole file.
TEST_F(MatchFilesTest, CorruptCountsAreRejected)
{
    struct Case {
        const char* pWhat;
        qint32 iEntries;
        qint32 iElements;
    };
    // The cases are an entry count near INT32_MAX, an element count of 0x10000000 and a negative
    // count. Each count is followed by only one zeroed element.
    for (const Case& c : {Case{"entries", 0x7FFFFFFF, 0}, Case{"elements", 1, 0x10000000}, Case{"negative", 1, -1}}) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // Hand-built stream: tag, version byte, entry count, partner name, level, element
            // count, then one element of zeros.
            out << QStringLiteral("ml") << qint8(2) << c.iEntries << name(1) << qint16(4) << c.iElements;
            out.writeRawData(QByteArray(MatchElement::kStoredSize, '\0').constData(), MatchElement::kStoredSize);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        MatchFileTable::FileEntries entries;
        EXPECT_FALSE(MatchFileTable::readStream(in, entries)) << c.pWhat;

        // The same bytes, written as cache 0's file, must leave a loaded table empty.
        QFile file(path(0));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        MatchFileTable loaded;
        loaded.loadCache(m_sFolder, {cache(0), cache(1)});
        EXPECT_TRUE(loaded.isEmpty()) << c.pWhat;
    }
    // Cut short inside an element.
    QFile file(path(0));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        QDataStream out(&file);
        MatchFileTable::writeStream(out, {{name(1), {{element(1, 0.5f)}, 4}}});
    }
    // Dropping the last byte cuts the final element short, so readStream must report failure.
    file.resize(file.size() - 1);
    file.close();
    bool bOk = true;
    readFile(0, &bOk);
    EXPECT_FALSE(bOk);
}

} // namespace
