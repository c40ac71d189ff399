#pragma once

#include <QList>
#include <QMap>
#include <QString>

class QXmlStreamWriter;

// One element of the in-memory XML tree: name, attributes, one text and the
// ordered child elements, which the node owns.
class XmlNode {
public:
    XmlNode() = default;
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // The n-th direct child (from 0) among those named sName; null when there are fewer.
    XmlNode* child(const QString& sName, int n = 0) const;

    // Writes the node and its subtree into an already opened writer. Attributes go out in
    // ascending name order, and every element gets an explicit end tag.
    void write(QXmlStreamWriter& writer) const;

    // Appends a new child element and returns it.
    XmlNode* appendChild(const QString& sName);

    QString name;
    QMap<QString, QString> attributes;
    QString text;
    QList<XmlNode*> children;
    XmlNode* parent = nullptr;
    int index = 0;
};
