/*
 * Keeps match records in a two-level hash keyed by clip pair and moves them to and from one ".ml"
 * file per medium. A pair is stored once, under whichever order first created it. setRecord and
 * record look in both orders, and record reports through orientation which order it found.
 * loadCache enters only partners that are among the given clips. saveCache merges the table's
 * partners into each medium's existing file and replaces that file only on a successful commit.
 */
#include "matching/match_file_table.h"

#include "matching/synchro_cache.h"
#include "model/media_file.h"
#include "model/stream_bounds.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

const QString kMagic = QStringLiteral("ml");
// Smallest partner entry: an empty name (4 bytes), the level and the element count.
constexpr qint64 kMinEntryBytes = 4 + 2 + 4;

// sFolder is joined as it is, so it must already end with a separator.
QString filePathFor(const QString& sFolder, const QString& sName)
{
    return sFolder + sName + QStringLiteral(".ml");
}

} // namespace

MatchFileTable::~MatchFileTable()
{
    clear();
}

// An existing (b, a) record is updated in place with negated shifts; otherwise the (a, b) record
// is created or overwritten.
void MatchFileTable::setRecord(Key a, Key b, const QVector<MatchElement>* pMatches, qint16 iLevel, qint16 iBestIndex,
                               RecordUse eUse)
{
    MatchRecord* pRecord = nullptr;
    const auto reversed = m_records.find(b);
    if (reversed != m_records.end()) {
        const auto found = reversed->find(a);
        if (found != reversed->end())
            pRecord = &found.value();
    }
    const bool bReversed = pRecord != nullptr;
    if (!pRecord)
        pRecord = &m_records[a][b]; // a new record is the empty one
    if (pMatches) {
        pRecord->matches = *pMatches;
        // The shifts were measured from A to B; the record holds them from B to A.
        if (bReversed) {
            for (MatchElement& element : pRecord->matches)
                element.shift = -element.shift;
        }
        pRecord->bestIndex = iBestIndex;
    } else {
        pRecord->matches.resize(0);
        pRecord->bestIndex = MatchRecord::kTopMatch;
    }
    pRecord->level = iLevel;
    pRecord->setUse(eUse);
}

// The asked order is tried first. A (b, a) record, once found, decides the result, so Create never
// adds a second record for a pair. stored overwrites orientation on every record it finds, even
// one that OnlyUsed then rejects.
MatchRecord* MatchFileTable::record(Key a, Key b, MatchLookup::eLookup lookup)
{
    const bool bOnlyUsed = lookup == MatchLookup::OnlyUsed;
    const auto stored = [&](Key first, Key second, qint32 iOrientation) -> MatchRecord* {
        const auto outer = m_records.find(first);
        if (outer == m_records.end())
            return nullptr;
        const auto inner = outer->find(second);
        if (inner == outer->end())
            return nullptr;
        inner->orientation = iOrientation;
        return &inner.value();
    };
    MatchRecord* pRecord = stored(a, b, MatchRecord::kAskedOrder);
    if (pRecord && (!bOnlyUsed || pRecord->isUsed()))
        return pRecord;
    pRecord = stored(b, a, MatchRecord::kReversedOrder);
    if (pRecord)
        return !bOnlyUsed || pRecord->isUsed() ? pRecord : nullptr;
    if (lookup != MatchLookup::Create)
        return nullptr;
    // Only Create reaches this point, and it adds the record in the asked order.
    pRecord = &m_records[a][b];
    pRecord->orientation = MatchRecord::kAskedOrder;
    return pRecord;
}

void MatchFileTable::clear()
{
    m_records.clear();
}

// Matches and level are kept; only use, orientation and best index return to their defaults.
void MatchFileTable::resetRecords()
{
    for (Partners& partners : m_records) {
        for (MatchRecord& record : partners) {
            record.setUse(RecordUse::Unused);
            record.orientation = MatchRecord::kAskedOrder;
            record.bestIndex = MatchRecord::kTopMatch;
        }
    }
}

// A key seen only as a partner needs the scan over every inner hash.
bool MatchFileTable::containsKey(Key key) const
{
    if (m_records.contains(key))
        return true;
    for (const Partners& partners : m_records) {
        if (partners.contains(key))
            return true;
    }
    return false;
}

QString MatchFileTable::cacheKeyName(Key key)
{
    // A null key or a clip without a media file gives an empty name, and callers skip empty names.
    const MediaFile* pFile = key ? key->mediaFile() : nullptr;
    return pFile ? pFile->cacheName() : QString();
}

// Returns false on the first stream error, wrong header or count rejected by countFitsInStream.
// Entries read before the failure stay in entries, so callers discard or clear them.
bool MatchFileTable::readStream(QDataStream& in, FileEntries& entries)
{
    QString sMagic;
    qint8 iVersion = 0;
    in >> sMagic >> iVersion;
    if (in.status() != QDataStream::Ok || sMagic != kMagic || iVersion != kFileVersion)
        return false;
    qint32 iEntryCount = 0;
    in >> iEntryCount;
    if (in.status() != QDataStream::Ok || !countFitsInStream(in, iEntryCount, kMinEntryBytes))
        return false;
    QByteArray elementBytes;
    for (qint32 i = 0; i < iEntryCount; ++i) {
        QString sName;
        qint16 iLevel = 0;
        qint32 iElementCount = 0;
        in >> sName >> iLevel >> iElementCount;
        if (in.status() != QDataStream::Ok || !countFitsInStream(in, iElementCount, MatchElement::kStoredSize))
            return false;
        const int iBytes = iElementCount * MatchElement::kStoredSize;
        elementBytes.resize(iBytes);
        if (in.readRawData(elementBytes.data(), iBytes) != iBytes)
            return false;
        // A name repeated in the file replaces the earlier entry's level and elements.
        auto& entry = entries[sName];
        entry.second = iLevel;
        entry.first.clear();
        entry.first.reserve(iElementCount);
        for (qint32 k = 0; k < iElementCount; ++k) {
            const MatchElement element =
                MatchElement::fromBytes(elementBytes.constData() + k * MatchElement::kStoredSize);
            // No comparison gives this shift, and it has no negation for the other side of
            // the pair: a damaged element, left out.
            if (element.shift != std::numeric_limits<qint32>::min())
                entry.first.append(element);
        }
    }
    return true;
}

void MatchFileTable::writeStream(QDataStream& out, const FileEntries& entries)
{
    // Writes the layout readStream expects: the magic, the version and the entry count, then for
    // each partner its name, level, element count and raw element images.
    out << kMagic << kFileVersion << qint32(entries.size());
    QByteArray elementBytes;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QVector<MatchElement>& matches = entry->first;
        out << entry.key() << entry->second << qint32(matches.size());
        elementBytes.resize(matches.size() * MatchElement::kStoredSize);
        for (int k = 0; k < matches.size(); ++k)
            matches[k].toBytes(elementBytes.data() + k * MatchElement::kStoredSize);
        out.writeRawData(elementBytes.constData(), elementBytes.size());
    }
}

void MatchFileTable::loadCache(const QString& sFolder, const QVector<Key>& caches)
{
    // Names in the order of their first clip, so loading does not depend on hash order.
    QVector<QString> names;
    QHash<QString, Key> cacheByName;
    for (Key key : caches) {
        // Clips already in the table are skipped, so records built in this session are not
        // overwritten from disk.
        if (!key || containsKey(key))
            continue;
        const QString sName = cacheKeyName(key);
        if (sName.isEmpty())
            continue;
        if (!cacheByName.contains(sName))
            names.append(sName);
        cacheByName[sName] = key; // a later clip of the same medium replaces an earlier one
    }
    for (const QString& sName : names) {
        QFile file(filePathFor(sFolder, sName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDataStream in(&file);
        FileEntries entries;
        if (!readStream(in, entries))
            continue; // another format or a damaged file contributes nothing
        const Key self = cacheByName.value(sName);
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
            // Partners not among the given clips are dropped.
            const Key partner = cacheByName.value(entry.key());
            if (partner)
                setRecord(self, partner, &entry->first, entry->second, MatchRecord::kTopMatch, RecordUse::Unused);
        }
    }
}

void MatchFileTable::saveCache(const QString& sFolder) const
{
    // The folder is created first, so a fresh cache folder does not make every open for writing
    // fail.
    QDir().mkpath(sFolder);
    for (auto outer = m_records.cbegin(); outer != m_records.cend(); ++outer) {
        const QString sName = cacheKeyName(outer.key());
        if (sName.isEmpty())
            continue;
        const QString sPath = filePathFor(sFolder, sName);
        FileEntries entries;
        QFile current(sPath);
        // Entries for partners the table does not hold are kept from the current file, so a save
        // only adds or replaces.
        if (current.open(QIODevice::ReadOnly)) {
            QDataStream in(&current);
            if (!readStream(in, entries))
                entries.clear(); // rewritten with the table's entries only
        }
        for (auto inner = outer->cbegin(); inner != outer->cend(); ++inner) {
            const QString sPartner = cacheKeyName(inner.key());
            if (!sPartner.isEmpty())
                entries[sPartner] = {inner->matches, inner->level};
        }
        QSaveFile file(sPath);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        QDataStream out(&file);
        writeStream(out, entries);
        // On a stream error cancelWriting discards the new content and leaves the previous file as
        // it was.
        if (out.status() == QDataStream::Ok)
            file.commit();
        else
            file.cancelWriting();
    }
}
