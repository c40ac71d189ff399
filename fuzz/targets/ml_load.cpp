// ".ml" content: any bytes either read as entries without the shift no comparison gives, or are
// refused; what was read writes and reads back as it was.
#include "matching/match_file_table.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Keys are compared first; then, for each key, the count and the element list. Elements are
// compared through their stored byte form, so two elements agree exactly when their written bytes
// agree, whatever their float fields hold.
bool sameEntries(const MatchFileTable::FileEntries& a, const MatchFileTable::FileEntries& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto& other = b.value(it.key());
        if (it->second != other.second || it->first.size() != other.first.size())
            return false;
        for (int i = 0; i < it->first.size(); ++i) {
            char x[MatchElement::kStoredSize];
            char y[MatchElement::kStoredSize];
            it->first[i].toBytes(x);
            other.first[i].toBytes(y);
            if (std::memcmp(x, y, sizeof x) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    // fromRawData wraps the input without copying it, and the input outlives the stream within
    // this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), int(uSize));
    QDataStream in(bytes);
    MatchFileTable::FileEntries entries;
    if (!MatchFileTable::readStream(in, entries))
        return 0;
    for (const auto& entry : entries) {
        for (const MatchElement& element : entry.first) {
            // The reader must never produce the minimum qint32 shift; aborting makes the fuzzer
            // report the input that does.
            if (element.shift == std::numeric_limits<qint32>::min())
                std::abort();
        }
    }

    // Round trip: whatever was read has to be written, read again without refusal, and come back
    // identical.
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    MatchFileTable::writeStream(out, entries);
    QDataStream back(written);
    MatchFileTable::FileEntries reread;
    if (!MatchFileTable::readStream(back, reread) || !sameEntries(entries, reread))
        std::abort();
    return 0;
}
