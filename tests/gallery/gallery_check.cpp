/*
 * Decides whether a rendered page picture is blank: null, under 32 pixels on a side, or every
 * pixel equal to the top-left one after conversion to ARGB32; a real picture gives an empty
 * string.
 */
#include "gallery_check.h"

namespace {
constexpr int kMinSide = 32;
} // namespace

QString blankPictureReason(const QImage& image)
{
    if (image.isNull())
        return QStringLiteral("null");
    if (image.width() < kMinSide || image.height() < kMinSide)
        return QStringLiteral("tiny");
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* pLine = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (pLine[x] != first)
                return QString();
        }
    }
    return QStringLiteral("one colour");
}
