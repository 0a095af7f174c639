/*
 * Turns amounts into the wallet's display text and fills placeholders in its text patterns,
 * without keeping any state.
 */
#include "wallet/WalletFormat.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Ostrel::Wallet {

double RoundHalfToEven(double value) { return std::nearbyint(value); }  // the default rounding mode is to even

std::string FormatAmount(double value) {
    // NaN and infinity have no digits to show and cannot go through the integer conversion below.
    if (!std::isfinite(value)) return "0";
    const bool negative = value < 0;
    // Working in whole hundredths lets a rounded fraction carry into the whole part: 1.999 becomes
    // 200 and shows as "2". 1234.5 becomes 123450, then 1234 and 50, and shows as "1,234.5".
    const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(value) * 100.0));
    std::int64_t whole = hundredths / 100;
    const int cents = static_cast<int>(hundredths % 100);
    std::string digits = std::to_string(whole);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (cents != 0) {
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
    }
    // No minus sign on a value that rounds to zero, so -0.004 gives "0".
    return negative && (whole != 0 || cents != 0) ? "-" + out : out;
}

std::string FillPattern(const std::string& pattern, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 2, "{0") == 0) {
            const auto close = pattern.find('}', i);
            if (close != std::string::npos && (close == i + 2 || pattern[i + 2] == ':')) {
                out += text;
                // Continues after the brace, so inserted text is not searched for placeholders.
                i = close + 1;
                continue;
            }
        }
        out += pattern[i++];
    }
    return out;
}

}  // namespace Ostrel::Wallet
