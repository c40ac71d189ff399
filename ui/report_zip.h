#pragma once

#include <QString>

// Zips sFolder with everything below it into sZipPath (replacing an older file), file names in
// UTF-8. The archive may lie inside the folder: it never packs itself. 0, or -995 when the archive
// cannot be written; then no archive is left behind.
int zipFolder(const QString& sFolder, const QString& sZipPath);

// The form of a path the zipper compares with the files it packs: absolute and cleaned.
QString zipComparablePath(const QString& sPath);
