/*
 * Looks up result and question codes in the text tables and translates the text found.
 */
#include "texts.h"

#include "model/constants.h"

#include <QCoreApplication>

namespace {

QString translatedText(const QHash<int32_t, const char*>& table, int32_t iCode)
{
    // A code missing from the table gives nullptr, hence an empty string.
    const char* text = table.value(iCode, nullptr);
    return text ? QCoreApplication::translate("appCommon", text) : QString();
}

} // namespace

QString errorText(int32_t iCode)
{
    return translatedText(errorTexts, iCode);
}

QString questionText(int32_t iCode)
{
    return translatedText(questionTexts, iCode);
}
