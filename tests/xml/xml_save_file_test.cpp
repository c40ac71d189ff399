/*
 * Tests saveXmlFile, which takes a path and a function that writes the document through a
 * QXmlStreamWriter, and returns an ErrorCode. The cases check three things. The first is the exact
 * bytes of a small saved document. The second is the codes given for an empty path and for a
 * missing folder. The third is that a save failing part-way keeps the earlier file and adds no
 * other file to the folder. The failing case runs the save in a child process under a file-size
 * limit.
 */
#include "xml/xml_save_file.h"

#include "common/test_environment.h"
#include "model/constants.h"
#include "xml_test_support.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>


namespace {

QByteArray readAll(const QString& sPath)
{
    QFile file(sPath);
    // A file that cannot be opened reads as a marker, so a missing output fails the comparison
    // instead of reading as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeSmall(QXmlStreamWriter& writer)
{
    writer.writeStartDocument();
    writer.writeStartElement("a");
    writer.writeTextElement("b", "c");
    writer.writeEndElement();
    writer.writeEndDocument();
}

// Far more than the file-size limit of the test below.
void writeLarge(QXmlStreamWriter& writer)
{
    writer.writeStartDocument();
    writer.writeStartElement("a");
    // Each element is about 35 bytes with its tab and newline, so the document is some 7 MB
    // against the 64 KiB limit.
    for (int i = 0; i < 200000; ++i)
        writer.writeTextElement("b", "some text to fill the disk");
    writer.writeEndElement();
    writer.writeEndDocument();
}

} // namespace

TEST(SaveXmlFile, WritesTheDocumentWithTabs)
{
    const QString sPath = testenv::makeTempDir("save") + "/out.xml";
    ASSERT_EQ(saveXmlFile(sPath, writeSmall), ErrorCode::Success);
    // The expected bytes show one tab of indent per level and a newline after the last end tag.
    EXPECT_EQ(readAll(sPath), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\t<b>c</b>\n</a>\n"));
}

TEST(SaveXmlFile, FailuresLeaveNothingBehind)
{
    EXPECT_EQ(saveXmlFile(QString(), writeSmall), ErrorCode::GeneralError);

    const QString sFolder = testenv::makeTempDir("save");
    const QString sMissing = sFolder + "/no/such/folder/out.xml";
    EXPECT_EQ(saveXmlFile(sMissing, writeSmall), ErrorCode::SavingFileFailed);
    // The save must not create the missing folders on its way.
    EXPECT_FALSE(QFileInfo::exists(sFolder + "/no"));
}

TEST(SaveXmlFile, FullDiskKeepsTheEarlierFile)
{
    const QString sFolder = testenv::makeTempDir("save");
    const QString sPath = sFolder + "/out.xml";
    ASSERT_EQ(saveXmlFile(sPath, writeSmall), ErrorCode::Success);
    const QByteArray before = readAll(sPath);

    // A file-size limit stands in for a full disk.
    EXPECT_EQ(xmltest::resultUnderFileSizeLimit(64 * 1024, [&] { return saveXmlFile(sPath, writeLarge); }),
              ErrorCode::SavingFileFailed);
    EXPECT_EQ(readAll(sPath), before);
    // QDir::Hidden also lists dot-files, so no hidden partial file may remain beside out.xml.
    EXPECT_EQ(QDir(sFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
}
