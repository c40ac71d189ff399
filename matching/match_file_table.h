#pragma once

#include "matching/match_record.h"

#include <QDataStream>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>
#include <utility>

class SynchroCache;

// How MatchFileTable::record looks a pair up.
namespace MatchLookup {
enum eLookup {
    Any = 0,      // any stored record
    OnlyUsed = 1, // only a record whose used flag is 1
    Create = 2,   // any stored record, else a new empty one under the asked order
};
} // namespace MatchLookup

// Comparison results per pair of fingerprint caches, keyed by the caches' identities. A pair
// is stored once, under (A, B) or under (B, A); lookups tell the stored order through the
// record's orientation. The table takes no lock: writers hold the Matcher's mutex.
//
// The ".ml" file of a media file holds the records stored under its cache as first key, one
// entry per partner media file (by cache key name).
class MatchFileTable {
public:
    using Key = const SynchroCache*;
    using Partners = QHash<Key, MatchRecord>;
    // Contents of one ".ml" file: partner cache key name -> (matches, level). Ordered by name, so
    // one content always gives the same bytes.
    using FileEntries = QMap<QString, std::pair<QVector<MatchElement>, qint16>>;

    static constexpr qint8 kFileVersion = 2;

    MatchFileTable() = default;
    virtual ~MatchFileTable();

    // Updates the record stored under (B, A), else the one under (A, B), which is created
    // empty when missing. With a list (shifts from A to B) the matches become a copy of it,
    // with the shifts negated when the record is stored as (B, A), and the best index the
    // given one; with null the matches are emptied and the best index is 0. Level and used
    // are set in both cases; the orientation is left as it is.
    void setRecord(Key a, Key b, const QVector<MatchElement>* pMatches, qint16 iLevel, qint16 iBestIndex, RecordUse eUse);
    // The record of the pair with its orientation set, or null.
    MatchRecord* record(Key a, Key b, MatchLookup::eLookup lookup = MatchLookup::Any);

    void clear();
    // Every record becomes unused, orientation 1, best index 0; matches and level stay.
    void resetRecords();
    bool isEmpty() const { return m_records.isEmpty(); }
    // True when the key occurs as a first key or as a second key of any entry.
    bool containsKey(Key key) const;
    const QHash<Key, Partners>& records() const { return m_records; }

    // Fills the table from the ".ml" files of the given caches (in clip order). Caches that
    // already occur in the table are skipped; records are stored unused with best index 0.
    void loadCache(const QString& sFolder, const QVector<Key>& caches);
    // Merges the table into the ".ml" files: each first key's file gets its records, and
    // keeps the entries of partners not in the table.
    void saveCache(const QString& sFolder) const;

    // Reads one ".ml" content into entries. False (entries untouched beyond what was read)
    // when the magic or version differs or the content is cut short or corrupt.
    static bool readStream(QDataStream& in, FileEntries& entries);
    static void writeStream(QDataStream& out, const FileEntries& entries);
    // The cache key name of the cache's media file, empty when it has none.
    static QString cacheKeyName(Key key);

private:
    QHash<Key, Partners> m_records;
};
