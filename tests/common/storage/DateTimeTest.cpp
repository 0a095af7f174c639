/*
 * Checks a date type that counts 100-nanosecond ticks from the start of year 1. Values built from
 * calendar parts, ticks or Unix milliseconds are compared with each other and with fixed numbers,
 * including both ends of the range. The general text form is then written and read back, and a
 * table of inputs sets out which spellings the parser takes.
 */
#include "common/storage/DateTime.hpp"

#include <gtest/gtest.h>

using Ostrel::DateTime;

TEST(DateTime, TicksCountFromYearOne) {
    EXPECT_EQ(DateTime::MinValue().TicksCount(), 0);
    EXPECT_EQ(DateTime::MinValue().Year(), 1);
    EXPECT_EQ(DateTime::MinValue().Month(), 1);
    EXPECT_EQ(DateTime::MinValue().Day(), 1);
    // 719,162 days lie between 1 January of year 1 and 1 January 1970, and 719,162 times
    // 864,000,000,000 ticks a day gives this number.
    EXPECT_EQ(DateTime::FromParts(1970, 1, 1)->TicksCount(), 621'355'968'000'000'000);
    EXPECT_EQ(DateTime::FromParts(1, 1, 2)->TicksCount(), 864'000'000'000);
    auto max = *DateTime::FromParts(9999, 12, 31, 23, 59, 59, 999);
    // The largest value ends at .9999999 seconds and the one built from parts at .9990000, a
    // difference of 9,999 ticks.
    EXPECT_EQ(DateTime::MaxValue().TicksCount() - max.TicksCount(), 9'999);
    // Values outside the range are clamped: negative ticks become the minimum, and adding to the
    // maximum leaves it unchanged.
    EXPECT_EQ(DateTime::FromTicks(-5), DateTime::MinValue());
    EXPECT_EQ(DateTime::MaxValue() + DateTime::Ticks(1), DateTime::MaxValue());
}

TEST(DateTime, UnixMillisecondsConvertBothWays) {
    auto t = DateTime::FromUnixMilliseconds(1'700'000'000'123);
    EXPECT_EQ(t.Year(), 2023);
    EXPECT_EQ(t.Month(), 11);
    EXPECT_EQ(t.Day(), 14);
    EXPECT_EQ(t.Hour(), 22);
    EXPECT_EQ(t.Minute(), 13);
    EXPECT_EQ(t.Second(), 20);
    EXPECT_EQ(t.Millisecond(), 123);
    EXPECT_EQ(t.ToUnixMilliseconds(), 1'700'000'000'123);
    // One tick before the epoch is a small fraction of a millisecond. The conversion rounds down
    // to -1; truncating toward zero would give 0 and merge it with the epoch.
    EXPECT_EQ((DateTime::FromParts(1970, 1, 1).value() - DateTime::Ticks(1)).ToUnixMilliseconds(), -1);
    EXPECT_EQ(*DateTime::FromParts(2000, 2, 29, 12) - *DateTime::FromParts(2000, 2, 28, 12),
              std::chrono::hours(24));
}

TEST(DateTime, GeneralTextRoundTripsToTheSecond) {
    for (auto t : {DateTime::MinValue(), *DateTime::FromParts(2024, 2, 29, 0, 0, 1), *DateTime::FromParts(1999, 12, 31, 23, 59, 59),
                   DateTime::MaxValue()}) {
        auto back = DateTime::ParseGeneral(t.ToGeneralString());
        ASSERT_TRUE(back) << t.ToGeneralString();
        // The text has no fraction, so the integer division drops the ticks below a whole second.
        // Of these values only MaxValue has any, and it loses 9,999,999.
        EXPECT_EQ(back->TicksCount(), t.TicksCount() / 10'000'000 * 10'000'000) << t.ToGeneralString();
    }
    EXPECT_EQ(DateTime::MinValue().ToGeneralString(), "01/01/0001 00:00:00");
    EXPECT_EQ(DateTime::MaxValue().ToGeneralString(), "12/31/9999 23:59:59");
}

TEST(DateTime, ParsingAcceptsTheGeneralFormsAndRejectsTheRest) {
    struct Case {
        const char* text;
        // An empty value means that the parser must reject the text.
        std::optional<DateTime> expected;
    };
    for (const auto& [text, expected] : {
             // The month comes first, and the time may be left out or lack seconds. With a suffix
             // the hour is on a twelve-hour clock: 2 PM becomes 14, 12 am becomes 0 and 12 PM
             // stays 12. So 13 with PM is rejected, as are impossible dates, two-digit years and
             // trailing words.
             Case{"03/07/2024 14:05:09", DateTime::FromParts(2024, 3, 7, 14, 5, 9)},
             Case{" 3/7/2024 2:05:09 PM ", DateTime::FromParts(2024, 3, 7, 14, 5, 9)},
             Case{"3/7/2024 12:05:09 am", DateTime::FromParts(2024, 3, 7, 0, 5, 9)},
             Case{"3/7/2024 12:05 PM", DateTime::FromParts(2024, 3, 7, 12, 5, 0)},
             Case{"2/29/2024", DateTime::FromParts(2024, 2, 29)},
             Case{"", std::nullopt},
             Case{"yesterday", std::nullopt},
             Case{"02/29/2023 10:00:00", std::nullopt},
             Case{"13/01/2024 00:00:00", std::nullopt},
             Case{"00/10/2024 00:00:00", std::nullopt},
             Case{"1/1/24 00:00:00", std::nullopt},
             Case{"01/01/0000 00:00:00", std::nullopt},
             Case{"01/01/2024 24:00:00", std::nullopt},
             Case{"01/01/2024 10:60:00", std::nullopt},
             Case{"01/01/2024 13:00:00 PM", std::nullopt},
             Case{"01/01/2024 10:00:00 XM", std::nullopt},
             Case{"01/01/2024 10:00:00 later", std::nullopt},
             Case{"01/01/2024 10:00:", std::nullopt},
             Case{"2024-01-01T00:00:00", std::nullopt},
         }) {
        EXPECT_EQ(DateTime::ParseGeneral(text), expected) << '"' << text << '"';
    }
}
