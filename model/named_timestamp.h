#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// A name with a date-time and an optional number, as one text:
// "run-2024_03_05-07_08_09" or "clip.mov-2024_03_05-07_08_09-1234". Names log
// files, log folders and cache files.
struct NamedTimestamp {
    QString name;
    QDateTime dateTime;
    int64_t number = 0; // 0 when there is none
    QString text;

    NamedTimestamp() = default;
    // A negative iNumber stands for none: the text then ends with the time.
    NamedTimestamp(const QString& sName, const QDateTime& dtStamp, int64_t iNumber = -1);

    // Reads a stamp text back. A name that itself contains "-" does not
    // survive; a text without the stamp's form keeps the previous values.
    void parse(const QString& sText);
};
