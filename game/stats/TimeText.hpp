#pragma once
// How the result popup and the profile write times and figures.

#include <cstdint>
#include <string>

namespace game::stats {

// Below one hour "mm:ss", otherwise "hh:mm:ss" with hours within a day
// (whole days are not shown). Negative values read as 0.
std::string changeSecondsToTimeString(std::int64_t seconds);

// At most two decimals, trailing zeros dropped, "." as the separator:
// 66.666 -> "66.67", 50.0 -> "50", 12.5 -> "12.5".
std::string FormatUpToTwoDecimals(double value);

// A fraction shown as a percentage: 0.6667 -> "66.67%".
std::string WinPercentText(float winRatio);

}  // namespace game::stats
