/*
 * Reads an XML file into a tree of XmlNode, one node per element, holding its name, attributes and
 * character data. load checks the file, records the declaration's version and encoding and any DTD
 * name, then builds the tree as tokens arrive: each start tag appends a child and moves current
 * down to it, and each end tag moves current back up to the parent. Reading stops at the root's
 * end tag, at a reader error, or when nesting passes maxDepth.
 */
#include "xml/xml_document.h"

#include "model/constants.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

void takeElement(XmlNode& node, const QXmlStreamReader& reader)
{
    node.name = reader.name().toString();
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        node.attributes.insert(attribute.name().toString(), attribute.value().toString());
}

} // namespace

XmlDocument::~XmlDocument()
{
    delete root;
}

int XmlDocument::load(const QString& sPath)
{
    QFile file(sPath);
    if (!file.exists())
        return ErrorCode::FileDoesNotExist;
    if (!file.open(QIODevice::ReadOnly))
        return ErrorCode::CannotOpenFile;

    QXmlStreamReader reader(&file);
    // The first token must be the document start; a file that begins any other way counts as no
    // XML document.
    if (reader.readNext() != QXmlStreamReader::StartDocument)
        return ErrorCode::XmlNotValid;
    version = reader.documentVersion().toString();
    encoding = reader.documentEncoding().toString();

    dtdName.clear();
    // After the DTD, or after whitespace or a comment, the search goes on to the root's start tag;
    // if the token just read is already that start tag, isStartElement skips the search.
    if (reader.readNext() == QXmlStreamReader::DTD)
        dtdName = reader.dtdName().toString();
    if (!reader.isStartElement() && !reader.readNextStartElement())
        return ErrorCode::XmlNotValid;

    // A second load on the same object deletes the earlier tree before building the new one, as
    // the destructor does.
    delete root;
    root = new XmlNode;
    takeElement(*root, reader);
    current = root;

    int iDepth = 1;
    // Character data of one element arrives in several runs (entities, CDATA sections):
    // runs that follow each other are joined; a run after a child element starts anew.
    bool bJoinText = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root counts as depth 1, so with maxDepth 1000 the element at depth 1001 raises
            // the error.
            if (++iDepth > maxDepth) {
                reader.raiseError(QStringLiteral("Elements are nested too deeply"));
                break;
            }
            current = current->appendChild(QString());
            takeElement(*current, reader);
            bJoinText = false;
        } else if (token == QXmlStreamReader::Characters) {
            if (bJoinText)
                current->text += reader.text();
            else
                current->text = reader.text().toString();
            bJoinText = true;
        } else if (token == QXmlStreamReader::EndElement) {
            bJoinText = false;
            // Tokens after the root's end tag are not read.
            if (current == root)
                break;
            current = current->parent;
            --iDepth;
        }
    }
    file.close();
    // current is left at the root for whatever walks the tree next.
    current = root;
    return reader.hasError() ? ErrorCode::ErrorsInXml : 0;
}
