// Two ".ml" files that may name each other: the table loads both (a pair named by both files is
// merged with its shifts turned round), the engine looks the pair up from either side and reads
// its shifts in the asked order, marks records, and the table is saved over the files and loaded
// again. The input is the two files: a little-endian 16-bit length of the first, then the first,
// then the second.
#include "support/cache_media.h"
#include "support/fuzz_workspace.h"

#include "matching/match_file_table.h"

#include <cstdlib>

namespace {

// Every lookup the engine makes of a pair, each shift taken in the asked order.
qint64 readPair(MatchFileTable& table, MatchFileTable::Key a, MatchFileTable::Key b)
{
    qint64 iSum = 0;
    for (MatchLookup::eLookup lookup : {MatchLookup::Any, MatchLookup::OnlyUsed}) {
        for (const auto& [first, second] : {std::pair(a, b), std::pair(b, a)}) {
            MatchRecord* pRecord = table.record(first, second, lookup);
            if (!pRecord)
                continue;
            for (const MatchElement& element : pRecord->matches)
                iSum += element.shift * pRecord->orientation;
            if (pRecord->hasValidBest())
                iSum += pRecord->best().shift * pRecord->orientation;
        }
    }
    return iSum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static CacheMedia mediaA(QStringLiteral("a.wav"));
    static CacheMedia mediaB(QStringLiteral("b.wav"));
    if (uSize < 2)
        return 0;
    const size_t uFirst = std::min<size_t>(size_t(pData[0]) | size_t(pData[1]) << 8, uSize - 2);
    const MatchFileTable::Key a = &mediaA.fingerprints();
    const MatchFileTable::Key b = &mediaB.fingerprints();
    const QString sFolder = fuzzws::folder() + QStringLiteral("ml/");
    const auto filePath = [&sFolder](MatchFileTable::Key key) {
        return sFolder + MatchFileTable::cacheKeyName(key) + QStringLiteral(".ml");
    };
    if (!fuzzws::writeFile(filePath(a), pData + 2, uFirst) ||
        !fuzzws::writeFile(filePath(b), pData + 2 + uFirst, uSize - 2 - uFirst))
        return 0;

    MatchFileTable table;
    table.loadCache(sFolder, {a, b});
    readPair(table, a, b);

    // A run confirms the pair as stored, then stores it again in the other order.
    if (MatchRecord* pRecord = table.record(a, b)) {
        const QVector<MatchElement> matches = pRecord->matches;
        table.setRecord(a, b, &matches, pRecord->level, MatchRecord::kTopMatch, RecordUse::Used);
        table.setRecord(b, a, &matches, pRecord->level, MatchRecord::kTopMatch, RecordUse::Used);
        readPair(table, a, b);
    }
    table.resetRecords();
    table.saveCache(sFolder);

    MatchFileTable reloaded;
    reloaded.loadCache(sFolder, {b, a});
    readPair(reloaded, a, b);
    return 0;
}
