/*
 * Finds names in free text that mark a secret and replaces the value after each with three
 * asterisks, leaving the rest as it was. MaskSecrets makes one pass from left to right: it
 * collects a name, asks IsSecretName, checks the quoting and the separator, then works out where
 * the value ends from the way it is written. It does not parse JSON, so mixed text such as a
 * header dump with a JSON body can go through it in one call.
 */
#include "base/log/Secrets.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace engine::log {

namespace {

// The hyphen and underscore keep X-Api-Key or api_key in one piece. The cast matters because
// isalnum is undefined for negative char values.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A quote, possibly escaped any number of times ("\"" inside a JSON string):
// returns its length at i (backslashes + 1), or 0.
std::size_t QuoteAt(std::string_view t, std::size_t i) {
    std::size_t k = i;
    while (k < t.size() && t[k] == '\\') ++k;
    return (k < t.size() && t[k] == '"') ? k - i + 1 : 0;
}

}  // namespace

bool IsSecretName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto view = std::string_view(lower);
    // The token test looks at the end only: accessToken matches, token_count does not.
    if (view.find("secret") != std::string_view::npos || view.find("password") != std::string_view::npos ||
        view.find("passwd") != std::string_view::npos || view.ends_with("token"))
        return true;
    static constexpr std::array<std::string_view, 10> kExact = {
        "authorization", "accesskeyid", "accesskey", "credential", "x-amz-credential",
        "x-amz-signature", "signature", "apikey", "api_key", "x-api-key"};
    return std::find(kExact.begin(), kExact.end(), view) != kExact.end();
}

std::string MaskSecrets(std::string_view t) {
    std::string out;
    std::size_t copied = 0;  // t[copied..] is not yet in out
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        if (!IsNameChar(t[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < n && IsNameChar(t[i])) ++i;
        if (!IsSecretName(t.substr(start, i - start))) continue;

        // The name's own quoting: none, "name" or an escaped \"name\".
        std::size_t quote = 0;
        if (start > 0 && t[start - 1] == '"') {
            std::size_t b = start - 1;
            while (b > 0 && t[b - 1] == '\\') --b;
            // Counted as QuoteAt counts, backslashes plus one, so a plain quote gives 1 and \"
            // gives 2; the closing quote must have the same length.
            quote = start - b;
        }
        std::size_t j = i;
        if (quote != 0) {
            if (QuoteAt(t, j) != quote) continue;
            j += quote;
        }
        while (j < n && IsBlank(t[j])) ++j;
        if (j >= n || (t[j] != ':' && t[j] != '=')) continue;
        const char sep = t[j++];
        while (j < n && IsBlank(t[j])) ++j;
        if (j >= n) continue;

        std::size_t from = j;
        std::size_t to = j;
        std::size_t value_quote = QuoteAt(t, j);
        // In {"token":"abc"} the value runs from index 10 to 13, between its quotes, which gives
        // {"token":"***"}. An escaped character is skipped as a pair so that \" does not end the
        // value.
        if (value_quote == 1) {
            from = j + 1;
            to = from;
            while (to < n && t[to] != '"') to += (t[to] == '\\' && to + 1 < n) ? 2 : 1;
            to = std::min(to, n);
        } else if (value_quote > 1) {
            // An escaped value ends at the next quote with the same escaping as its opening one;
            // with no such quote it runs to the end of the text.
            std::string_view closing = t.substr(j, value_quote);
            from = j + value_quote;
            to = std::min(t.find(closing, from), n);
        } else if (t[j] == '{' || t[j] == '[' || t.substr(j, 4) == "null") {
            continue;  // nested values are scanned for their own keys; null holds nothing
        } else if (quote == 0 && sep == ':') {
            to = t.find_first_of("\r\n", j);  // a header line: the rest of it
        } else if (sep == '=') {
            // A pair ends at a delimiter: token=abc&x=1 becomes token=***&x=1.
            to = t.find_first_of("&,; \t\r\n\"'", j);
        } else {
            // An unquoted value after a quoted name, such as the number in {"token":123}, ends
            // before the brace.
            to = t.find_first_of(",}] \t\r\n\\", j);
        }
        if (to == std::string_view::npos) to = n;
        // An empty value has nothing to hide; scanning goes on from the end of the name.
        if (to <= from) continue;
        if (out.empty()) out.reserve(n);
        out.append(t.substr(copied, from - copied));
        out.append("***");
        // Both positions jump past the value, so it is neither copied nor searched for names.
        copied = to;
        i = to;
    }
    if (copied == 0) return std::string(t);
    out.append(t.substr(copied));
    return out;
}

}  // namespace engine::log
