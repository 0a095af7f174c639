#pragma once
// A calendar date and time without a zone, counted in ticks of 100 ns since
// 0001-01-01 00:00:00 (the range 0001..9999). The default value is the
// minimum date-time, which is what an absent or unreadable stored date reads as.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Ostrel {

class DateTime {
public:
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

    static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

    constexpr DateTime() = default;

    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime MaxValue() { return FromTicks(kMaxTicks); }
    // Clamped to the range.
    static constexpr DateTime FromTicks(std::int64_t ticks) {
        DateTime d;
        d.ticks_ = ticks < 0 ? 0 : (ticks > kMaxTicks ? kMaxTicks : ticks);
        return d;
    }
    // Empty when a part is out of range (month 13, February 30 ...).
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0, int millisecond = 0);
    static DateTime FromSysTime(std::chrono::sys_time<Ticks> t) {
        return FromTicks(t.time_since_epoch().count() + kUnixEpochTicks);
    }
    static DateTime FromUnixMilliseconds(std::int64_t ms) { return FromSysTime(std::chrono::sys_time<Ticks>(std::chrono::milliseconds(ms))); }

    constexpr std::int64_t TicksCount() const { return ticks_; }
    std::chrono::sys_time<Ticks> ToSysTime() const { return std::chrono::sys_time<Ticks>(Ticks(ticks_ - kUnixEpochTicks)); }
    std::int64_t ToUnixMilliseconds() const;

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // Clamped to the range, like FromTicks.
    DateTime operator+(Ticks d) const { return FromTicks(ticks_ + d.count()); }
    DateTime operator-(Ticks d) const { return FromTicks(ticks_ - d.count()); }
    Ticks operator-(DateTime other) const { return Ticks(ticks_ - other.ticks_); }
    constexpr auto operator<=>(const DateTime&) const = default;

    // The general date and long time text of the invariant culture:
    // "MM/dd/yyyy HH:mm:ss", e.g. "03/07/2024 14:05:09".
    std::string ToGeneralString() const;
    // Reads that text back. Also accepts single-digit fields, a missing
    // seconds or time part and a 12-hour clock with AM/PM; anything else
    // (or an impossible date) is empty.
    static std::optional<DateTime> ParseGeneral(std::string_view text);

private:
    std::int64_t ticks_ = 0;
};

}  // namespace Ostrel
