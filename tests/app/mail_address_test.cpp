/*
 * Runs isSingleMailAddress over a table. Plain addresses with dots, plus, hyphens or non-ASCII
 * letters pass. Every form that could name a second mailbox or carry extra lines fails: list
 * separators, groups, quoting, comments, escapes, brackets, domain literals, blanks, control
 * characters and a Unicode line separator.
 */
#include "app/mail_address.h"

#include <gtest/gtest.h>

namespace {

TEST(MailAddressTest, OnlyOneMailboxPasses)
{
    // sName labels the row and bSingle is the expected answer.
    const struct {
        const char* sName;
        QString sAddress;
        bool bSingle;
    } cases[] = {
        {"plain", QStringLiteral("ann@example.org"), true},
        {"dots, plus and hyphen", QStringLiteral("first.last+tag@sub.my-company.co"), true},
        {"letters beyond ASCII", QStringLiteral("zoë@exämple.test"), true},
        {"empty", QString(), false},
        {"no local part", QStringLiteral("@example.org"), false},
        {"no domain", QStringLiteral("ann@"), false},
        {"two at signs", QStringLiteral("a@b@example.org"), false},
        {"comma list", QStringLiteral("a,b@example.org"), false},
        {"semicolon list", QStringLiteral("a;b@example.org"), false},
        {"group syntax", QStringLiteral("team:a@example.org;"), false},
        {"quoted local part", QStringLiteral("\"a,b\"@example.org"), false},
        {"comment", QStringLiteral("a(b)@example.org"), false},
        {"backslash", QStringLiteral("a\\,b@example.org"), false},
        {"angle brackets", QStringLiteral("a@example.org>, <b@example.org"), false},
        {"domain literal", QStringLiteral("a@[192.0.2.1]"), false},
        {"blank", QStringLiteral("a b@example.org"), false},
        {"CR LF", QStringLiteral("a@example.org\r\nRCPT TO:<b@example.org>"), false},
        {"tab", QStringLiteral("a\t@example.org"), false},
        {"DEL", QStringLiteral("a\x7f@example.org"), false},
        {"line separator", QStringLiteral("a@example.org\u2028"), false},
    };
    // EXPECT_EQ does not stop the loop, so all rows run even after a failure; SCOPED_TRACE puts
    // the row's name on any failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(isSingleMailAddress(c.sAddress), c.bSingle);
    }
}

} // namespace
