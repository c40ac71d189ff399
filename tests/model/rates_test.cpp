/*
 * Pins the frame-rate helpers. These round rates for display, classify rates as drop-frame,
 * timecode-base or NTSC, and map rates to rationals. They also pick a common rate for two clips,
 * write and parse times in the "n/ds" form, and decode format names such as
 * FFVideoFormat1080i5994. Each test is table-driven: a struct array of inputs and expected
 * results, checked in a loop that streams the input into any failure message.
 */
#include "model/constants.h"
#include "model/rates.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// NaN and infinity appear in several tables to show that each helper gives a neutral result
// instead of a nonsensical one.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(Rates, RoundsToTwoDecimalsInSinglePrecision)
{
    EXPECT_EQ(roundedFrameRate(23.976), 23.98f);
    EXPECT_EQ(roundedFrameRate(24000.0 / 1001.0), 23.98f);
    EXPECT_EQ(roundedFrameRate(29.97002997), 29.97f);
    EXPECT_EQ(roundedFrameRate(59.94005994), 59.94f);
    EXPECT_EQ(roundedFrameRate(24.004), 24.0f);
    EXPECT_EQ(roundedFrameRate(-23.976), -23.98f);
}

TEST(Rates, ClassifiesRates)
{
    // In this table 29.97 is all three kinds, while 59.94 is drop-frame and NTSC but not a
    // timecode base. Only 25 and 30 are timecode bases without being NTSC.
    const struct {
        double rate;
        bool dropFrame, timecodeBase, ntsc;
    } cases[] = {
        {23.976, false, false, true}, {24.0, false, false, false},        {25.0, false, true, false},
        {29.97, true, true, true},    {30000.0 / 1001, true, true, true}, {30.0, false, true, false},
        {50.0, false, false, false},  {59.94, true, false, true},         {60.0, false, false, false},
        {0.0, false, false, false},   {notANumber, false, false, false},  {infinity, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDropFrameRate(c.rate), c.dropFrame) << c.rate;
        EXPECT_EQ(isTimecodeBaseRate(c.rate), c.timecodeBase) << c.rate;
        EXPECT_EQ(isNtscRate(c.rate), c.ntsc) << c.rate;
    }
}

TEST(Rates, FrameRateToRationalPrefersTheTable)
{
    const struct {
        double rate;
        int num, den;
    } cases[] = {
        {23.976, 24000, 1001}, {23.98, 24000, 1001}, {29.97, 30000, 1001}, {59.94, 60000, 1001}, {25.0, 25, 1},
        {60.0, 60, 1},         {12.5, 25, 2},        {0.0, 0, 1},          {notANumber, 0, 0},
    };
    for (const auto& c : cases) {
        // 23.98 maps to 24000/1001 just like 23.976. A rate missing from the table, such as 12.5,
        // still becomes an exact fraction, 25/2. Zero gives 0/1 and NaN gives 0/0.
        const AVRational r = frameRateToRational(c.rate);
        EXPECT_EQ(r.num, c.num) << c.rate;
        EXPECT_EQ(r.den, c.den) << c.rate;
    }
}

TEST(Rates, CommonFrameRateBringsSecondRateToFirstSpeedClass)
{
    // The second rate is shifted to the speed class of the first. With 23.976 and 50, the 50 is
    // halved to 25. With 50 and 23.976, the 23.976 is doubled to 48000/1001. With 30 and 29.97,
    // the 29.97 becomes the exact 30000/1001. For pairs with no such relation, such as 25 with 30
    // or 12.5 with 24, the first rate comes back.
    const struct {
        double first, second, expected;
    } cases[] = {
        {23.976, 24.0, 24.0},
        {23.976, 25.0, 25.0},
        {23.976, 50.0, 25.0},
        {24.0, 23.976, 23.976},
        {24.0, 50.0, 25.0},
        {25.0, 23.976, 23.976},
        {25.0, 24.0, 24.0},
        {29.97, 30.0, 30.0},
        {29.97, 60.0, 30.0},
        {29.97, 59.94, 29.97},
        {30.0, 29.97, 30000.0 / 1001},
        {30.0, 59.94, 30000.0 / 1001},
        {50.0, 23.976, 2 * 24000.0 / 1001},
        {50.0, 24.0, 48.0},
        {59.94, 30.0, 60.0},
        {60.0, 29.97, 60000.0 / 1001},
        {25.0, 30.0, 25.0},
        {24.004, 25.0, 25.0},
        {12.5, 24.0, 12.5},
        {notANumber, 24.0, notANumber},
    };
    for (const auto& c : cases) {
        const double result = commonFrameRate(c.first, c.second);
        // NaN never equals itself, so a NaN expectation is checked with isnan instead of
        // EXPECT_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result));
        else
            EXPECT_EQ(result, c.expected) << c.first << " " << c.second;
    }
}

TEST(Rates, RationalTimeStringsAreNeverReduced)
{
    // One frame at 24000/1001 lasts 1001/24000 s, so 24 frames give 24024/24000s and the fraction
    // is not reduced. When the fraction divides evenly it becomes whole seconds: 24000 frames give
    // 24000*1001/24000 = 1001s. The INT32_MAX row gives 2147483647*1001 = 2149631130647, which
    // needs 64-bit arithmetic.
    const struct {
        int32_t frames;
        double rate;
        const char* text;
    } cases[] = {
        {1, 25.0, "1/25s"},
        {50, 25.0, "2s"},
        {0, 25.0, "0s"},
        {12, 24.0, "12/24s"},
        {48, 24.0, "2s"},
        {1, 23.976, "1001/24000s"},
        {24, 23.976, "24024/24000s"},
        {-25, 25.0, "-1s"},
        {2147483647, 23.976, "2149631130647/24000s"},
        {24000, 23.976, "1001s"},
        // No usable rate: zero time rather than a division by zero.
        {10, 0.0, "0s"},
        {10, notANumber, "0s"},
        {10, infinity, "0s"},
        {10, -infinity, "0s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rationalTimeString(c.frames, c.rate).toStdString(), c.text) << c.frames << " @ " << c.rate;

    EXPECT_EQ(rationalToTimeString(AVRational{3600, 1}), "3600s");
    EXPECT_EQ(rationalToTimeString(AVRational{1001, 24000}), "1001/24000s");
    EXPECT_EQ(rationalToTimeString(AVRational{48, 24}), "2s");
    // A zero denominator gives "0s", matching the zero-time rule for unusable rates above.
    EXPECT_EQ(rationalToTimeString(AVRational{5, 0}), "0s");
    EXPECT_EQ(rationalToTimeString64(int64_t(1) << 40, 3), "1099511627776/3s");
    EXPECT_EQ(rationalToTimeString64(90000, 30), "3000s");
    EXPECT_EQ(rationalToTimeString64(7, 0), "0s");
    // Whole seconds beyond 32 bits are written in full, not wrapped.
    EXPECT_EQ(rationalToTimeString64(int64_t(3) << 32, 1), "12884901888s");
}

TEST(Rates, ParsesRationalTime)
{
    // Text that cannot be parsed, a non-numeric numerator, or a zero denominator all give 0. A
    // plain decimal such as "2.5s" and a negative numerator such as "-1/4s" are both accepted.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"1001/24000s", 1001.0 / 24000.0},
        {"3600s", 3600.0},
        {"0s", 0.0},
        {"12/24s", 0.5},
        {"abc", 0.0},
        {"", 0.0},
        {"5/0s", 0.0},
        {"x/25s", 0.0},
        {"2.5s", 2.5},
        {"-1/4s", -0.25},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseRationalTime(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(Rates, ParsesFcpxFormatNames)
{
    const double ntsc30 = 30000.0 / 1001, ntsc60 = 60000.0 / 1001, ntsc24 = 24000.0 / 1001;
    // Interlaced names expect dominance 3 and progressive names expect 1. Rates of interlaced
    // names are read as halved field rates, so 1080i5994 gives 30000/1001. A "_16x9" suffix
    // changes the pixel aspect: for 1440x1080 it is (16/9)/(1440/1080) = 4/3. Unrecognised names
    // give all zeros. The bare prefix "FFVideoFormat" still gives aspect 1.
    const struct {
        const char* name;
        int width, height;
        double rate;
        int dominance;
        float aspect;
    } cases[] = {
        {"FFVideoFormat1080i5994", 1920, 1080, ntsc30, 3, 1.0f},
        {"FFVideoFormat720p5994", 1280, 720, ntsc60, 1, 1.0f},
        {"FFVideoFormat1080p25", 1920, 1080, 25.0, 1, 1.0f},
        {"FFVideoFormat1080i50", 1920, 1080, 25.0, 3, 1.0f},
        {"FFVideoFormat1080p2398", 1920, 1080, ntsc24, 1, 1.0f},
        {"FFVideoFormat3840x2160p2997", 3840, 2160, ntsc30, 1, 1.0f},
        {"FFVideoFormat640x480p1250", 640, 480, 12.5, 1, 1.0f},
        {"FFVideoFormat576p25", 0, 0, 25.0, 1, 1.0f},
        {"FFVideoFormat1440x1080i50_16x9", 1440, 1080, 25.0, 3, float((16.0 / 9) / (1440.0 / 1080))},
        {"FFVideoFormatDV720x480i5994", 720, 480, ntsc30, 3, 0.9091f},
        {"FFVideoFormatDV720x480i5994_16x9", 720, 480, ntsc30, 3, 1.2121f},
        {"FFVideoFormatDV720x576i50", 720, 576, 25.0, 3, 1.094f},
        {"FFVideoFormatDV720x576i50_16x9", 720, 576, 25.0, 3, 1.4587f},
        {"FFVideoFormatDV1280x1080p25", 1280, 1080, 25.0, 1, 0.0f},
        {"FFVideoFormatRateUndefined", 0, 0, 0.0, 0, 0.0f},
        {"FFVideoFormat1080", 0, 0, 0.0, 0, 0.0f},
        {"FFVideoFormatHDV1080i50", 0, 0, 0.0, 0, 0.0f},
        {"FFVideoFormat", 0, 0, 0.0, 0, 1.0f},
        // Degenerate sizes with a picture aspect keep square pixels.
        {"FFVideoFormat1920x0p25_16x9", 1920, 0, 25.0, 1, 1.0f},
        {"FFVideoFormat0x1080p25_16x9", 0, 1080, 25.0, 1, 1.0f},
    };
    for (const auto& c : cases) {
        const VideoFormat f = parseFcpxFormatName(QString::fromLatin1(c.name));
        EXPECT_EQ(f.width, c.width) << c.name;
        EXPECT_EQ(f.height, c.height) << c.name;
        EXPECT_DOUBLE_EQ(f.frameRate, c.rate) << c.name;
        EXPECT_EQ(f.fieldDominance, c.dominance) << c.name;
        EXPECT_FLOAT_EQ(f.pixelAspect, c.aspect) << c.name;
    }
}
