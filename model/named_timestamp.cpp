/*
 * Builds and parses keys of the form "name-yyyy_MM_dd-HH_mm_ss[-number]", which MediaFile uses as
 * its cache name.
 */
#include "named_timestamp.h"

#include <QStringList>

namespace {

QString twoDigits(int iValue)
{
    return QStringLiteral("%1").arg(iValue, 2, 10, QLatin1Char('0'));
}

} // namespace

NamedTimestamp::NamedTimestamp(const QString& sName, const QDateTime& dtStamp, int64_t iNumber)
    : name(sName), dateTime(dtStamp), number(iNumber < 0 ? 0 : iNumber)
{
    // The name is joined, not substituted: a file name holding "%1" stays intact.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    text = sName + QLatin1Char('-') + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) +
           QLatin1Char('_') + twoDigits(date.month()) + QLatin1Char('_') + twoDigits(date.day()) + QLatin1Char('-') +
           twoDigits(time.hour()) + QLatin1Char('_') + twoDigits(time.minute()) + QLatin1Char('_') +
           twoDigits(time.second());
    // A negative number leaves out the suffix, while the number field stores 0.
    if (iNumber >= 0)
        text += QLatin1Char('-') + QString::number(iNumber);
}

void NamedTimestamp::parse(const QString& sText)
{
    text = sText;
    // The parts are name, date, time and an optional number. With fewer than three parts only text
    // is set, and the other fields keep their values.
    const QStringList parts = sText.split(QLatin1Char('-'));
    if (parts.size() < 3)
        return;
    name = parts[0];
    dateTime = QDateTime::fromString(parts[1] + QLatin1Char('-') + parts[2], QStringLiteral("yyyy_MM_dd-HH_mm_ss"));
    number = parts.size() > 3 ? parts[3].toLongLong() : 0;
}
