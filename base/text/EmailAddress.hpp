#pragma once
// The tournaments' e-mail address check, shared by the details popup and the
// server: a single left-to-right pass over the code points (no backtracking),
// so its time grows linearly with the text, and texts over a length cap are
// refused before any matching.

#include <cstddef>
#include <string_view>

namespace text {

inline constexpr std::size_t kMaxEmailBytes = 254;

// The whole text, lower-cased, is an address: a dot-separated local part or a
// quoted string, "@", one or more labels each followed by a dot, a final label
// that begins and ends with a letter, and an optional trailing dot. Letters
// include the Unicode ranges U+00A0-U+D7FF, U+F900-U+FDCF and U+FDF0-U+FFEF.
bool IsEmailAddress(std::string_view utf8);

}  // namespace text
