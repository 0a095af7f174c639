/*
 * Builds a ServerConfig from the embedded files overlaid by an optional folder, then answers
 * queries from that loaded copy without touching the disk again. Load first gathers every file
 * into one map keyed by relative path, then validates and distributes the contents. The first
 * problem ends it with an error, so a half-filled configuration is never returned.
 */
#include "server/Config.hpp"

#include "base/json/Records.hpp"
#include "base/notificationrules/NotificationRules.hpp"
#include "server/ads/AdCatalog.hpp"
#include "server/wallet/Nft.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>

#include <fstream>
#include <regex>
#include <sstream>

namespace server {

// Boost.Describe needs the members listed by hand: a field added to a struct stays invisible to
// code that walks the description until its name is added here. ServerSettings leaves out ads,
// which Load fills from ads.json instead.
BOOST_DESCRIBE_STRUCT(RateLimitSettings, (), (requestsPerSecond, burst))
BOOST_DESCRIBE_STRUCT(GroupSettings, (), (maxMembers, maxGroupsPerPlayer, joinRateLimit))
BOOST_DESCRIBE_STRUCT(DailyBonusPrize, (), (sats, weight))
BOOST_DESCRIBE_STRUCT(ReferralSettings, (),
                      (redeemerRewardSats, inviterRewardSats, dailyRedemptionsPerInviter, context))
BOOST_DESCRIBE_STRUCT(DailyBonusSettings, (), (enabled, cards, maxCardsFlipped, periodHours, prizes))
BOOST_DESCRIBE_STRUCT(StorageQuotaSettings, (),
                      (eventsPerBatch, eventBytes, identityBytesPerHour, identityBytesTotal, addressBytesPerHour,
                       totalBytes, warnAtFraction))
BOOST_DESCRIBE_STRUCT(ConnectionSettings, (), (maxOpen, perAddress, reserve, requestSeconds, keepAliveSeconds))
BOOST_DESCRIBE_STRUCT(ZbdSettings, (), (apiBaseUrl, apiKey, apiKeyEnv, timeoutSeconds))
BOOST_DESCRIBE_STRUCT(LndSettings, (), (restUrl, tlsCertFile, macaroonFile, macaroonEnv, feeLimitSats, timeoutSeconds))
BOOST_DESCRIBE_STRUCT(LnurlSettings, (), (allowLoopback, caFile, timeoutMs, maxReplyBytes, network))
BOOST_DESCRIBE_STRUCT(JackpotPrize, (), (id, sats, weight))
BOOST_DESCRIBE_STRUCT(JackpotSettings, (), (windowHours, recentWins, prizes))
BOOST_DESCRIBE_STRUCT(NftPartner, (), (id, name, share))
BOOST_DESCRIBE_STRUCT(NftCollection, (), (name, contract, multiplier, enumerable, image, partnerID))
BOOST_DESCRIBE_STRUCT(NftSettings, (),
                      (nodeUrl, chainId, rpcTimeoutMs, cacheSeconds, maxTokensPerCollection, sessionSeconds,
                       messageSeconds, maxPaidWinsPerDeal, collections, partners, testWalletScript))
BOOST_DESCRIBE_STRUCT(WalletSettings, (),
                      (active, amountPerWin, winIntervalSeconds, dailyWinCapSats, capSatsPerRevenueDollar,
                       maxRevenueCapSats, maxAdRevenuePerEvent, adRevenueIntervalSeconds, paidWinsWithoutNft,
                       withdrawMinSats, dailyWithdrawLimitSats, payoutProvider, reconcileAfterSeconds, zbd, lnd, lnurl,
                       jackpot, nft))
BOOST_DESCRIBE_STRUCT(AdFormatSettings, (), (fillRate, ecpm))
BOOST_DESCRIBE_STRUCT(AdCreative, (),
                      (id, format, title, body, cta, link, image, background, accent, durationSeconds,
                       closeDelaySeconds, weight))
BOOST_DESCRIBE_STRUCT(OfferDefinition, (), (id, title, description, sats, metric, goal, repeat))
BOOST_DESCRIBE_STRUCT(OfferwallSettings, (), (enabled, secret, secretEnv, dailyCapSats, offers))
BOOST_DESCRIBE_STRUCT(AdRewardSettings, (), (sats, intervalSeconds))
BOOST_DESCRIBE_STRUCT(AdsSettings, (), (formats, impressionTtlSeconds, creatives, reward, offerwall))
BOOST_DESCRIBE_STRUCT(ServerSettings, (),
                      (region, accountId, identityPoolIds, credentialLifetimeSeconds, maxClockSkewSeconds,
                       defaultCountry, qualifiers, stages, rateLimit, identityRateLimit, maxRequestBytes, configBucket,
                       publicBaseUrl, geoipDatabase, geoipV6Database, trustedProxies, requestIdRetentionHours, groups,
                       dailyBonus, connections, wallet, referrals,
                       storageQuota))

namespace {

// Chooses by suffix, case-sensitively, so "A.PNG" falls through to the generic binary type.
std::string ContentTypeFor(std::string_view name) {
    auto ends = [&](std::string_view suffix) {
        // The size test must come first: for a name shorter than the suffix the unsigned
        // subtraction would wrap, and substr would throw.
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (ends(".json")) return "application/json";
    if (ends(".png")) return "image/png";
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

Result<std::string> ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly as stored, which pictures need.
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<std::string>::Fail("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return Result<std::string>::Ok(text.str());
}

// The name serves only the error messages. An array or a bare number is valid JSON but is still
// refused, because Load later treats the game settings as an object without asking again.
Status CheckJsonObject(const std::string& name, const std::string& text) {
    boost::system::error_code ec;
    auto value = boost::json::parse(text, ec);
    if (ec) return Fail(name + " is not valid JSON: " + ec.message());
    if (!value.is_object()) return Fail(name + " must hold a JSON object");
    return Ok();
}

}  // namespace

std::string WriteServerSettings(const ServerSettings& settings) { return engine::json::Write(settings); }

Result<ServerConfig> ServerConfig::Load(const std::optional<std::filesystem::path>& overrideDir) {
    using R = Result<ServerConfig>;
    // The embedded files go in first, so a folder file with the same relative path overwrites its
    // default and one with a new path is added.
    std::map<std::string, std::string> files;
    for (const EmbeddedFile& f : EmbeddedConfigFiles())
        files[f.path] = std::string(reinterpret_cast<const char*>(f.data), f.size);
    if (overrideDir) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*overrideDir, ec))
            return R::Fail("config folder " + overrideDir->string() + " does not exist");
        // increment(ec) reports a listing failure through ec where ++ would throw. The loop stops
        // on such an error, and the check after it turns the error into a failed load.
        for (auto it = std::filesystem::recursive_directory_iterator(*overrideDir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            auto text = ReadFile(it->path());
            if (!text) return R::Fail(text.error());
            // The key is relative and uses forward slashes on each platform, matching the
            // "objects/" and "public/" prefixes tested below: objects/a.json under the folder
            // becomes "objects/a.json".
            files[std::filesystem::relative(it->path(), *overrideDir).generic_string()] = std::move(*text);
        }
        if (ec) return R::Fail("cannot list " + overrideDir->string() + ": " + ec.message());
    }

    ServerConfig config;
    // These four must exist before the operator[] lookups below, which would otherwise quietly
    // insert empty documents.
    for (const char* required : {"server.json", "gameconfig.json", "gamesettings.json", "notifications.json"}) {
        auto it = files.find(required);
        if (it == files.end()) return R::Fail(std::string("configuration has no ") + required);
        if (auto s = CheckJsonObject(required, it->second); !s) return R::Fail(s.error());
    }
    if (auto error = engine::json::Read(files["server.json"], config.settings_))
        return R::Fail("server.json: " + *error);
    // ads.json may be absent; the ad settings then keep the defaults of their struct and are not
    // checked.
    if (auto it = files.find("ads.json"); it != files.end()) {
        if (auto error = engine::json::Read(it->second, config.settings_.ads)) return R::Fail("ads.json: " + *error);
        if (auto s = ads::CheckSettings(config.settings_.ads); !s) return R::Fail("ads.json: " + s.error());
    }
    // The NFT settings are part of the wallet section, hence the server.json prefix on their
    // errors.
    if (auto error = wallet::NftSettingsError(config.settings_.wallet.nft)) return R::Fail("server.json: " + *error);
    config.gameConfig_ = files["gameconfig.json"];
    config.gameSettings_ = files["gamesettings.json"];
    config.notifications_ = files["notifications.json"];
    {
        // This parse and as_object cannot fail on content, since CheckJsonObject has already
        // accepted the same text.
        boost::json::value doc = boost::json::parse(config.gameSettings_);
        if (auto* limits = doc.as_object().if_contains("inputCharacterLimits"))
            if (auto* o = limits->if_object()) {
                // Replaces a limit only with a positive integer. A missing key, 0, -5, 12.5 or the
                // string "20" leaves the default, 16 for display names and 20 for group names.
                auto take = [&](const char* key, std::size_t& into) {
                    if (auto* n = o->if_contains(key))
                        if (auto v = n->if_int64(); v && *v > 0) into = static_cast<std::size_t>(*v);
                };
                take("displayName", config.displayNameLimit_);
                take("groupName", config.groupNameLimit_);
            }
    }
    // Without this file the schedule stays default-constructed.
    if (auto it = files.find("tournaments.json"); it != files.end()) {
        auto schedule = TournamentSchedule::Parse(it->second);
        if (!schedule) return R::Fail(schedule.error());
        config.tournaments_ = std::move(*schedule);
    }
    for (const auto& [path, bytes] : files) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (path.rfind("objects/", 0) == 0) {
            if (auto s = CheckJsonObject(path, bytes); !s) return R::Fail(s.error());
            // Dropping the 8 characters of "objects/" turns "objects/config1.4.2.json" into the
            // key "config1.4.2.json" that ConfigurationObject looks up.
            config.objects_[path.substr(8)] = bytes;
        } else if (path.rfind("public/", 0) == 0) {
            // Public files are served as they are, without a JSON check; "public/img/a.png" is
            // stored as "img/a.png".
            config.publicFiles_[path.substr(7)] = File{ContentTypeFor(path), bytes};
        }
    }
    return R::Ok(std::move(config));
}

std::optional<std::string> ServerConfig::ConfigurationObject(std::string_view key) const {
    // An exact file wins over the pattern below, which is how one app version gets its own
    // configuration.
    if (auto it = objects_.find(key); it != objects_.end()) return it->second;
    // Any app version reads the default configuration until it has one of its own.
    static const std::regex kConfigKey(R"(^(IOS)?config[0-9A-Za-z.\-]+\.json$)");
    // At least one character must stand between "config" and ".json", so "config2.json" gets the
    // default but "config.json" does not. The character set has no slash, so a key with a path
    // finds nothing here.
    if (std::regex_match(key.begin(), key.end(), kConfigKey)) return gameConfig_;
    return std::nullopt;
}

// Copies the document piece by piece, putting baseUrl in place of each placeholder.
std::string ServerConfig::GameSettings(std::string_view baseUrl) const {
    static constexpr std::string_view kPlaceholder = "{{baseUrl}}";
    std::string out;
    // The extra 256 bytes are room for the inserted addresses; the string still grows if they need
    // more.
    out.reserve(gameSettings_.size() + 256);
    std::size_t from = 0;
    while (true) {
        std::size_t at = gameSettings_.find(kPlaceholder, from);
        // For "a{{baseUrl}}b" the first pass finds the placeholder at 1, appends "a" and the
        // address, and moves on to 1 + 11 = 12; the second finds none, appends "b" and stops.
        out.append(gameSettings_, from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos) break;
        out.append(baseUrl);
        // Searching resumes after the placeholder in the source, so inserted text is never scanned
        // and cannot cause another replacement.
        from = at + kPlaceholder.size();
    }
    return out;
}

// Load does not run this check, as the outcome depends on the time passed in; a caller that wants
// the rules enforced must call it.
Status ServerConfig::CheckNotifications(std::int64_t nowMs) const {
    const auto problems =
        Ostrel::Notifications::rules::CheckText(notifications_, nowMs, Ostrel::Notifications::rules::Packaged());
    if (problems.empty()) return Ok();
    std::string message = "notifications.json breaks the notification rules:";
    // Each problem gets its own indented line, so one run shows them all.
    for (const auto& p : problems) message += "\n  " + p;
    return Fail(message);
}

// Returns a pointer into the map, or null for an unknown name. The caller does not own it and must
// not use it after this configuration is destroyed.
const File* ServerConfig::PublicFile(std::string_view name) const {
    auto it = publicFiles_.find(name);
    return it == publicFiles_.end() ? nullptr : &it->second;
}

}  // namespace server
