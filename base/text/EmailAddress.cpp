#include "base/text/EmailAddress.hpp"

#include <optional>
#include <string>
#include <vector>

namespace text {
namespace {

// Code points of valid UTF-8, else nothing.
std::optional<std::vector<char32_t>> Decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, cp = c & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xc0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (d & 0x3f);
        }
        i += static_cast<std::size_t>(extra) + 1;
        // ASCII upper case is matched as lower case.
        if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
        out.push_back(cp);
    }
    return out;
}

bool Wide(char32_t c) {
    return (c >= 0x00A0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF);
}
bool Letter(char32_t c) { return (c >= 'a' && c <= 'z') || Wide(c); }
bool Digit(char32_t c) { return c >= '0' && c <= '9'; }
bool LabelEnd(char32_t c) { return Letter(c) || Digit(c); }
bool LabelInside(char32_t c) { return LabelEnd(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool AtomChar(char32_t c) {
    static constexpr std::u32string_view kSigns = U"!#$%&'*+-/=?^_`{|}~";
    return Letter(c) || Digit(c) || kSigns.find(c) != std::u32string_view::npos;
}

bool QuotedChar(char32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x21 ||
           (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7F) || Wide(c);
}
bool EscapedChar(char32_t c) { return (c >= 0x01 && c <= 0x7F && c != 0x0A) || Wide(c); }

using Span = std::u32string_view;

// Runs of atom characters separated by single dots.
bool DotAtom(Span s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            if (s[i + 1] == '.') return false;
        } else if (!AtomChar(s[i])) {
            return false;
        }
    }
    return true;
}

bool Blank(char32_t c) { return c == ' ' || c == '\t'; }

// A quoted string: its characters, escapes and folding white space (blanks,
// optionally after one CR LF that blanks must follow), at most one fold
// between two characters.
bool QuotedString(Span s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    const Span body = s.substr(1, s.size() - 2);
    std::size_t i = 0;
    bool folded = false;  // a fold since the last character
    while (i < body.size()) {
        const char32_t c = body[i];
        if (Blank(c) || c == '\r') {
            if (folded) return false;
            while (i < body.size() && Blank(body[i])) ++i;
            if (i < body.size() && body[i] == '\r') {
                if (i + 1 >= body.size() || body[i + 1] != '\n') return false;
                i += 2;
                if (i >= body.size() || !Blank(body[i])) return false;
                while (i < body.size() && Blank(body[i])) ++i;
            }
            folded = true;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= body.size() || !EscapedChar(body[i + 1])) return false;
            i += 2;
        } else if (QuotedChar(c)) {
            ++i;
        } else {
            return false;
        }
        folded = false;
    }
    return true;
}

// One or more labels each followed by a dot, then a final label. A label may
// hold dots, so the labels need no splitting: the text needs label characters
// throughout, a label end first, a letter last, and somewhere a dot after a
// label end with a letter after it (where the final label can begin).
bool Domain(Span d) {
    if (d.size() < 3 || !LabelEnd(d.front()) || !Letter(d.back())) return false;
    bool split = false;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (!LabelInside(d[i])) return false;
        if (d[i] == '.' && i >= 1 && i + 1 < d.size() && LabelEnd(d[i - 1]) && Letter(d[i + 1])) split = true;
    }
    return split;
}

}  // namespace

bool IsEmailAddress(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > kMaxEmailBytes) return false;
    const auto decoded = Decode(utf8);
    if (!decoded) return false;
    const Span all(decoded->data(), decoded->size());
    // A quoted local part may hold "@"; the domain never does, so the last one splits.
    const std::size_t at = all.rfind(U'@');
    if (at == Span::npos) return false;
    const Span local = all.substr(0, at);
    Span domain = all.substr(at + 1);
    const bool localOk = (!local.empty() && local.front() == '"') ? QuotedString(local) : DotAtom(local);
    if (!localOk) return false;
    if (Domain(domain)) return true;
    return !domain.empty() && domain.back() == '.' && Domain(domain.substr(0, domain.size() - 1));
}

}  // namespace text
