/*
 * Path arithmetic for the path fixer, done on text alone. Folders, roots and suffixes are read
 * from "/"-separated strings, and "D:"-style drive names count as roots. deriveRedirection climbs
 * two paths with parentFolder and lastPathElement to learn a rule, and redirectedPath applies such
 * a rule. propagationPrefixes and propagatedPath carry one fix's folder layout over to other
 * files.
 */
#include "ui/path_redirection.h"

namespace pathfix {
namespace {

const QChar kSlash = QLatin1Char('/');

bool isDriveName(const QString& sPath)
{
    // Exactly a letter and a colon, as in "D:"; "D:a" and "DD:" fail.
    return sPath.size() == 2 && sPath[0].isLetter() && sPath[1] == QLatin1Char(':');
}

// "D:/a/" -> "D:/a"; a root keeps its slash.
QString withoutTrailingSlash(QString sPath)
{
    // The loop also drops repeated slashes: "a//" becomes "a".
    while (sPath.size() > 1 && sPath.endsWith(kSlash) && !isRootFolder(sPath))
        sPath.chop(1);
    return sPath;
}

QString withTrailingSlash(const QString& sPath)
{
    return sPath.endsWith(kSlash) ? sPath : sPath + kSlash;
}

// The text before the last slash, read as a folder: "/" for "/a", "D:/" for "D:/a".
QString headBeforeLastSlash(const QString& sPath, int iSlash)
{
    // A slash at index 0 means the root of an absolute path.
    if (iSlash == 0)
        return QString(kSlash);
    const QString sHead = sPath.left(iSlash);
    return isDriveName(sHead) ? sHead + kSlash : sHead;
}

QString withoutSuffix(QString sPath, const QString& sSuffix)
{
    // Chops the suffix and its dot; callers pass the suffix read from the same path, so the dot is
    // there.
    if (!sSuffix.isEmpty())
        sPath.chop(sSuffix.size() + 1);
    return sPath;
}

} // namespace

bool isRootFolder(const QString& sPath)
{
    if (sPath == QString(kSlash) || isDriveName(sPath))
        return true;
    return sPath.size() == 3 && isDriveName(sPath.left(2)) && sPath[2] == kSlash;
}

QString parentFolder(const QString& sPath)
{
    // Empty, "." and roots have no parent, which ends every climb.
    if (sPath.isEmpty() || sPath == QLatin1String(".") || isRootFolder(sPath))
        return {};
    const QString sTrimmed = withoutTrailingSlash(sPath);
    const int iSlash = sTrimmed.lastIndexOf(kSlash);
    if (iSlash < 0)
        return {};
    const QString sParent = headBeforeLastSlash(sTrimmed, iSlash);
    if (sParent == QLatin1String(".") || sParent == sPath)
        return {};
    return sParent;
}

QString folderOf(const QString& sFilePath)
{
    const int iSlash = sFilePath.lastIndexOf(kSlash);
    // A name without a slash lies in ".".
    return iSlash < 0 ? QStringLiteral(".") : headBeforeLastSlash(sFilePath, iSlash);
}

QString lastPathElement(const QString& sPath)
{
    if (isRootFolder(sPath))
        return {};
    const QString sTrimmed = withoutTrailingSlash(sPath);
    return sTrimmed.mid(sTrimmed.lastIndexOf(kSlash) + 1);
}

QString pathSuffix(const QString& sPath)
{
    const QString sName = sPath.mid(sPath.lastIndexOf(kSlash) + 1);
    // Only the name part is searched, so "a.b/c" has no suffix and ".mov" gives "mov".
    const int iDot = sName.lastIndexOf(QLatin1Char('.'));
    return iDot < 0 ? QString() : sName.mid(iDot + 1);
}

PathRedirection deriveRedirection(const QString& sOldFullPath, const QString& sNewPath)
{
    PathRedirection rule;
    const QString sOldSuffix = pathSuffix(sOldFullPath);
    const QString sNewSuffix = pathSuffix(sNewPath);
    // Suffixes enter the rule only when they differ; equal suffixes leave both fields empty, so
    // the rule fits any suffix.
    if (sOldSuffix != sNewSuffix) {
        rule.oldSuffix = sOldSuffix;
        rule.newSuffix = sNewSuffix;
    }
    QString sOld = withoutSuffix(sOldFullPath, rule.oldSuffix);
    QString sNew = withoutSuffix(sNewPath, rule.newSuffix);
    // Trace: "D:/shoot/day1/a.mov" to "/media/shoot/day1/a.mov" drops "a.mov", "day1" and "shoot"
    // together and stops at "D:/" and "/media", whose last elements differ. Two roots both give an
    // empty element, so the loop then ends through the empty-parent break.
    while (lastPathElement(sOld) == lastPathElement(sNew)) {
        const QString sOldParent = parentFolder(sOld);
        const QString sNewParent = parentFolder(sNew);
        if (sOldParent.isEmpty() || sNewParent.isEmpty())
            break;
        sOld = sOldParent;
        sNew = sNewParent;
    }
    // Both prefixes end alike, so the rest of a path joins either one the same way.
    if (!sOld.isEmpty() && !sNew.isEmpty()) {
        // The trace ends with "D:/" and "/media", so the new path becomes "/media/" and "D:/x.mov"
        // maps to "/media/x.mov".
        if (sOld.endsWith(kSlash) && !sNew.endsWith(kSlash))
            sNew += kSlash;
        else if (!sOld.endsWith(kSlash) && sNew.endsWith(kSlash))
            sNew.chop(1);
    }
    rule.oldPath = sOld;
    rule.newPath = sNew;
    return rule;
}

QString redirectedPath(const PathRedirection& rule, const QString& sOldFullPath)
{
    // The prefix is compared without case; the old suffix is compared with case.
    if (!sOldFullPath.startsWith(rule.oldPath, Qt::CaseInsensitive))
        return {};
    const QString sSuffix = pathSuffix(sOldFullPath);
    if (!rule.oldSuffix.isEmpty() && rule.oldSuffix != sSuffix)
        return {};
    QString sCandidate = rule.newPath + sOldFullPath.mid(rule.oldPath.size());
    if (!rule.newSuffix.isEmpty()) {
        // Swaps the suffix: with newSuffix "mp4", ".../x.mov" becomes ".../x.mp4". A file without
        // a suffix just gains one.
        if (!sSuffix.isEmpty() && sCandidate.endsWith(QLatin1Char('.') + sSuffix))
            sCandidate.chop(sSuffix.size() + 1);
        sCandidate += QLatin1Char('.') + rule.newSuffix;
    }
    return sCandidate;
}

std::vector<std::pair<QString, QString>> propagationPrefixes(const QString& sOldFolder, const QString& sNewFolder)
{
    std::vector<std::pair<QString, QString>> prefixes;
    QString sOld = sOldFolder;
    QString sNew = sNewFolder;
    while (!sOld.isEmpty() && !sNew.isEmpty()) {
        // Each pair ends in "/", so "D:/sh/" does not match the folder "D:/shoot/".
        prefixes.emplace_back(withTrailingSlash(sOld), withTrailingSlash(sNew));
        // The climb stops once either side is a root. "D:/shoot/day1" with "/media/shoot/day1"
        // gives three pairs, the last being ("D:/", "/media/").
        if (isRootFolder(sOld) || isRootFolder(sNew))
            break;
        sOld = parentFolder(sOld);
        sNew = parentFolder(sNew);
    }
    return prefixes;
}

QString propagatedPath(const QString& sFolder, const QString& sFileName, const QString& sOldPrefix,
                       const QString& sNewPrefix, const QString& sNewSuffix)
{
    if (!sFolder.startsWith(sOldPrefix, Qt::CaseInsensitive))
        return {};
    // The file's own suffix is always dropped; sNewSuffix, when set, takes its place.
    QString sName = withoutSuffix(sFileName, pathSuffix(sFileName));
    if (!sNewSuffix.isEmpty())
        sName += QLatin1Char('.') + sNewSuffix;
    // Folder "D:/shoot/day2/", name "y.MOV", prefixes "D:/shoot/" and "/media/shoot/" and suffix
    // "mov" give "/media/shoot/day2/y.mov".
    return sNewPrefix + sFolder.mid(sOldPrefix.size()) + sName;
}

} // namespace pathfix
