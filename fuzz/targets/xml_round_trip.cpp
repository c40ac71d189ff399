// What an import accepted must survive its next use: every sequence read is written back in the
// format it came in (the writers copy from the source elements), the written file is read again
// and must hold the same clips.
#include "support/fuzz_workspace.h"
#include "support/lost_clip.h"
#include "support/xml_import_target.h"

#include "model/constants.h"
#include "model/project.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Sequences written back per input: enough for the multi-sequence paths, bounded per run.
constexpr uint32_t kMaxSequences = 4;

[[noreturn]] void fail(const QString& sWhat)
{
    std::fprintf(stderr, "round trip: %s\n", qPrintable(sWhat));
    std::abort();
}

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
        const int iWritten = source.interchange().exportSequence(u, iFormat, sOut);
        if (iWritten != ErrorCode::Success)
            fail(QStringLiteral("sequence %1 is not written (%2)").arg(u).arg(iWritten));
        // Our own output of a sequence we accepted must read back as that sequence.
        if (reread.interchange().importFile(sOut) <= 0)
            fail(QStringLiteral("the output of sequence %1 does not read back").arg(u));
        const QString sLost = firstLostClip(*source.project().sequenceAt(u), *reread.project().sequenceAt(0));
        if (!sLost.isEmpty())
            fail(QStringLiteral("sequence %1, clip %2").arg(u).arg(sLost));
    }
    return 0;
}
