/*
 * Turns a sequence name into a single folder name for the logs.
 */
#include "model/sync_log_name.h"

namespace {
constexpr int kMaxLength = 100;

bool isForbidden(QChar c)
{
    static const QString sForbidden = QStringLiteral("/\\:*?\"<>|");
    // Codes below 0x20 and 0x7F cover the ASCII controls, and Other_Control adds the C1 range.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
           sForbidden.contains(c);
}
} // namespace

QString syncLogName(const QString& sName)
{
    QString sSafe;
    sSafe.reserve(sName.size());
    for (const QChar c : sName)
        sSafe += isForbidden(c) ? QLatin1Char('_') : c;
    int iFirst = 0;
    while (iFirst < sSafe.size() && sSafe.at(iFirst) == QLatin1Char('.'))
        ++iFirst;
    // Example: "..abc" keeps "abc". The length is counted in UTF-16 units.
    sSafe = sSafe.mid(iFirst, kMaxLength);
    // A cut must not leave half of a surrogate pair behind.
    if (!sSafe.isEmpty() && QChar(sSafe.back()).isHighSurrogate())
        sSafe.chop(1);
    // An empty name, or one such as "...", gives "sequence".
    return sSafe.isEmpty() ? QStringLiteral("sequence") : sSafe;
}
