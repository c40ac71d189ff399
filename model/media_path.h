#pragma once

#include <QString>

class QDateTime;
class QFileInfo;

// The local path of a media reference read from XML, usually a file URL:
// "file://localhost/home/u/a.mov" and "file:///home/u/a.mov" give
// "/home/u/a.mov"; file URLs are percent-decoded, plain paths kept as they
// are. Paths written on Windows keep their drive ("file://localhost/X:/a.mov"
// gives "X:/a.mov", "X/a.mov" gives "X:/a.mov").
QString normaliseMediaPath(const QString& sPath);

// The earlier of a file's creation and last-modification times (each when
// known); null when neither is.
QDateTime fileRecordTime(const QFileInfo& fileInfo);
