#include "wallet/AddressCheck.hpp"

#include <re2/re2.h>

#include "engine/ui/Utf8.hpp"

namespace Ostrel::Wallet {

namespace {

// The pattern as the address rule gives it, in RE2's notation (\x{...} for
// the Unicode ranges). RE2 never backtracks, so a long run of labels that
// almost matches costs no more than any other text of its length.
#define U_RANGES "\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}"
constexpr const char* kPattern =
    "((([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+(\\.([a-z]|\\d|[!#\\$%&'\\*\\+\\-\\/=\\?\\^_`{\\|}~]|[" U_RANGES
    "])+)*)|((\\x22)((((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?(([\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]|\\x21|["
    "\\x23-\\x5b]|[\\x5d-\\x7e]|[" U_RANGES "])|(\\\\([\\x01-\\x09\\x0b\\x0c\\x0d-\\x7f]|[" U_RANGES
    "]))))*(((\\x20|\\x09)*(\\x0d\\x0a))?(\\x20|\\x09)+)?(\\x22)))"
    "@((([a-z]|\\d|[" U_RANGES "])|(([a-z]|\\d|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*([a-z]|\\d|[" U_RANGES "])))\\.)+(([a-z]|[" U_RANGES "])|(([a-z]|[" U_RANGES "])([a-z]|\\d|-|\\.|_|~|[" U_RANGES
    "])*([a-z]|[" U_RANGES "])))\\.?";
#undef U_RANGES

const RE2& Pattern() {
    static const RE2 pattern(kPattern, [] {
        RE2::Options o;
        o.set_case_sensitive(true);
        o.set_log_errors(true);
        o.set_never_capture(true);
        return o;
    }());
    return pattern;
}

}  // namespace

bool IsValidEmail(std::string_view text) {
    if (engine::ui::utf8::Count(text) > kDestinationMaxCharacters) return false;
    const RE2& pattern = Pattern();
    return pattern.ok() && RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

}  // namespace Ostrel::Wallet
