#pragma once
// Checks on player-chosen text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server::text {

// Number of code points, or nothing when `s` is not valid UTF-8.
std::optional<std::size_t> Utf8Length(std::string_view s);
bool HasControlCharacters(std::string_view s);
// < > { }: what rich-text and format strings read as markup.
bool HasMarkupCharacters(std::string_view s);
std::string_view TrimSpaces(std::string_view s);

// A name other players will see: markup and control characters dropped,
// at most `limit` code points.
std::string CleanDisplayName(std::string_view name, std::size_t limit);

// Codes people type (group invites, referral codes): letters and digits
// without the look-alikes 0/O and 1/I, 32 of them, so 8 give 2^40 codes.
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeLength = 8;
std::string RandomCode();
// Trimmed and upper-cased; nothing when it is not a code of the alphabet's letters.
std::optional<std::string> NormaliseCode(std::string_view typed);

}  // namespace server::text
