/*
 * Converts between a tick count and calendar fields, Unix milliseconds and text. The tick count is
 * the only state: Civil takes the whole days out of it for the date getters, TimeOfDay the
 * remainder for the clock getters. In the other direction ParseGeneral reads the fields and hands
 * them to FromParts, which checks them and builds the ticks.
 */
#include "common/storage/DateTime.hpp"

#include <cctype>
#include <cstdio>

namespace Ostrel {

namespace {

using namespace std::chrono;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// Days from 0001-01-01 to the Unix epoch in the proleptic Gregorian calendar.
constexpr std::int64_t kEpochDays = DateTime::kUnixEpochTicks / kTicksPerDay;

// Ticks are never negative, so the division rounds down to whole days. Subtracting the epoch days
// (719162) gives the day count sys_days expects, with 0 for 1970-01-01.
year_month_day Civil(std::int64_t ticks) {
    return year_month_day(sys_days(days(ticks / kTicksPerDay - kEpochDays)));
}

std::int64_t TimeOfDay(std::int64_t ticks) { return ticks % kTicksPerDay; }

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond) {
    // Range checks come first because the casts to unsigned below would turn a negative month or
    // day into a large number.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    // Catches days the month lacks, such as 29 February 2023, which pass the check for 1 to 31.
    if (!ymd.ok()) return std::nullopt;
    // The chrono count is negative before 1970; adding the epoch days makes 0001-01-01 day 0.
    std::int64_t days_since = sys_days(ymd).time_since_epoch().count() + kEpochDays;
    std::int64_t ticks = days_since * kTicksPerDay +
                         ((hour * 60LL + minute) * 60LL + second) * kTicksPerSecond + millisecond * 10'000LL;
    return FromTicks(ticks);
}

std::int64_t DateTime::ToUnixMilliseconds() const {
    // Floor division: dates before 1970 round towards the past, as the clock does.
    std::int64_t t = ticks_ - kUnixEpochTicks;
    std::int64_t ms = t / 10'000;
    // Division truncates towards zero: one tick before the epoch gives 0 with remainder -1, which
    // this corrects to -1 ms.
    if (t % 10'000 < 0) --ms;
    return ms;
}

int DateTime::Year() const { return static_cast<int>(Civil(ticks_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks_).day())); }
int DateTime::Hour() const { return static_cast<int>(TimeOfDay(ticks_) / (3600 * kTicksPerSecond)); }
int DateTime::Minute() const { return static_cast<int>(TimeOfDay(ticks_) / (60 * kTicksPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(TimeOfDay(ticks_) / kTicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(TimeOfDay(ticks_) / 10'000 % 1000); }

// Fractions of a second are dropped, so reading the text back gives the start of that second.
std::string DateTime::ToGeneralString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", Month(), Day(), Year(), Hour(), Minute(),
                  Second());
    return buf;
}

std::optional<DateTime> DateTime::ParseGeneral(std::string_view text) {
    std::size_t i = 0;
    auto skip_spaces = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    // Reads 1..max_digits digits.
    auto number = [&](int max_digits, int& out) {
        int digits = 0;
        out = 0;
        while (i < text.size() && digits < max_digits && std::isdigit(static_cast<unsigned char>(text[i]))) {
            out = out * 10 + (text[i++] - '0');
            ++digits;
        }
        return digits > 0;
    };
    auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };

    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    skip_spaces();
    if (!number(2, month) || !expect('/') || !number(2, day) || !expect('/')) return std::nullopt;
    std::size_t year_start = i;
    // At most four digits are read and fewer are refused, so "24" is not taken for the year 24.
    if (!number(4, year) || i - year_start != 4) return std::nullopt;
    skip_spaces();
    if (i < text.size()) {
        if (!number(2, hour) || !expect(':') || !number(2, minute)) return std::nullopt;
        // Seconds may be left out, but a second colon must be followed by at least one digit.
        if (expect(':') && !number(2, second)) return std::nullopt;
        skip_spaces();
        if (i < text.size()) {
            auto upper = [&](std::size_t k) { return std::toupper(static_cast<unsigned char>(text[k])); };
            if (i + 1 >= text.size() || upper(i + 1) != 'M' || (upper(i) != 'A' && upper(i) != 'P'))
                return std::nullopt;
            bool pm = upper(i) == 'P';
            i += 2;
            if (hour < 1 || hour > 12) return std::nullopt;
            // 12 AM becomes 0 and 12 PM stays 12, while 2 PM becomes 14.
            hour = (hour % 12) + (pm ? 12 : 0);
        }
        skip_spaces();
        if (i != text.size()) return std::nullopt;
    }
    // Values such as month 13 or a 24-hour clock's hour 24 are refused here, as the digit reading
    // sets no upper limit on them.
    return FromParts(year, month, day, hour, minute, second);
}

}  // namespace Ostrel
