/*
 * Converts between UTF-8 bytes and code points. Decode does not fail on bad input: it puts a
 * replacement character in the result and reads on. Counting and offsets are worked out from what
 * Decode returns, so each call costs a pass over the whole text.
 */
#include "engine/ui/Utf8.hpp"

namespace engine::ui::utf8 {

std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length; 0 marks a stray continuation byte or an impossible lead. For
    // E2 82 AC, len is 3 and c goes from 2 to 0x82 to 0x20AC.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Checking the length first keeps the loop from reading past the end on a cut-off sequence.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb >> 6) != 0x2) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms and surrogates are malformed too.
    if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) ||
               c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Steps one byte, not len, so a good character after a broken lead survives: E2 41 gives
      // U+FFFD, then A.
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Encode(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) Append(out, c);
  return out;
}

std::size_t OffsetOf(std::string_view s, int n) {
  std::string prefix = Encode([&] {
    auto all = Decode(s);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < all.size()) all.resize(static_cast<size_t>(n));
    return all;
  }());
  return prefix.size();
}

int Count(std::string_view s) { return static_cast<int>(Decode(s).size()); }

}  // namespace engine::ui::utf8
