#pragma once

#include "xml/xml_node.h"

#include <QString>

// One XML file loaded into an element tree. Comments, processing instructions and
// namespaces are not kept; every element keeps its last run of character data.
class XmlDocument {
public:
    // Elements nested deeper than this make the load fail as malformed XML: real interchange
    // files stay far below it, and every walk over the tree stays within the stack.
    static constexpr int maxDepth = 1000;

    XmlDocument() = default;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // 0, or -993 (no such file), -995 (cannot open), -996 (no XML document or no root
    // element) or -989 (malformed XML; the tree then holds what was read before the error).
    int load(const QString& sPath);

    XmlNode* root = nullptr;
    XmlNode* current = nullptr;
    QString version;
    QString encoding;
    QString dtdName;
};
