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

}  // namespace server::text
