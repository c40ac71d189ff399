// "redirections.dat": any bytes either read as complete rows or stop at the first damaged one;
// the path fixer then turns every row into a rule and tries it on missing paths, and the rows
// write and read back as they were.
#include "ui/path_redirection.h"
#include "ui/redirections_file.h"

#include <cstdlib>

namespace {

// A row of another length than four is kept as it is; the dialog's columns read what is there.
PathRedirection ruleOf(const QStringList& row)
{
    return PathRedirection{row.value(0), row.value(1), row.value(2), row.value(3)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), int(uSize));
    RedirectionRows rows;
    readRedirections(bytes, rows);

    for (const QStringList& row : rows) {
        const PathRedirection rule = ruleOf(row);
        // A file under the rule's own folder, a Windows-style path and a relative one.
        for (const QString& sMissing : {rule.oldPath + QStringLiteral("/clip.") + rule.oldSuffix,
                                        QStringLiteral("D:/shoot/day 1/A001.MOV"), QStringLiteral("a.wav")}) {
            pathfix::redirectedPath(rule, sMissing);
            for (const auto& [sOld, sNew] : pathfix::propagationPrefixes(pathfix::folderOf(sMissing), rule.newPath))
                pathfix::propagatedPath(pathfix::folderOf(sMissing) + QLatin1Char('/'), pathfix::lastPathElement(sMissing),
                                        sOld, sNew, rule.newSuffix);
        }
        pathfix::deriveRedirection(rule.oldPath, rule.newPath);
    }

    RedirectionRows reread;
    if (!readRedirections(writeRedirections(rows), reread) || reread != rows)
        std::abort();
    return 0;
}
