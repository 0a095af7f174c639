/*
 * Judges and cleans text that players type, and makes and reads the short codes they pass on. The
 * checks refuse a string as a whole, while the display name cleaner drops single characters and
 * keeps the rest. Drawn and typed codes share one length and alphabet, so a drawn code comes
 * through NormaliseCode unchanged.
 */
#include "server/functions/Text.hpp"

#include "server/SecretBox.hpp"

#include <algorithm>

namespace server::text {

std::optional<std::size_t> Utf8Length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        char32_t cp;
        if (c < 0x80) {
            extra = 0;
            cp = c;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return std::nullopt;
        }
        // A lead byte at index 4 of 6 bytes that wants two more gives 4 + 2 >= 6 and stops here,
        // before s[i + k] could read past the end.
        if (i + extra >= s.size()) return std::nullopt;  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point are not text.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is picked by the number of continuation bytes: C3 A9 gives 0xE9, at least
        // 0x80, and passes; C0 80 gives 0 and is refused.
        if (cp < kMin[extra] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return std::nullopt;
        i += extra + 1;
        ++count;
    }
    return count;
}

bool HasControlCharacters(std::string_view s) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool HasMarkupCharacters(std::string_view s) {
    return s.find_first_of("<>{}") != std::string_view::npos;
}

// Strips the space character only, not tabs or line breaks. The result points into the caller's
// text and must not outlive it.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Dropped characters still use up the limit: "a<b" with limit 2 gives "a".
std::string CleanDisplayName(std::string_view name, std::size_t limit) {
    std::string out;
    std::size_t points = 0;
    for (std::size_t i = 0; i < name.size() && points < limit; ++points) {
        const auto c = static_cast<unsigned char>(name[i]);
        std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        len = std::min(len, name.size() - i);
        const std::string_view piece = name.substr(i, len);
        if (!(len == 1 && (HasControlCharacters(piece) || HasMarkupCharacters(piece)))) out.append(piece);
        i += len;
    }
    return out;
}

std::string RandomCode() { return RandomAlphanumeric(kCodeLength, kCodeAlphabet); }

// " abcd2345 " becomes "ABCD2345"; a code with a 0 or 1 in it is refused, not corrected.
std::optional<std::string> NormaliseCode(std::string_view typed) {
    const std::string_view code = TrimSpaces(typed);
    if (code.size() != kCodeLength) return std::nullopt;
    std::string out;
    for (char c : code) {
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (kCodeAlphabet.find(up) == std::string_view::npos) return std::nullopt;
        out += up;
    }
    return out;
}

}  // namespace server::text
