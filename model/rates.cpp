/*
 * Converts and compares frame rates and FCPXML time values. Every rate test and table lookup goes
 * through roundedFrameRate, so near-equal doubles such as 23.976 and 23.98 meet on one float key
 * of frameRates. frameRateToRational turns that key into an exact fraction, and the time-string
 * helpers print frames over that fraction without reducing it. parseFcpxFormatName splits a format
 * name into size and rate numbers and snaps the rate to the table in the same way.
 */
#include "rates.h"

#include "model/constants.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

bool rateIsOneOf(double dRate, std::initializer_list<float> rates)
{
    // Comparing floats with == holds here because both sides are the same two-decimal
    // single-precision value: 2997.0f / 100.0f is the nearest float to 29.97, just like the
    // literal 29.97f.
    const float rounded = roundedFrameRate(dRate);
    for (float rate : rates) {
        if (rounded == rate)
            return true;
    }
    return false;
}

double rationalValue(const AVRational& value)
{
    return static_cast<double>(value.num) / value.den;
}

double tableRate(float fKey)
{
    return rationalValue(checkedAt(frameRates, fKey));
}

// "%1s" when iNum / iDen is whole, else "%1/%2s", never reduced.
QString timeString(int64_t iNum, int64_t iDen)
{
    if (iDen == 0)
        return QStringLiteral("0s");
    // Whole values print without a denominator: 120/24 gives "5s", while 12/24 stays "12/24s".
    if (iNum % iDen == 0)
        return QString::number(iNum / iDen) + QLatin1Char('s');
    return QString::number(iNum) + QLatin1Char('/') + QString::number(iDen) + QLatin1Char('s');
}

} // namespace

float roundedFrameRate(double dRate)
{
    // Scaling by 100, rounding half away from zero and dividing back keeps two decimals: 23.976 ->
    // 2397.6 -> 2398 -> 23.98f.
    const float factor = powf(10.0f, 2.0f);
    const float scaled = static_cast<float>(dRate * factor);
    return roundf(scaled) / factor;
}

bool isDropFrameRate(double dRate)
{
    return rateIsOneOf(dRate, {29.97f, 59.94f});
}

bool isTimecodeBaseRate(double dRate)
{
    return rateIsOneOf(dRate, {25.0f, 30.0f, 29.97f});
}

bool isNtscRate(double dRate)
{
    return rateIsOneOf(dRate, {23.98f, 29.97f, 59.94f});
}

double rateOrFallback(double dRate)
{
    // NaN fails the first test, so 0, negatives, NaN and infinities all give the fallback.
    return dRate > 0.0 && std::isfinite(dRate) ? dRate : kFallbackFrameRate;
}

AVRational frameRateToRational(double dRate)
{
    // A NaN key would break the map's ordering and "find" an arbitrary row.
    const float rounded = roundedFrameRate(dRate);
    if (!std::isnan(rounded)) {
        const auto it = frameRates.find(rounded);
        if (it != frameRates.end())
            return it->second;
    }
    // A rate missing from the table gets the closest fraction av_d2q finds for the unrounded
    // value, with numerator and denominator bounded by INT_MAX.
    return av_d2q(dRate, 2147483647);
}

double commonFrameRate(double dFirst, double dSecond)
{
    const float a = roundedFrameRate(dFirst);
    const float b = roundedFrameRate(dSecond);
    // Any pair not listed, equal rates included, returns dFirst unchanged. A 23.98 sequence rate
    // is returned as given, and a 30 or 60 clip in a 29.97 or 59.94 sequence gets the exact table
    // value. For example, a 50 fps clip in a 23.98 sequence gets twice the exact 23.98 rate.
    if (a == 23.98f) {
        if (b == 24.0f)
            return 24.0;
        if (b == 25.0f || b == 50.0f)
            return 25.0;
    } else if (a == 24.0f) {
        if (b == 23.98f)
            return dSecond;
        if (b == 25.0f || b == 50.0f)
            return 25.0;
    } else if (a == 25.0f) {
        if (b == 23.98f)
            return dSecond;
        if (b == 24.0f)
            return 24.0;
    } else if (a == 29.97f) {
        if (b == 30.0f || b == 60.0f)
            return 30.0;
    } else if (a == 30.0f) {
        if (b == 29.97f || b == 59.94f)
            return tableRate(29.97f);
    } else if (a == 50.0f) {
        if (b == 23.98f)
            return 2.0 * tableRate(23.98f);
        if (b == 24.0f)
            return 48.0;
    } else if (a == 59.94f) {
        if (b == 30.0f || b == 60.0f)
            return 60.0;
    } else if (a == 60.0f) {
        if (b == 29.97f || b == 59.94f)
            return tableRate(59.94f);
    }
    return dFirst;
}

QString rationalTimeString(int32_t iFrames, double dRate)
{
    const AVRational rate = frameRateToRational(dRate);
    if (rate.num == 0 || rate.den == 0)
        return QStringLiteral("0s");
    // The time is iFrames * den / num seconds, computed in 64 bits so the product cannot overflow:
    // 12 frames at 24/1 give 12 over 24, "12/24s".
    return timeString(static_cast<int64_t>(iFrames) * rate.den, rate.num);
}

QString rationalToTimeString(AVRational value)
{
    return timeString(value.num, value.den);
}

QString rationalToTimeString64(int64_t iNum, int64_t iDen)
{
    return timeString(iNum, iDen);
}

double parseRationalTime(const QString& sText)
{
    QString text = sText;
    // Every 's' is removed, not only the suffix. A text without '/' reads as a plain decimal, so
    // "3600s" gives 3600.
    text.remove(QLatin1Char('s'));
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return text.toDouble();
    const double denominator = text.mid(slash + 1).toDouble();
    if (denominator == 0.0)
        return 0.0;
    return text.left(slash).toDouble() / denominator;
}

VideoFormat parseFcpxFormatName(const QString& sName)
{
    const VideoFormat zero;
    VideoFormat format;
    QString name = sName;
    name.remove(QStringLiteral("FFVideoFormat"));
    if (name == QLatin1String("RateUndefined"))
        return zero;

    const int dvAt = name.indexOf(QLatin1String("DV"));
    const bool isDv = dvAt == 0;
    if (dvAt > 0)
        return zero;
    if (isDv)
        name.remove(QStringLiteral("DV"));

    // Any 'i' left after stripping the prefix marks the format as interlaced.
    const bool interlaced = name.contains(QLatin1Char('i'));
    static const QRegularExpression separators(QStringLiteral("[ipx_]"));
    // "1080i5994" splits on i, p, x and _ into ["1080", "5994"]. A name with no separator gives
    // one part and counts as unknown.
    const QStringList parts = name.split(separators, Qt::SkipEmptyParts);
    if (parts.size() == 1)
        return zero;

    // Zero parts skip the size and rate block but still reach the aspect step below.
    if (!parts.isEmpty()) {
        double rate = 0.0;
        if (parts.size() == 2) {
            // With two parts the first part is a height shorthand: only 1080 and 720 set a size,
            // and any other value leaves the size 0 while the rate is still read.
            if (parts[0] == QLatin1String("1080")) {
                format.width = 1920;
                format.height = 1080;
            } else if (parts[0] == QLatin1String("720")) {
                format.width = 1280;
                format.height = 720;
            }
            rate = parts[1].toInt();
        } else {
            format.width = static_cast<uint16_t>(parts[0].toInt());
            format.height = static_cast<uint16_t>(parts[1].toInt());
            rate = parts[2].toInt();
        }
        if (interlaced) {
            // Interlaced names count fields. For example, 5994 is halved to 2997, which is above
            // 1000 and so is divided by 100 to 29.97, then snapped to the table's exact value.
            rate /= 2.0;
            format.fieldDominance = FieldDominance::LowerFirst;
        } else {
            format.fieldDominance = FieldDominance::None;
        }
        if (rate > 1000.0)
            rate /= 100.0;
        const auto exact = frameRates.find(roundedFrameRate(rate));
        if (exact != frameRates.end())
            rate = rationalValue(exact->second);
        format.frameRate = rate;
    }

    const bool fiveParts = parts.size() == 5;
    if (!isDv) {
        // Five parts carry a picture aspect ("_16x9"): the pixels of this size
        // stretched to a 16:9 picture.
        const bool sized = format.width != 0 && format.height != 0;
        // Example: 1440x1080 with a 16:9 part gives (16/9) / (1440/1080) = 1.333.
        format.pixelAspect = fiveParts && sized
                                 ? static_cast<float>((16.0 / 9.0) / (double(format.width) / double(format.height)))
                                 : 1.0f;
    } else if (format.height == 480) {
        // DV names pick a table row by height and by whether an aspect part is present. Other DV
        // heights keep VideoFormat's default pixel aspect.
        format.pixelAspect = checkedAt(pixelAspectRatios, fiveParts ? 3 : 2).ratio;
    } else if (format.height == 576) {
        format.pixelAspect = checkedAt(pixelAspectRatios, fiveParts ? 5 : 4).ratio;
    }
    return format;
}
