#pragma once

#include "xml/xml_node.h"

#include <QString>

// An attribute's text; empty when the element has none.
inline QString attributeOf(const XmlNode& element, const char* pName)
{
    return element.attributes.value(QLatin1String(pName));
}

inline bool hasAttribute(const XmlNode& element, const char* pName)
{
    return element.attributes.contains(QLatin1String(pName));
}
