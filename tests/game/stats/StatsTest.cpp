// The figures of the result popup and the profile, and the reading of the
// statistics replies.

#include <gtest/gtest.h>

#include "game/stats/Core.hpp"
#include "game/stats/TimeText.hpp"

namespace {

using namespace game::stats;

// The cases sit on each side of a change of format. The hour field appears at 3600, so 3599 still
// gives "59:59", and 3725 splits as 1 hour, 2 minutes and 5 seconds. Whole days are dropped but
// the hour field stays, so 86405 gives "00:00:05". A negative input reads as zero.
TEST(TimeText, MinutesBelowAnHourHoursWithinADayFromThere) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},         {59, "00:59"},       {125, "02:05"},          {3599, "59:59"},
        {3600, "01:00:00"},   {3725, "01:02:05"},  {86399, "23:59:59"},     {86400 + 5, "00:00:05"},
        {-30, "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(changeSecondsToTimeString(c.seconds), c.text) << c.seconds;
}

TEST(TimeText, FiguresKeepAtMostTwoDecimals) {
    struct Case {
        float ratio;
        const char* percent;
    } ratios[] = {{0.6667f, "66.67%"}, {0.5f, "50%"}, {0.125f, "12.5%"}, {0, "0%"}, {1, "100%"}, {0.33333f, "33.33%"}};
    for (const auto& c : ratios) EXPECT_EQ(WinPercentText(c.ratio), c.percent) << c.ratio;
    EXPECT_EQ(FormatUpToTwoDecimals(88.0), "88");
    // Values are rounded, not cut: 118.505 goes up to "118.51", while 0.004 rounds to zero and
    // then loses its decimals, as 88.0 does.
    EXPECT_EQ(FormatUpToTwoDecimals(118.505), "118.51");
    EXPECT_EQ(FormatUpToTwoDecimals(0.004), "0");
    EXPECT_EQ(FormatUpToTwoDecimals(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(ParseCore, ReadsTheServersRecordAndRefusesDamagedReplies) {
    CoreParse good = ParseCore(
        R"({"played":3,"won":2,"winRatio":0.6667,"bestTime":{"time":125,"date":"2026-12-20"},"averagetime":213,)"
        R"("averageMoves":88,"currentStreak":2,"bestStreak":2,"bestTimes":[{"time":125,"date":"2026-12-20"}],)"
        R"("serverDate":"2026-12-20T10:00:00Z","displayName":"Ann","extra":true})");
    // The record is dereferenced below, so the test has to stop here when it is missing.
    ASSERT_TRUE(good.core) << good.error;
    EXPECT_EQ(good.core->played, 3);
    ASSERT_TRUE(good.core->bestTime);
    EXPECT_EQ(good.core->bestTime->time, 125);
    EXPECT_EQ(good.core->bestTimes.size(), 1u);

    // Fields may be left out. Without "bestTime" the record still parses and the optional stays
    // empty, which differs from a best time of zero.
    CoreParse noBest = ParseCore(R"({"played":1,"won":0})");
    ASSERT_TRUE(noBest.core);
    EXPECT_FALSE(noBest.core->bestTime);

    // A damaged reply must never pass for a player with no games.
    for (const char* damaged : {"", "null", "[]", "42", "\"text\"", "{\"played\":\"many\"}", "{\"bestTimes\":{}}",
                                "{\"played\":1", "not json"}) {
        CoreParse p = ParseCore(damaged);
        EXPECT_FALSE(p.core) << damaged;
        // A refusal has to carry a text as well as an empty record.
        EXPECT_FALSE(p.error.empty()) << damaged;
    }
}

}  // namespace
