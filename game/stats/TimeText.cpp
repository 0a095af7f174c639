/*
 * Turns seconds, averages and ratios into the short texts that the statistics labels show.
 */
#include "game/stats/TimeText.hpp"

#include <cmath>

#include <fmt/format.h>

namespace game::stats {

std::string changeSecondsToTimeString(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // 90061 seconds are 25 hours, 1 minute and 1 second, shown as "01:01:01".
    const std::int64_t hours = (seconds / 3600) % 24;
    const std::int64_t minutes = (seconds / 60) % 60;
    const std::int64_t secs = seconds % 60;
    // Tests the full seconds, not hours, which wraps to 0 after a day: 86400 gives "00:00:00".
    if (seconds < 3600) return fmt::format("{:02}:{:02}", minutes, secs);
    return fmt::format("{:02}:{:02}:{:02}", hours, minutes, secs);
}

std::string FormatUpToTwoDecimals(double value) {
    if (!std::isfinite(value)) return "0";
    // Half away from zero, as the usual "0.##" pattern rounds.
    const double rounded = std::round(value * 100.0) / 100.0;
    std::string text = fmt::format("{:.2f}", rounded);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    // -0.001 rounds to negative zero, and stripping "-0.00" leaves "-0".
    if (text == "-0") text = "0";
    return text;
}

std::string WinPercentText(float winRatio) {
    return FormatUpToTwoDecimals(static_cast<double>(winRatio) * 100.0) + "%";
}

}  // namespace game::stats
