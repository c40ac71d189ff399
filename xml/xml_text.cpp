/*
 * Replaces every UTF-16 unit that XML 1.0 forbids with U+FFFD, checking units one by one and
 * passing over valid surrogate pairs.
 */
#include "xml/xml_text.h"

namespace {

bool isXmlCharacter(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

QString xmlText(const QString& sText)
{
    QString text = sText;
    for (int i = 0; i < text.size(); ++i) {
        // A lone surrogate fails the check below, since D800 to DFFF lies outside both allowed
        // ranges.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a pair: a character beyond U+FFFF
            continue;
        }
        if (!isXmlCharacter(text.at(i).unicode()))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}
