#pragma once

#include "xml/xml_document.h"

// Visits every element of the document in pre-order (document order), moving the
// document's cursor and leaving it on the root afterwards. Iterative: no recursion.
template <class Visit> void walkPreOrder(XmlDocument& document, Visit visit)
{
    XmlNode* pRoot = document.root;
    XmlNode*& pNode = document.current;
    pNode = pRoot;
    while (pNode) {
        visit(static_cast<const XmlNode&>(*pNode));
        if (!pNode->children.isEmpty()) {
            pNode = pNode->children.front();
            continue;
        }
        while (pNode != pRoot && pNode->index + 1 >= pNode->parent->children.size())
            pNode = pNode->parent;
        pNode = pNode == pRoot ? nullptr : pNode->parent->children[pNode->index + 1];
    }
    document.current = pRoot;
}
