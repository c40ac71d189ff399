/*
 * Builds, searches, writes and frees the element tree: appendChild records each child's parent and
 * position, write recurses through the subtree, and the destructor frees it from an explicit
 * stack.
 */
#include "xml/xml_node.h"

#include <QXmlStreamWriter>

#include <vector>

XmlNode::~XmlNode()
{
    // Torn down without recursion, so that no tree depth can exhaust the stack.
    std::vector<XmlNode*> pending(children.cbegin(), children.cend());
    children.clear();
    while (!pending.empty()) {
        XmlNode* pNode = pending.back();
        pending.pop_back();
        // Grandchildren are queued and the list cleared before the delete, so the node's own
        // destructor finds no children and frees nothing twice.
        pending.insert(pending.end(), pNode->children.cbegin(), pNode->children.cend());
        pNode->children.clear();
        delete pNode;
    }
}

XmlNode* XmlNode::child(const QString& sName, int n) const
{
    for (XmlNode* pChild : children) {
        // n counts down only on matching names; for n 1 the first match is skipped and the second
        // returned.
        if (pChild->name == sName && n-- == 0)
            return pChild;
    }
    return nullptr;
}

XmlNode* XmlNode::appendChild(const QString& sName)
{
    auto* pChild = new XmlNode;
    pChild->name = sName;
    pChild->parent = this;
    pChild->index = children.size();
    children.append(pChild);
    return pChild;
}

void XmlNode::write(QXmlStreamWriter& writer) const
{
    writer.writeStartElement(name);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        writer.writeAttribute(it.key(), it.value());
    // Always written, even when empty: editing programs expect <x></x>, not <x/>.
    writer.writeCharacters(text);
    for (const XmlNode* pChild : children)
        pChild->write(writer);
    writer.writeEndElement();
}
