/*
 * Checks that NamedTimestamp joins a name, a date-time and an optional number into dash-separated
 * text, and that parse reads such text back into its parts.
 */
#include "model/named_timestamp.h"

#include <gtest/gtest.h>

namespace {

// Each field here is a single digit, so the expected texts show zero padding, for example 3
// becoming 03.
const QDateTime stampTime(QDate(2024, 3, 5), QTime(7, 8, 9));

} // namespace

TEST(NamedTimestamp, BuildsTextWithOptionalNumber)
{
    const NamedTimestamp plain(QStringLiteral("run"), stampTime);
    EXPECT_EQ(plain.text, "run-2024_03_05-07_08_09");
    EXPECT_EQ(plain.number, 0);

    const NamedTimestamp numbered(QStringLiteral("run"), stampTime, 12345);
    EXPECT_EQ(numbered.text, "run-2024_03_05-07_08_09-12345");
    EXPECT_EQ(NamedTimestamp(QStringLiteral("a"), stampTime, 0).text, "a-2024_03_05-07_08_09-0");
    // Year 987 is padded to four digits as 0987, and zero seconds are written as 00.
    EXPECT_EQ(NamedTimestamp(QStringLiteral("old"), QDateTime(QDate(987, 12, 31), QTime(23, 59, 0))).text,
              "old-0987_12_31-23_59_00");
}

TEST(NamedTimestamp, KeepsNamesHoldingPlaceholders)
{
    EXPECT_EQ(NamedTimestamp(QStringLiteral("take %1 %2.xml"), stampTime).text, "take %1 %2.xml-2024_03_05-07_08_09");
}

TEST(NamedTimestamp, ParsesItsOwnTextBack)
{
    // The values -1 and 5000000000, which does not fit in 32 bits, both survive the round trip, so
    // the sign and the full 64-bit value are kept.
    for (int64_t number : {int64_t(-1), int64_t(12345), int64_t(5000000000)}) {
        const NamedTimestamp written(QStringLiteral("run"), stampTime, number);
        NamedTimestamp read;
        read.parse(written.text);
        EXPECT_EQ(read.name, "run");
        EXPECT_EQ(read.dateTime, stampTime);
        EXPECT_EQ(read.number, written.number);
        EXPECT_EQ(read.text, written.text);
    }
}

TEST(NamedTimestamp, ParseOfOtherTexts)
{
    NamedTimestamp dashed;
    // A dash inside the name breaks parsing: "my-clip" reads back as name "my", and the remaining
    // fields no longer form a valid date-time.
    dashed.parse(NamedTimestamp(QStringLiteral("my-clip"), stampTime).text);
    EXPECT_EQ(dashed.name, "my");
    EXPECT_FALSE(dashed.dateTime.isValid());

    NamedTimestamp kept(QStringLiteral("run"), stampTime, 7);
    // For text with no stamp, only text is replaced. The earlier name, date-time and number stay
    // as they were.
    kept.parse(QStringLiteral("no-stamp"));
    EXPECT_EQ(kept.text, "no-stamp");
    EXPECT_EQ(kept.name, "run");
    EXPECT_EQ(kept.dateTime, stampTime);
    EXPECT_EQ(kept.number, 7);
}
