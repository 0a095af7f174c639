/*
 * Trims and compares text without allocating; Trim returns a view into its argument, which must
 * outlive the result.
 */
#include "base/text/Strings.hpp"

namespace text {

namespace {

constexpr bool Blank(char c) { return c == ' ' || c == '\t'; }
// Maps ASCII letters only, whatever the locale; bytes of multi-byte characters must match exactly.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace text
