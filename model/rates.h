#pragma once

#include "model/video_format.h"

#include <QString>
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// Frame rates are doubles in frames per second. Every comparison uses the
// rounded rate, so 23.976 and 23.98 are the same rate.

// The rate rounded to two decimals in single precision (23.976 -> 23.98f).
float roundedFrameRate(double dRate);

bool isDropFrameRate(double dRate);    // 29.97, 59.94
bool isTimecodeBaseRate(double dRate); // 25, 30, 29.97
bool isNtscRate(double dRate);         // 23.98, 29.97, 59.94

// The rate a time is counted in where neither a file nor its sequence names one: the
// XML readers and writers alike, so that frames written read back as the same times.
constexpr double kFallbackFrameRate = 25.0;
// dRate when it is a usable rate (above 0 and finite), else kFallbackFrameRate.
double rateOrFallback(double dRate);

// The exact rate from frameRates, else av_d2q of the unrounded rate.
AVRational frameRateToRational(double dRate);

// A rate that suits a clip of rate dFirst in a sequence of rate dSecond.
double commonFrameRate(double dFirst, double dSecond);

// FCPXML time values, never reduced: 12 frames at 24 fps give "12/24s",
// 48 give "2s". A rate of 0, NaN or infinity gives "0s".
QString rationalTimeString(int32_t iFrames, double dRate);
QString rationalToTimeString(AVRational value);
QString rationalToTimeString64(int64_t iNum, int64_t iDen);

// Seconds of an FCPXML time value ("1001/24000s", "3600s"); unreadable parts
// read as 0, and a zero denominator gives 0.
double parseRationalTime(const QString& sText);

// Size, rate, field dominance and pixel aspect decoded from an FCPXML format
// name such as "FFVideoFormat1080i5994"; all zero for names it does not know.
VideoFormat parseFcpxFormatName(const QString& sName);
