#pragma once
// Just enough UTF-8 for text editing: code points in, code points out.

#include <string>
#include <string_view>
#include <vector>

namespace engine::ui::utf8 {

// Malformed bytes decode as U+FFFD, one per byte.
std::vector<char32_t> Decode(std::string_view s);
void Append(std::string& out, char32_t c);
std::string Encode(const std::vector<char32_t>& cps);
// Byte offset of the n-th code point (the end when beyond).
std::size_t OffsetOf(std::string_view s, int n);
int Count(std::string_view s);

}  // namespace engine::ui::utf8
