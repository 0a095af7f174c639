/*
 * Checks the ad settings, draws a creative for a request and supplies the amounts, texts and
 * signatures that the ad handlers work with. The functions use the settings passed in and keep no
 * state, apart from the fallback key of OfferwallSecret. Fill relies on what CheckSettings
 * enforces: creative ids are unique, so an id leads back to one entry.
 */
#include "server/ads/AdCatalog.hpp"

#include "base/sigv4/SigV4.hpp"
#include "server/Log.hpp"
#include "server/SecretBox.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

namespace server::ads {
namespace {

// A link may start with the base URL mark, but then it must end there or go on with a slash:
// "{{baseUrl}}/a.png" passes, while "{{baseUrl}}x" would run on into the host name or port and is
// refused. Schemes are matched in lower case.
bool IsWebLink(std::string_view link) {
    std::string_view rest = link;
    const std::string_view base = "{{baseUrl}}";
    if (rest.substr(0, base.size()) == base) return rest.size() == base.size() || rest[base.size()] == '/';
    return rest.substr(0, 8) == "https://" || rest.substr(0, 7) == "http://";
}

// "#rrggbb", lower-case: the way the clients read a creative's colours.
bool IsColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

bool IsFormat(std::string_view format) {
    return format == "banner" || format == "interstitial" || format == "rewarded";
}

bool IsToken(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Status CheckSettings(const AdsSettings& s) {
    for (const auto& [format, f] : s.formats) {
        if (!IsFormat(format)) return Fail("unknown ad format '" + format + "'");
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(f.fillRate >= 0 && f.fillRate <= 1)) return Fail(format + ": fillRate must lie in [0, 1]");
        if (!(f.ecpm >= 0 && f.ecpm <= 1000)) return Fail(format + ": ecpm must lie in [0, 1000]");
    }
    std::set<std::string> ids;
    for (const AdCreative& c : s.creatives) {
        if (!IsToken(c.id)) return Fail("a creative needs an id of 1 to 64 letters, digits or . _ : -");
        if (!ids.insert(c.id).second) return Fail("two creatives are called " + c.id);
        if (!IsFormat(c.format)) return Fail("creative " + c.id + ": unknown format '" + c.format + "'");
        if (!IsWebLink(c.link)) return Fail("creative " + c.id + ": the link must be http or https");
        if (!c.image.empty() && !IsWebLink(c.image)) return Fail("creative " + c.id + ": the image must be http(s)");
        if (!IsColour(c.background) || !IsColour(c.accent))
            return Fail("creative " + c.id + ": background and accent must be #rrggbb colours");
        if (c.format == "rewarded" && c.durationSeconds <= 0)
            return Fail("creative " + c.id + ": a rewarded creative needs a positive durationSeconds");
    }
    if (s.impressionTtlSeconds <= 0) return Fail("impressionTtlSeconds must be positive");
    if (s.reward.sats < 0 || s.reward.intervalSeconds < 0)
        return Fail("reward: sats and interval must not be negative");
    // Creatives and offers have separate id spaces, so one of each may share an id.
    ids.clear();
    for (const OfferDefinition& o : s.offerwall.offers) {
        if (!IsToken(o.id)) return Fail("an offer needs an id of 1 to 64 letters, digits or . _ : -");
        // The id names the offer's transactions: two of one name would share them.
        if (!ids.insert(o.id).second) return Fail("two offers are called " + o.id);
        if (o.sats <= 0 || o.goal <= 0) return Fail("offer " + o.id + ": sats and goal must be positive");
        if (o.repeat != "daily" && o.repeat != "once") return Fail("offer " + o.id + ": repeat is daily or once");
        static const char* kMetrics[] = {"winsToday", "gamesToday", "currentStreak", "bestStreak",
                                         "tournamentsFinished"};
        bool known = false;
        for (const char* m : kMetrics) known = known || o.metric == m;
        if (!known) return Fail("offer " + o.id + ": unknown metric '" + o.metric + "'");
    }
    return Ok();
}

const AdCreative* Fill(const AdsSettings& s, std::string_view format) {
    auto it = s.formats.find(std::string(format));
    // A format without settings gets rate 0, and as the draw is at least 0 it is not filled.
    const double rate = it == s.formats.end() ? 0 : it->second.fillRate;
    // A draw in [0, 1): a rate of 1 always fills, 0 never.
    const double draw = static_cast<double>(RandomBelow(1'000'000)) / 1'000'000.0;
    if (draw >= rate) return nullptr;
    std::vector<AdCreative> candidates;
    for (const AdCreative& c : s.creatives)
        if (c.format == format) candidates.push_back(c);
    // The candidates are copies that end with this call, so the pick is looked up by id in the
    // settings; the pointer returned is good as long as those settings are.
    const AdCreative* picked = PickWeighted(candidates);
    return picked ? FindCreative(s, picked->id) : nullptr;
}

const AdCreative* FindCreative(const AdsSettings& s, std::string_view id) {
    for (const AdCreative& c : s.creatives)
        if (c.id == id) return &c;
    return nullptr;
}

// An eCPM is dollars per thousand impressions, so times 1000 gives millionths of a dollar for one:
// 2.5 becomes 2500, which is $0.0025. A format without settings earns 0.
std::int64_t ImpressionMicros(const AdsSettings& s, std::string_view format) {
    auto it = s.formats.find(std::string(format));
    if (it == s.formats.end()) return 0;
    return static_cast<std::int64_t>(std::llround(it->second.ecpm * 1000.0));
}

std::string WithBaseUrl(std::string_view text, std::string_view baseUrl) {
    static constexpr std::string_view kMark = "{{baseUrl}}";
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(kMark, from);
        out.append(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return out;
        out.append(baseUrl);
        // The search goes on behind the mark in the source text, so a mark inside baseUrl is
        // copied as it is and cannot cause an endless loop.
        from = at + kMark.size();
    }
}

// The environment variable named in the settings comes first, then the configured secret, then a
// random key of 64 hex digits. An empty variable counts as unset. The random key is made once,
// under the lock, and holds until the process ends, so what this process signs with it can also be
// verified here.
std::string OfferwallSecret(const OfferwallSettings& s) {
    static std::mutex mutex;
    static std::string random;
    if (!s.secretEnv.empty())
        if (const char* env = std::getenv(s.secretEnv.c_str()); env && *env) return env;
    if (!s.secret.empty()) return s.secret;
    std::lock_guard lock(mutex);
    if (random.empty()) {
        random = sigv4::HexEncode(reinterpret_cast<const std::uint8_t*>(RandomBytes(32).data()), 32);
        log::Warning("no offerwall secret is set ({} or offerwall.secret): postbacks from outside are refused",
                     s.secretEnv);
    }
    return random;
}

std::string SignPostback(std::string_view secret, std::string_view body) {
    const auto mac = sigv4::HmacSha256(secret, body);
    return sigv4::HexEncode(mac.data(), mac.size());
}

}  // namespace server::ads
