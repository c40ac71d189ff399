/*
 * Checks parsing, ordering and formatting of AppVersion. Each text case is parsed with
 * parseVersion and compared field by field. Comparison ignores the suffix. versionString is
 * checked against programVersion, which these cases fix at 2.1.2.
 */
#include "model/app_version.h"

#include <gtest/gtest.h>

TEST(AppVersion, ParsesTextForms)
{
    // A part that cannot be read becomes 0: "x" gives minor 0, and 70000 gives major 0 because it
    // does not fit in 16 bits. Parts after the third are dropped, and a leading space is accepted.
    const struct {
        const char* text;
        uint16_t major, minor, patch;
        const char* suffix;
    } cases[] = {
        {"2.1", 2, 1, 0, ""},         {"2.1.2 beta", 2, 1, 2, "beta"}, {"", 0, 0, 0, ""},
        {"3.x.7", 3, 0, 7, ""},       {"1.2.3.4", 1, 2, 3, ""},        {" 1.2", 1, 2, 0, ""},
        {"70000.1.1", 0, 1, 1, ""},
    };
    for (const auto& c : cases) {
        const AppVersion v = parseVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.suffix, QString::fromLatin1(c.suffix)) << c.text;
    }
}

TEST(AppVersion, OrdersNumericallyIgnoringSuffix)
{
    EXPECT_GT(parseVersion("2.10.0"), parseVersion("2.9.9"));
    EXPECT_EQ(parseVersion("1.6.0 rc"), parseVersion("1.6.0"));
    // A default AppVersion counts as older than the running program's version.
    EXPECT_LT(AppVersion(), programVersion);
}

TEST(AppVersion, FormatsParts)
{
    EXPECT_EQ(versionString(programVersion, 2), "2.1");
    EXPECT_EQ(versionString(programVersion, 3), "2.1.2");
    EXPECT_EQ(versionString(programVersion, 1), "2");
    // The final flag decides whether the suffix follows the numbers after a space.
    EXPECT_EQ(versionString(AppVersion(1, 6, 0, "rc"), 3, true), "1.6.0 rc");
    EXPECT_EQ(versionString(AppVersion(1, 6, 0, "rc"), 3, false), "1.6.0");
}
