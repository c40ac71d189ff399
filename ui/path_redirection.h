#pragma once

#include <QString>

#include <utility>
#include <vector>

// A rule that finds moved media: a path that starts with oldPath (compared
// without case) and, when oldSuffix is set, has that suffix, is looked for
// with newPath in place of oldPath and, when newSuffix is set, under that
// suffix. Suffixes are without the dot.
struct PathRedirection {
    QString oldPath;
    QString oldSuffix;
    QString newPath;
    QString newSuffix;

    bool operator==(const PathRedirection& other) const
    {
        return oldPath == other.oldPath && oldSuffix == other.oldSuffix && newPath == other.newPath &&
               newSuffix == other.newSuffix;
    }
};

// Path arithmetic of the path fixer. Paths use "/" and may come from another
// system ("D:/shoot/a.mov" on Linux), so it works on the text alone and never
// asks the disk.
namespace pathfix {

// "/", "D:/" or "D:".
bool isRootFolder(const QString& sPath);
// The folder one level up: "D:/a/b" -> "D:/a", "D:/a" -> "D:/", "/a" -> "/",
// "a/b/" -> "a". Empty where a climb must stop: at a root, an empty path, "."
// or a single relative element.
QString parentFolder(const QString& sPath);
// The folder of a file path: "D:/a/b.mov" -> "D:/a", "b.mov" -> ".".
QString folderOf(const QString& sFilePath);
// "b.mov" of "D:/a/b.mov"; empty for a root.
QString lastPathElement(const QString& sPath);
// The text after the last "." of the file name, without the dot.
QString pathSuffix(const QString& sPath);

// The rule learnt from one hand fix: a changed suffix becomes the rule's
// suffixes; then both paths climb together while their last elements agree,
// so the rule names the folders that really differ.
PathRedirection deriveRedirection(const QString& sOldFullPath, const QString& sNewPath);
// What the rule proposes for a missing file; empty when it does not match.
QString redirectedPath(const PathRedirection& rule, const QString& sOldFullPath);

// The (old, new) folder prefixes, each ending in "/", that a hand fix from a
// file in sOldFolder to one in sNewFolder lends to the other missing files:
// the two folders, then their parents together, up to a root on either side.
std::vector<std::pair<QString, QString>> propagationPrefixes(const QString& sOldFolder, const QString& sNewFolder);
// Where a missing file (folder ending in "/", file name) would lie under one
// prefix pair, under the suffix sNewSuffix (none when empty); empty when the
// folder does not start with sOldPrefix.
QString propagatedPath(const QString& sFolder, const QString& sFileName, const QString& sOldPrefix,
                       const QString& sNewPrefix, const QString& sNewSuffix);

} // namespace pathfix
