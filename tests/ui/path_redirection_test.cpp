/*
 * Checks the path arithmetic behind the path fixer through case tables, with Windows and Linux
 * paths read alike on any system. A hand fix is turned into a rule by dropping the folders and
 * file name that both paths share. The rule is then applied back to old paths, folders are climbed
 * to their roots, and two folders are walked up in step to carry a fix into sibling folders.
 */
#include "ui/path_redirection.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace pathfix;

TEST(PathRedirection, DeriveKeepsOnlyTheFoldersThatDiffer)
{
    // First case traced: D:/shoot/day1/cam1/A001.mov and E:/backup/day1/cam1/A001.mov share
    // day1/cam1/A001.mov, so the rule keeps D:/shoot to E:/backup with no suffix.
    const struct {
        const char* oldFull;
        const char* newPath;
        PathRedirection rule;
    } cases[] = {
        // Windows paths, read on any system.
        {"D:/shoot/day1/cam1/A001.mov", "E:/backup/day1/cam1/A001.mov", {"D:/shoot", "", "E:/backup", ""}},
        {"D:/a/clip1.mts", "E:/b/clip1.mov", {"D:/a", "mts", "E:/b", "mov"}},
        {"D:/a/x.mov", "E:/b/y.mov", {"D:/a/x.mov", "", "E:/b/y.mov", ""}},
        {"D:/a/b.mov", "E:/a/b.mov", {"D:/", "", "E:/", ""}}, // the climb stops at the roots
        {"D:/Shoot/a.mov", "E:/shoot/a.mov", {"D:/Shoot", "", "E:/shoot", ""}}, // names compare with case
        // Linux paths.
        {"/media/old/day1/A001.MOV", "/mnt/new/day1/A001.MOV", {"/media/old", "", "/mnt/new", ""}},
        {"/old/a.mov", "/a.mov", {"/old", "", "", ""}},   // the new root's slash goes with the old one's
        {"/a.mov", "/new/a.mov", {"/", "", "/new/", ""}}, // and comes when the old path has one
        {"/m/clip", "/n/clip.mp4", {"/m", "", "/n", "mp4"}},
        // Relative paths climb to their first element and stop there.
        {"footage/cam1/A.mov", "/home/u/footage/cam1/A.mov", {"footage", "", "/home/u/footage", ""}},
        {"cam1/A.mov", "media/cam1/A.mov", {"cam1", "", "media/cam1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldFull);
        const PathRedirection rule = deriveRedirection(QString::fromUtf8(c.oldFull), QString::fromUtf8(c.newPath));
        EXPECT_EQ(rule.oldPath, c.rule.oldPath);
        EXPECT_EQ(rule.oldSuffix, c.rule.oldSuffix);
        EXPECT_EQ(rule.newPath, c.rule.newPath);
        EXPECT_EQ(rule.newSuffix, c.rule.newSuffix);
        // The rule sends the file it was learnt from to where the user put it.
        if (!rule.oldPath.isEmpty()) {
            // Round trip: the rule D:/a mts to E:/b mov sends D:/a/clip1.mts to E:/b/clip1.mov.
            EXPECT_EQ(redirectedPath(rule, QString::fromUtf8(c.oldFull)), QString::fromUtf8(c.newPath));
        }
    }
}

TEST(PathRedirection, ClimbsEndAtRootsAndRelativeStarts)
{
    // A trailing slash is dropped before climbing, so /a/b/ gives /a; a root has no parent, and .
    // and .. end the climb.
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"D:/a/b", "D:/a"}, {"D:/a", "D:/"}, {"D:/", ""}, {"D:", ""},  {"/a/b/", "/a"}, {"/a", "/"},
        {"/", ""},          {"", ""},        {".", ""},   {"a", ""},   {"a/b", "a"},     {"./a", ""},
        {"../a", ".."},     {"..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parentFolder(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent));
    }
    // Every climb ends, whatever it starts from.
    for (const char* start : {"D:/x/y/z", "x/y/z", "./x/y", "../../x", "//server/share/x", "/x/y", "D:x/y"}) {
        SCOPED_TRACE(start);
        int iSteps = 0;
        // Capped at 100 steps so a climb that never ends fails the check below instead of hanging
        // the test.
        for (QString s = QString::fromUtf8(start); !s.isEmpty() && iSteps < 100; s = parentFolder(s))
            ++iSteps;
        EXPECT_LT(iSteps, 10);
    }
    EXPECT_EQ(folderOf("b.mov"), ".");
    EXPECT_EQ(folderOf("/b.mov"), "/");
    EXPECT_EQ(folderOf("D:/b.mov"), "D:/");
    EXPECT_EQ(folderOf("D:/a/b.mov"), "D:/a");
}

TEST(PathRedirection, RuleMatchesPrefixWithoutCaseAndSuffixWithCase)
{
    // The cases show the prefix compared without case, since d:/A matches D:/a, and the suffix
    // compared with case, since M2TS does not match m2ts. An empty candidate means the rule does
    // not apply.
    const PathRedirection m2ts{"D:/a", "m2ts", "E:/b", "mp4"};
    const PathRedirection anySuffix{"/old/", "", "/new/", ""};
    const PathRedirection toMp4{"D:/a", "", "E:/b", "mp4"};
    const struct {
        const PathRedirection* rule;
        const char* oldFull;
        const char* candidate;
    } cases[] = {
        {&m2ts, "D:/a/clip.m2ts", "E:/b/clip.mp4"},
        {&m2ts, "d:/A/sub/clip.m2ts", "E:/b/sub/clip.mp4"},
        {&m2ts, "D:/a/clip.M2TS", ""}, // the suffix compares with case
        {&m2ts, "D:/a/clip.mts", ""},
        {&m2ts, "C:/a/clip.m2ts", ""},
        {&anySuffix, "/OLD/x/y.wav", "/new/x/y.wav"},
        {&toMp4, "D:/a/clip", "E:/b/clip.mp4"}, // a file without suffix gets the new one
        {&toMp4, "D:/a/clip.mov", "E:/b/clip.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldFull);
        EXPECT_EQ(redirectedPath(*c.rule, QString::fromUtf8(c.oldFull)), QString::fromUtf8(c.candidate));
    }
}

TEST(PathRedirection, PropagationWalksBothFoldersUpTogether)
{
    using Prefixes = std::vector<std::pair<QString, QString>>;
    // Each pair ends with a slash, and the walk stops once either side reaches its root, as /a/b/c
    // against /n shows after two pairs.
    EXPECT_EQ(propagationPrefixes("D:/shoot/day1/cam1", "E:/backup/day1/cam1"),
              (Prefixes{{"D:/shoot/day1/cam1/", "E:/backup/day1/cam1/"},
                        {"D:/shoot/day1/", "E:/backup/day1/"},
                        {"D:/shoot/", "E:/backup/"},
                        {"D:/", "E:/"}}));
    EXPECT_EQ(propagationPrefixes("/a/b/c", "/n"), (Prefixes{{"/a/b/c/", "/n/"}, {"/a/b/", "/"}}));
    EXPECT_EQ(propagationPrefixes(".", "/x/y"), (Prefixes{{"./", "/x/y/"}}));
    EXPECT_EQ(propagationPrefixes("rel/a", "/x/y"), (Prefixes{{"rel/a/", "/x/y/"}, {"rel/", "/x/"}}));

    // The prefix matches without case, and the stem takes the given suffix, so A002.MOV becomes
    // A002.mov.
    EXPECT_EQ(propagatedPath("D:/Shoot/day1/cam2/", "A002.MOV", "d:/shoot/day1/", "E:/backup/day1/", "mov"),
              "E:/backup/day1/cam2/A002.mov");
    EXPECT_EQ(propagatedPath("D:/shoot/day1/cam2/", "A002.mov", "D:/shoot/day2/", "E:/b/", "mov"), "");
    // With an empty new suffix the old one is dropped, so take 2.wav becomes /rec/take 2.
    EXPECT_EQ(propagatedPath("./", "take 2.wav", "./", "/rec/", ""), "/rec/take 2"); // only under the new suffix
}
