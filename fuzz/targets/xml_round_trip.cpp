// What an import accepted must survive its next use: every sequence read is written back in the
// format it came in (the writers copy from the source elements) and the written file is read again.
#include "support/fuzz_workspace.h"
#include "support/xml_import_target.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Sequences written back per input: enough for the multi-sequence paths, bounded per run.
constexpr uint32_t kMaxSequences = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static XmlImportTarget source;
    static XmlImportTarget reread;
    // The interchange falls back to the other reader by root element, so one suffix reaches both.
    if (source.importBytes(pData, uSize, QStringLiteral("sequence.xmeml")) <= 0)
        return 0;
    const int iFormat = source.interchange().lastFormat();
    const QString sSuffix = source.interchange().formats().at(iFormat).suffix;
    const uint32_t uCount = std::min(source.project().sequenceCount(), kMaxSequences);
    for (uint32_t u = 0; u < uCount; ++u) {
        const QString sOut = fuzzws::folder() + QStringLiteral("written%1.%2").arg(u).arg(sSuffix);
        if (source.interchange().exportSequence(u, iFormat, sOut) != 0)
            continue;
        // Our own output of a sequence we accepted must read back as a sequence.
        if (reread.interchange().importFile(sOut) <= 0)
            std::abort();
    }
    return 0;
}
