#include "ui/redirections_file.h"

#include "common/test_environment.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const RedirectionRows kRows = {
    {"D:/shoot", "", "E:/backup", ""},
    {"/media/a", "m2ts", QString::fromUtf8("/home/ü/片/\U0001F4C1"), "mp4"},
    {QString(), QString(""), "x", QString()}, // null and empty strings stay apart
};

QByteArray bigEndian32(quint32 uValue)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << uValue;
    return bytes;
}

QByteArray readFile(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& sPath, const QByteArray& data)
{
    QFile file(sPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// Runs fn without root's right to write anywhere: in a child process that
// gives it up, when the tests run as root. Returns fn's result.
bool runWithoutRoot(const std::function<bool()>& fn)
{
    if (geteuid() != 0)
        return fn();
    const pid_t pid = fork();
    if (pid == 0) {
        const bool bDropped = setgid(65534) == 0 && setuid(65534) == 0;
        _exit(!bDropped ? 2 : fn() ? 0 : 1);
    }
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) != 2) << "the child could not give up root";
    return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

} // namespace

TEST(RedirectionsFile, RoundTripAsQDataStreamWritesIt)
{
    const QByteArray data = writeRedirections(kRows);
    QByteArray expected;
    {
        QDataStream stream(&expected, QIODevice::WriteOnly);
        stream << qint32(kRows.size());
        for (const QStringList& row : kRows)
            stream << row;
    }
    EXPECT_EQ(data, expected);
    EXPECT_EQ(data.left(12).toHex(), "000000030000000400000010"); // R = 3, N = 4, "D:/shoot" = 16 bytes

    RedirectionRows rows;
    EXPECT_TRUE(readRedirections(data, rows));
    EXPECT_EQ(rows, kRows);
    EXPECT_TRUE(rows[2][0].isNull());
    EXPECT_FALSE(rows[2][1].isNull());

    // Lists of any length are rows as they stand; bytes after the last row are not read.
    const RedirectionRows odd = {{}, {"only"}, {"1", "2", "3", "4", "5"}};
    rows.clear();
    EXPECT_TRUE(readRedirections(writeRedirections(odd) + "tail", rows));
    EXPECT_EQ(rows, odd);

    // Through the file, into a folder that is not there yet.
    const QString sPath = testenv::makeTempDir("redirections") + "/new/folder/redirections.dat";
    ASSERT_TRUE(saveRedirectionsFile(sPath, kRows));
    rows.clear();
    EXPECT_TRUE(loadRedirectionsFile(sPath, rows));
    EXPECT_EQ(rows, kRows);
    EXPECT_FALSE(loadRedirectionsFile(sPath + ".missing", rows));
}

TEST(RedirectionsFile, DamagedDataGivesOnlyTheCompleteRows)
{
    const QByteArray data = writeRedirections(kRows);
    // Where each row ends in the stream.
    std::vector<int> rowEnds;
    int iEnd = 4;
    for (const QStringList& row : kRows) {
        iEnd += writeRedirections({row}).size() - 4;
        rowEnds.push_back(iEnd);
    }
    ASSERT_EQ(rowEnds.back(), data.size());
    for (int iLength = 0; iLength < data.size(); ++iLength) {
        SCOPED_TRACE(iLength);
        RedirectionRows rows;
        EXPECT_FALSE(readRedirections(data.left(iLength), rows));
        const auto complete = std::count_if(rowEnds.begin(), rowEnds.end(), [&](int e) { return e <= iLength; });
        EXPECT_EQ(rows, kRows.mid(0, static_cast<int>(complete)));
    }

    const QByteArray oneRow = writeRedirections({kRows[0]}).mid(4);
    const QByteArray listCount = bigEndian32(4);
    const QByteArray padding(16, '\0'); // room for four lengths, so the list count passes
    const struct {
        const char* what;
        QByteArray data;
        int rows;
    } cases[] = {
        {"negative R", bigEndian32(0xFFFFFFFFu) + oneRow, 0},
        {"most negative R", bigEndian32(0x80000000u) + oneRow, 0},
        {"huge R", bigEndian32(0x7FFFFFFFu) + oneRow, 1},
        {"huge list count", bigEndian32(2) + oneRow + bigEndian32(0xFFFFFFF0u) + oneRow, 1},
        {"huge string length", bigEndian32(1) + listCount + bigEndian32(0x7FFFFFFEu) + padding, 0},
        {"length of the null mark minus one", bigEndian32(1) + listCount + bigEndian32(0xFFFFFFFEu) + padding, 0},
        {"odd string length", bigEndian32(1) + listCount + bigEndian32(3) + "abc" + oneRow, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RedirectionRows rows;
        EXPECT_FALSE(readRedirections(c.data, rows));
        EXPECT_EQ(rows, kRows.mid(0, c.rows));
    }
    RedirectionRows rows;
    EXPECT_TRUE(readRedirections(bigEndian32(0), rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST(RedirectionsFile, UnwritableFolderKeepsTheOldFile)
{
    // A folder anyone may enter but nobody may write into, holding a file anyone may write:
    // only a save that replaces the file as a whole fails here.
    QTemporaryDir folder(QDir::tempPath() + "/morvanta-redirections-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    const QString sPath = folder.path() + "/redirections.dat";
    const QByteArray old = writeRedirections({kRows[0]});
    writeFile(sPath, old);
    QFile::setPermissions(sPath, QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    EXPECT_FALSE(runWithoutRoot([&] { return saveRedirectionsFile(sPath, kRows); }));
    EXPECT_EQ(readFile(sPath), old);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
