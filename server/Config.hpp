#pragma once
// The server's settings and the documents it serves (game configuration
// objects, the game settings document, public files). Built-in defaults come
// from server/config/ compiled into the program; a config folder given at
// start replaces them file by file.

#include "server/Result.hpp"
#include "server/TournamentSchedule.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct RateLimitSettings {
    double requestsPerSecond = 20;
    double burst = 40;
};

// Groups of friends: how many members a group holds, how many groups one
// player may belong to, and how fast one caller may try invite codes.
struct GroupSettings {
    std::int64_t maxMembers = 50;
    std::int64_t maxGroupsPerPlayer = 20;
    RateLimitSettings joinRateLimit{1.0 / 30, 10};
};

// The daily bonus: how many face-down cards, how many the player may turn,
// how long between bonuses, and the prizes under the cards with their weights.
struct DailyBonusPrize {
    std::int64_t sats = 0;
    std::int64_t weight = 1;
};
struct DailyBonusSettings {
    bool enabled = true;
    std::int64_t cards = 5;
    std::int64_t maxCardsFlipped = 3;
    std::int64_t periodHours = 24;
    std::vector<DailyBonusPrize> prizes{{0, 30}, {5, 35}, {10, 20}, {25, 10}, {100, 5}};
};

// What players may store (server/StorageQuota.hpp); 0 turns a limit off.
struct StorageQuotaSettings {
    std::int64_t eventsPerBatch = 1000;
    std::int64_t eventBytes = 8 * 1024;                        // one event as stored
    std::int64_t identityBytesPerHour = 2 * 1024 * 1024;
    std::int64_t identityBytesTotal = 32 * 1024 * 1024;
    std::int64_t addressBytesPerHour = 32 * 1024 * 1024;
    std::int64_t totalBytes = 16LL * 1024 * 1024 * 1024;       // the database files together
    double warnAtFraction = 0.8;                               // a log line from here on
};

// Open connections and how long a request may take to arrive (server/HttpFront.hpp).
struct ConnectionSettings {
    int maxOpen = 1024;           // at once (--threads sets the workers serving them)
    int perAddress = 128;         // from one client address (trusted proxies: no limit)
    int reserve = 64;             // the last slots, for addresses that hold none yet
    double requestSeconds = 30;   // a request's head and body together
    double keepAliveSeconds = 5;  // idle between requests
};

// Payouts through ZBD's API. The key comes from `apiKeyEnv` when that is set
// in the environment, else from `apiKey`; it is never logged.
struct ZbdSettings {
    std::string apiBaseUrl = "https://api.zebedee.io";
    std::string apiKey;
    std::string apiKeyEnv = "BRIGHTPIP_ZBD_API_KEY";
    std::int64_t timeoutSeconds = 20;
};

// Payouts from a self-hosted Lightning node (LND REST). The macaroon, hex,
// comes from `macaroonEnv`, else `macaroonFile` (binary, as the node writes it).
struct LndSettings {
    std::string restUrl;      // https://node:8080
    std::string tlsCertFile;  // the node's certificate, when it is self-signed
    std::string macaroonFile;
    std::string macaroonEnv = "BRIGHTPIP_LND_MACAROON";
    std::int64_t feeLimitSats = 10;
    std::int64_t timeoutSeconds = 30;
};

// Lightning addresses resolved by LNURL-pay: HTTPS to public hosts only.
struct LnurlSettings {
    bool allowLoopback = false;  // tests: loopback hosts (and a port after the domain) are allowed
    std::string caFile;          // extra trusted certificates (PEM), beside the system's
    std::int64_t timeoutMs = 5000;
    std::int64_t maxReplyBytes = 64 * 1024;
    std::string network = "bc";  // invoices must be for this chain (lnbc...)
};

// The jackpot wheel: once per window a player who won a deal in it may spin;
// the prize is drawn here with these weights.
struct JackpotPrize {
    std::string id;
    std::int64_t sats = 0;
    std::int64_t weight = 1;
};
struct JackpotSettings {
    std::int64_t windowHours = 24;
    std::int64_t recentWins = 10;  // other players' wins listed in wallet replies
    std::vector<JackpotPrize> prizes{
        {"sats5", 5, 40}, {"sats10", 10, 25}, {"sats25", 25, 15}, {"sats50", 50, 8}, {"jackpot", 1000, 2}};
};

// The NFT bonus: which ERC-721 collections count, checked on chain through an
// Ethereum node's JSON-RPC; their partners (guilds) and their share of a
// cash-out; and the wallet connection by a signed sign-in message.
struct NftPartner {
    std::string id;
    std::string name;
    double share = 0;  // of a cash-out, 0..1
};
struct NftCollection {
    std::string name;      // the first part of an NFT's id ("name#token")
    std::string contract;  // 0x address
    double multiplier = 1.5;
    bool enumerable = true;  // lists its tokens by owner (tokenOfOwnerByIndex)
    std::string image;       // picture address; "{id}" becomes the token id
    std::string partnerID;   // empty: the game's own collection
};
struct NftSettings {
    std::string nodeUrl;  // empty: no chain, so nobody is verified
    std::int64_t chainId = 1;
    std::int64_t rpcTimeoutMs = 3000;
    std::int64_t cacheSeconds = 30;  // how long an ownership answer is believed
    std::int64_t maxTokensPerCollection = 20;
    std::int64_t sessionSeconds = 600;     // a connect session, from "connectStart"
    std::int64_t messageSeconds = 300;     // a sign-in message, from its challenge
    std::int64_t maxPaidWinsPerDeal = 52;  // between two finished deals
    std::vector<NftCollection> collections;
    std::vector<NftPartner> partners;
    // Tests only: a script (loopback address) the connect page loads first, standing in for a browser wallet.
    std::string testWalletScript;
};

struct WalletSettings {
    bool active = true;
    std::int64_t amountPerWin = 1;         // sats per paid win
    std::int64_t winIntervalSeconds = 30;  // between two paid wins
    std::int64_t dailyWinCapSats = 200;
    // Ad revenue reported by "changeLimit" raises the day's cap, up to a ceiling.
    std::int64_t capSatsPerRevenueDollar = 1000;
    std::int64_t maxRevenueCapSats = 200;
    double maxAdRevenuePerEvent = 0.1;  // dollars (an eCPM of 100); larger reports are clamped
    std::int64_t adRevenueIntervalSeconds = 5;
    // Paid wins are for players with a verified NFT; this opens them to everyone.
    bool paidWinsWithoutNft = false;
    std::int64_t withdrawMinSats = 10;
    std::int64_t dailyWithdrawLimitSats = 5000;
    std::string payoutProvider = "sandbox";  // sandbox, zbd or lnd
    std::int64_t reconcileAfterSeconds = 120;  // a pending payout older than this is asked about
    ZbdSettings zbd;
    LndSettings lnd;
    LnurlSettings lnurl;
    JackpotSettings jackpot;
    NftSettings nft;
};

// Invite a friend: what each side earns, and how many friends a day one
// inviter's code may pay for.
struct ReferralSettings {
    std::int64_t redeemerRewardSats = 100;
    std::int64_t inviterRewardSats = 100;
    std::int64_t dailyRedemptionsPerInviter = 20;
    std::string context = "sats";  // the reward unit's word in the popups
};

// House ads, the offerwall and the ad-watch reward (ads.json; server/ads/).
struct AdFormatSettings {
    double fillRate = 1;  // share of requests that get a creative, 0 to 1
    double ecpm = 0;      // dollars per thousand impressions
};
struct AdCreative {
    std::string id;
    std::string format;  // banner, interstitial or rewarded
    std::string title;
    std::string body;
    std::string cta;
    std::string link;   // http or https only; "{{baseUrl}}" is this server
    std::string image;  // optional picture URL, likewise
    std::string background = "#1b2a3a";
    std::string accent = "#f2b233";
    std::int64_t durationSeconds = 0;    // rewarded: how long it plays before it pays
    std::int64_t closeDelaySeconds = 0;  // interstitial: when the close button appears
    std::int64_t weight = 1;
};
// One task of the offerwall: `metric` of the player's statistics must reach `goal`.
// Metrics: winsToday, gamesToday (UTC day), currentStreak, bestStreak, tournamentsFinished.
struct OfferDefinition {
    std::string id;
    std::string title;
    std::string description;
    std::int64_t sats = 0;
    std::string metric;
    std::int64_t goal = 1;
    std::string repeat = "daily";  // daily: once each UTC day; once: once ever
};
// The postback key comes from `secretEnv` when set in the environment, else
// `secret`; with neither, a random one for this run (postbacks from outside fail).
struct OfferwallSettings {
    bool enabled = true;
    std::string secret;
    std::string secretEnv = "BRIGHTPIP_OFFERWALL_SECRET";
    std::int64_t dailyCapSats = 300;  // per player and UTC day
    std::vector<OfferDefinition> offers;
};
struct AdRewardSettings {
    std::int64_t sats = 10;
    std::int64_t intervalSeconds = 300;  // between two grants to one player
};
struct AdsSettings {
    std::map<std::string, AdFormatSettings> formats;  // by format
    std::int64_t impressionTtlSeconds = 3600;         // an impression id not shown by then is void
    std::vector<AdCreative> creatives;
    AdRewardSettings reward;
    OfferwallSettings offerwall;
};

struct ServerSettings {
    // The region of the identity pool and the functions; empty answers any
    // region (each identity then lives in its pool's region).
    std::string region;
    std::string accountId = "000000000000";
    // Identity pools the server answers for; empty accepts any pool id of its region.
    std::vector<std::string> identityPoolIds;
    std::int64_t credentialLifetimeSeconds = 3600;
    std::int64_t maxClockSkewSeconds = 300;
    std::string defaultCountry = "GB";
    // Function aliases that exist; an invoke without a qualifier means "$LATEST".
    std::vector<std::string> qualifiers{"live", "dev", "$LATEST"};
    // Deployment stages of the framework API ("/{stage}/dbid").
    std::vector<std::string> stages{"live"};
    RateLimitSettings rateLimit;                         // signed calls, per identity
    RateLimitSettings identityRateLimit{1, 100};         // new identities, per client address
    std::int64_t maxRequestBytes = 6 * 1024 * 1024;      // the largest body read at all
    std::string configBucket = "gamename-publicdata";
    // How clients reach this server; empty: the address and port each connection reached.
    std::string publicBaseUrl;
    std::string geoipDatabase = "/usr/share/GeoIP/GeoIP.dat";
    std::string geoipV6Database = "/usr/share/GeoIP/GeoIPv6.dat";
    // Peers whose X-Forwarded-For / X-Forwarded-Proto are believed (a TLS-terminating proxy).
    std::vector<std::string> trustedProxies;
    ConnectionSettings connections;
    StorageQuotaSettings storageQuota;
    // How long the request ids of changes are remembered (server/RequestIds.hpp).
    std::int64_t requestIdRetentionHours = 30 * 24;
    GroupSettings groups;
    DailyBonusSettings dailyBonus;
    WalletSettings wallet;
    ReferralSettings referrals;
    AdsSettings ads;  // from ads.json
};

struct File {
    std::string contentType;
    std::string bytes;
};

// The settings as a server.json that reads back to them (a test or a tool writing a configuration).
std::string WriteServerSettings(const ServerSettings& settings);

class ServerConfig {
public:
    // Built-in defaults, each file replaced by the same file under `overrideDir` when given.
    static Result<ServerConfig> Load(const std::optional<std::filesystem::path>& overrideDir);

    const ServerSettings& settings() const { return settings_; }
    ServerSettings& mutableSettings() { return settings_; }

    // The game configuration object for an object key such as "config1.4.2.json" or
    // "IOSconfig1.4.2.json": a file of that name under objects/, else the default.
    std::optional<std::string> ConfigurationObject(std::string_view key) const;
    // The game settings document with {{baseUrl}} filled in.
    std::string GameSettings(std::string_view baseUrl) const;
    const File* PublicFile(std::string_view name) const;
    // The notification definition list (notifications.json).
    const std::string& Notifications() const { return notifications_; }
    // Fails, naming every problem, when that list breaks the notification
    // rules at nowMs (an instant already past, a missing reminder ...).
    Status CheckNotifications(std::int64_t nowMs) const;
    // The longest display name the client's name field accepts (inputCharacterLimits).
    std::size_t DisplayNameLimit() const { return displayNameLimit_; }
    // The longest group name the client's create field accepts (inputCharacterLimits).
    std::size_t GroupNameLimit() const { return groupNameLimit_; }
    // The tournaments of tournaments.json.
    const TournamentSchedule& Tournaments() const { return tournaments_; }

private:
    ServerSettings settings_;
    std::string gameConfig_;
    std::string gameSettings_;
    std::string notifications_;
    std::map<std::string, std::string, std::less<>> objects_;
    std::map<std::string, File, std::less<>> publicFiles_;
    std::size_t displayNameLimit_ = 16;
    std::size_t groupNameLimit_ = 20;
    TournamentSchedule tournaments_;
};

// The built-in files, relative to server/config/.
struct EmbeddedFile {
    const char* path;
    const unsigned char* data;
    std::size_t size;
};
const std::vector<EmbeddedFile>& EmbeddedConfigFiles();

}  // namespace server
