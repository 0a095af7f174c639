#pragma once
// Numbers as the wallet shows them: "#,##0.##" (thousands separated, at most
// two decimals, none when whole), and rounding with halves to even.

#include <string>

namespace Ostrel::Wallet {

std::string FormatAmount(double value);
// Replaces every "{0}" (or "{0:...}") in pattern with text.
std::string FillPattern(const std::string& pattern, const std::string& text);
double RoundHalfToEven(double value);

}  // namespace Ostrel::Wallet
