/*
 * Checks xmlText on a table of cases. Characters that XML 1.0 cannot hold each become U+FFFD.
 * These are control characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
 * unpaired surrogates. Allowed text passes unchanged, including DEL, a valid surrogate pair and
 * accented or dashed names.
 */
#include "xml/xml_text.h"

#include <gtest/gtest.h>

TEST(XmlText, CharactersXmlCannotHoldBecomeReplacementCharacters)
{
    const QChar replacement(QChar::ReplacementCharacter);
    // A low surrogate before a high one is not a pair, so both are replaced.
    const struct {
        const char* what;
        QString text;
        QString expected;
    } cases[] = {
        {"control characters", QStringLiteral("c") + QChar(0x10) + QChar(0x0) + QChar(0x1F) + QStringLiteral("d"),
         QStringLiteral("c") + replacement + replacement + replacement + QStringLiteral("d")},
        {"tab, line feed, carriage return and DEL stay", QStringLiteral("a\tb\nc\rd\x7f"),
         QStringLiteral("a\tb\nc\rd\x7f")},
        {"the last characters before and after the surrogates stay",
         QString(QChar(0xD7FF)) + QChar(0xE000) + QChar(0xFFFD), QString(QChar(0xD7FF)) + QChar(0xE000) + QChar(0xFFFD)},
        {"U+FFFE and U+FFFF", QString(QChar(0xFFFE)) + QChar(0xFFFF), QString(replacement) + replacement},
        {"a pair of surrogates stays", QString::fromUcs4(U"\U0001F3AC"), QString::fromUcs4(U"\U0001F3AC")},
        {"unpaired surrogates", QString(QChar(0xDC00)) + QChar(0xD800) + QStringLiteral("x") + QChar(0xD800),
         QString(replacement) + replacement + QStringLiteral("x") + replacement},
        {"nothing to clean", QStringLiteral("Concert – Kamera 1.mov"), QStringLiteral("Concert – Kamera 1.mov")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlText(c.text), c.expected) << c.what;
}
