#pragma once
// Small text helpers the protocol code needs on both sides (header names,
// header values, tag attributes): one copy instead of one per parser.

#include <string_view>

namespace text {

// Without leading and trailing spaces and tabs (HTTP's optional whitespace).
std::string_view Trim(std::string_view s);

// Equal but for ASCII case (header names, tag names).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace text
