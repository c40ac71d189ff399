/*
 * Exercises XmlDocument loading and XmlNode lookup and writing. Each test writes its XML to a
 * temporary file with writeTemp, loads it, then checks the declaration fields, the node tree
 * (parent, index, text, attributes) and the integer code load returns. That code is 0 on success
 * and negative for a missing file, a document without an element, a path that cannot be read as a
 * file, or a parse error. Output is checked through written, which serialises one node into a
 * memory buffer so it can be compared as a string.
 */
#include "xml/xml_document.h"

#include "common/test_environment.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

namespace {

QString writeTemp(const QByteArray& content, const QString& sName = QStringLiteral("doc.xml"))
{
    const QString path = testenv::makeTempDir(QStringLiteral("xmldoc")) + QLatin1Char('/') + sName;
    QFile file(path);
    // The QFile closes when it goes out of scope, so the content is flushed before the caller
    // loads the returned path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

QString written(const XmlNode& node)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    // No writeStartDocument call is made, so the string holds only the node's own markup and no
    // XML declaration, as the expected strings below rely on.
    node.write(writer);
    return QString::fromUtf8(buffer.data());
}

} // namespace

TEST(XmlDocument, LoadsDeclarationDoctypeAndTree)
{
    XmlDocument doc;
    const QString path = writeTemp("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<!-- note -->\n"
                                   "<xmeml version=\"5\"><sequence id=\"s1\"><name>Cut</name></sequence></xmeml>\n");
    ASSERT_EQ(doc.load(path), 0);
    EXPECT_EQ(doc.version, "1.0");
    EXPECT_EQ(doc.encoding, "UTF-8");
    EXPECT_EQ(doc.dtdName, "xmeml");
    ASSERT_NE(doc.root, nullptr);
    // A successful load leaves the cursor current on the root, not on the last element closed.
    EXPECT_EQ(doc.current, doc.root);
    EXPECT_EQ(doc.root->name, "xmeml");
    EXPECT_EQ(doc.root->attributes.value("version"), "5");
    XmlNode* pSeq = doc.root->child("sequence");
    ASSERT_NE(pSeq, nullptr);
    EXPECT_EQ(pSeq->parent, doc.root);
    EXPECT_EQ(pSeq->attributes.value("id"), "s1");
    EXPECT_EQ(pSeq->child("name")->text, "Cut");

    // Loading into the same document again replaces its declaration fields. A document without
    // DOCTYPE or encoding leaves them empty rather than keeping "xmeml" and "UTF-8" from the first
    // load.
    const QString noDoctype = writeTemp("<?xml version=\"1.0\"?><!-- c --><fcpxml/>");
    ASSERT_EQ(doc.load(noDoctype), 0);
    EXPECT_TRUE(doc.dtdName.isEmpty());
    EXPECT_TRUE(doc.encoding.isEmpty());
    EXPECT_EQ(doc.root->name, "fcpxml");
}

TEST(XmlDocument, FailuresGiveTheirCodes)
{
    XmlDocument doc;
    ASSERT_EQ(doc.load(writeTemp("<?xml version=\"1.0\"?><a><b/></a>")), 0);
    // Kept to show that the failing loads below leave root pointing at the same tree.
    XmlNode* pOldRoot = doc.root;

    // A missing file or one without a document leaves the loaded tree in place.
    EXPECT_EQ(doc.load(testenv::makeTempDir() + "/missing.xml"), -993);
    EXPECT_EQ(doc.root, pOldRoot);
    // An empty file and a file with only a declaration and a comment both give -996, because
    // neither has a root element.
    EXPECT_EQ(doc.load(writeTemp("")), -996);
    EXPECT_EQ(doc.load(writeTemp("<?xml version=\"1.0\"?>\n<!-- only a comment -->\n")), -996);
    EXPECT_EQ(doc.root, pOldRoot);
    EXPECT_EQ(doc.root->name, "a");

    // A directory exists but cannot be read as a file.
    EXPECT_EQ(doc.load(testenv::makeTempDir()), -995);

    // Truncated: the elements read so far stay in the tree.
    EXPECT_EQ(doc.load(writeTemp("<?xml version=\"1.0\"?><xmeml><sequence><name>Cut</name><media>")), -989);
    // Unlike the failures above, a parse error after elements have started replaces the tree with
    // what was parsed so far. current is reset to the root even though elements were still open.
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(doc.current, doc.root);
    ASSERT_NE(doc.root->child("sequence"), nullptr);
    EXPECT_EQ(doc.root->child("sequence")->child("name")->text, "Cut");

    // A closing tag that does not match the open element gives the same code as truncation.
    EXPECT_EQ(doc.load(writeTemp("<?xml version=\"1.0\"?><a><b></a>")), -989);
}

TEST(XmlDocument, HostileNestingFailsInsteadOfOverflowing)
{
    QByteArray deep = "<?xml version=\"1.0\"?>";
    // 200000 opening tags with no closing tags. The reserve allows 7 bytes per level, the size of
    // an opening plus a closing tag.
    const int iLevels = 200000;
    deep.reserve(iLevels * 7 + 32);
    for (int i = 0; i < iLevels; ++i)
        deep += "<a>";
    XmlDocument doc;
    // Nesting past maxDepth makes the load fail with -989, yet root is still set afterwards.
    EXPECT_EQ(doc.load(writeTemp(deep)), -989);
    ASSERT_NE(doc.root, nullptr);

    // Just inside the limit loads, and writes back.
    QByteArray allowed = "<?xml version=\"1.0\"?>";
    // Exactly maxDepth levels, the root counted among them, must still load.
    for (int i = 0; i < XmlDocument::maxDepth; ++i)
        allowed += "<a>";
    for (int i = 0; i < XmlDocument::maxDepth; ++i)
        allowed += "</a>";
    ASSERT_EQ(doc.load(writeTemp(allowed)), 0);
    // Writing recurses through every level, and each of the maxDepth elements ends with its own
    // end tag.
    EXPECT_EQ(written(*doc.root).count(QStringLiteral("</a>")), XmlDocument::maxDepth);
}

TEST(XmlDocument, TextRules)
{
    XmlDocument doc;
    const QString path = writeTemp("<?xml version=\"1.0\"?><r>"
                                   "<mixed>x<empty/>y</mixed>"
                                   "<indented>\n  <inner>keep</inner>\n</indented>"
                                   "<joined>a &amp; b<![CDATA[<c>]]>d</joined>"
                                   "<path>file://localhost/My%20Media/A&amp;B.mov</path>"
                                   "</r>");
    ASSERT_EQ(doc.load(path), 0);
    // text holds only the character data after the last child, not all of it. In "x<empty/>y" only
    // "y" remains.
    EXPECT_EQ(doc.root->child("mixed")->text, "y");
    EXPECT_EQ(doc.root->child("indented")->text, "\n");
    // For indented, text is the newline after inner, while inner keeps its own text.
    EXPECT_EQ(doc.root->child("indented")->child("inner")->text, "keep");
    // An entity reference, plain text and a CDATA section join into one decoded value.
    EXPECT_EQ(doc.root->child("joined")->text, "a & b<c>d");
    // Only XML entities are decoded. Percent escapes such as %20 stay as written.
    EXPECT_EQ(doc.root->child("path")->text, "file://localhost/My%20Media/A&B.mov");
}

TEST(XmlNode, ChildCountsOnlyMatchingNames)
{
    XmlNode node;
    const char* names[] = {"track", "clipitem", "track", "track"};
    for (const char* name : names)
        node.appendChild(QString::fromLatin1(name));
    // child(name, n) counts only children with that name. n = 2 is the third "track", which is
    // children[3] because the clipitem at index 1 is skipped.
    EXPECT_EQ(node.child("track", 2), node.children[3]);
    EXPECT_EQ(node.child("track", 3), nullptr);
    // Names are compared case-sensitively.
    EXPECT_EQ(node.child("Track", 0), nullptr);
    // appendChild records the child's position among all children, not just among those of the
    // same name, and sets its parent.
    EXPECT_EQ(node.children[3]->index, 3);
    EXPECT_EQ(node.children[3]->parent, &node);
}

TEST(XmlNode, WritesSortedAttributesAndExplicitEndTags)
{
    XmlDocument doc;
    ASSERT_EQ(doc.load(writeTemp("<?xml version=\"1.0\"?><filter zeta=\"1\" alpha=\"2\" mid=\"&lt;3\">"
                                 "<effect><name>Blur</name><none/></effect></filter>")),
              0);
    // Attributes are written sorted by name whatever their source order, the '<' in mid is escaped
    // again, and the empty none element gets an explicit end tag instead of a self-closing one.
    EXPECT_EQ(written(*doc.root), "<filter alpha=\"2\" mid=\"&lt;3\" zeta=\"1\"><effect><name>Blur</name>"
                                  "<none></none></effect></filter>");
}
