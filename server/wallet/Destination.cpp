/*
 * Sorts a typed withdrawal target into one of two kinds by whether it contains '@', and checks its
 * syntax without any lookup. A gamertag keeps its spelling, while a Lightning address is lowered
 * first and then split into name and host, with LdhDomain judging the host once any port is
 * removed.
 */
#include "server/wallet/Destination.hpp"

#include <algorithm>
#include <cctype>

namespace server::wallet {
namespace {

constexpr std::size_t kMaxGamertag = 30;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxDomain = 253;

// Plain ASCII ranges, so the locale has no say. Capitals fail, which is why ParseDestination
// lowers the text first.
bool LowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Letters, digits and hyphens, no hyphen first or last, 1..63 per label.
bool LdhDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > kMaxDomain) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = domain.find('.', start);
        // For the last label the count is npos, which takes the rest of the text.
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // The empty-label test also refuses "a..b", a leading dot and a trailing dot.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return LowerAlnum(c) || c == '-'; })) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

Result<Destination> ParseDestination(std::string_view text, bool allowPort) {
    using R = Result<Destination>;
    Destination out;
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) {
        // ZBD gamertags: letters, digits, '.', '_' and '-', at most 30.
        if (text.empty() || text.size() > kMaxGamertag ||
            !std::all_of(text.begin(), text.end(), [](char c) {
                // The cast is needed because isalnum is undefined for negative char values.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
            }))
            return R::Fail("That is not a valid ZBD gamertag.");
        out.kind = Destination::Kind::Gamertag;
        out.text = std::string(text);
        return R::Ok(std::move(out));
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Both views point into `lower`, which must stay unchanged while they are used. Lowering keeps
    // the length, so `at` still fits.
    const std::string_view name = std::string_view(lower).substr(0, at);
    // The split is at the first '@'; a second one falls into the host and fails the domain or port
    // check.
    std::string_view host = std::string_view(lower).substr(at + 1);
    const auto invalid = [] { return R::Fail("That is not a valid Lightning address."); };
    if (name.empty() || name.size() > kMaxName ||
        !std::all_of(name.begin(), name.end(),
                     [](char c) { return LowerAlnum(c) || c == '.' || c == '_' || c == '+' || c == '-'; }))
        return invalid();
    std::string_view domain = host;
    // Splits at the last colon, so in "a:b:80" the domain is "a:b", which LdhDomain refuses.
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!allowPort) return invalid();
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return invalid();
        domain = host.substr(0, colon);
    }
    if (!LdhDomain(domain)) return invalid();
    out.kind = Destination::Kind::LightningAddress;
    out.name = std::string(name);
    // Takes the host and not `domain`, so an accepted port stays with it.
    out.domain = std::string(host);
    out.text = lower;
    return R::Ok(std::move(out));
}

}  // namespace server::wallet
