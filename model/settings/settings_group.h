#pragma once

#include <QString>

// The names under which the native settings store (QSettings opened with the default constructor)
// keeps the groups of settingsKeys. On Linux that store is an INI file, whose writer puts a group
// named "general" in any case under "[%General]" and whose reader gives it back as "General": there
// only that spelling survives a restart. Elsewhere the group keeps its name.
QString storedGroup(const char* sGroup);
// storedGroup(sGroup) + "/" + sKey.
QString storedKey(const char* sGroup, const char* sKey);
