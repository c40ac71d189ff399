#pragma once

#include <QImage>
#include <QString>

// Why a page's picture shows nothing: "null", "tiny" or "one colour"; empty
// when it is a real picture.
QString blankPictureReason(const QImage& image);
