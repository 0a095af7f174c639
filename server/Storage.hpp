#pragma once
// What the functions and the identity service need from a database. The
// SQLite implementation is the one that ships; a managed database behind the
// same interface would let the same handlers run on a serverless platform.
//
// Every operation that changes data is atomic: it either happens entirely or
// not at all, and it is durable when it returns.

#include "server/RequestIds.hpp"
#include "server/Result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Identity {
    std::string id;      // "region:uuid"
    std::string poolId;
    std::int64_t createdMs = 0;
};

// Temporary credentials as kept: the secret sealed (the server needs it back
// to recompute signatures), the session token only as a hash.
struct StoredCredentials {
    std::string accessKeyId;
    std::string identityId;
    std::string sealedSecret;
    std::string tokenHash;  // hex SHA-256 of the session token
    std::int64_t expiresSeconds = 0;
    std::int64_t createdMs = 0;
};

struct Player {
    std::string uid;
    std::string identityId;
    std::string dbid;
    std::string displayName;
};

enum class BindOutcome { Bound, UidTakenByOtherIdentity, IdentityHasOtherUid };

struct BestTimeEntry {
    std::int64_t seconds = 0;
    std::string date;  // yyyy-mm-dd, UTC
};

// The statistics row of a player. The reply record is derived from it.
struct PlayerStats {
    std::int64_t played = 0;
    std::int64_t won = 0;
    std::int64_t currentStreak = 0;
    std::int64_t bestStreak = 0;
    std::int64_t winSecondsTotal = 0;
    std::int64_t winMovesTotal = 0;
    std::vector<BestTimeEntry> bestTimes;  // fastest first
    std::string displayName;               // kept by SetDisplayName; updates leave it alone
};

struct GameResult {
    bool won = false;
    std::int64_t moves = 0;
    std::int64_t seconds = 0;
    std::int64_t atMs = 0;
};

struct StoredEvent {
    std::string uid;
    std::string description;
    std::string location;
    std::string json;  // the event object as received
};

struct EventBatch {
    std::string identityId;
    std::string batchKey;  // empty: never deduplicated
    std::string uid;       // the caller's player
    std::int64_t receivedMs = 0;
    std::vector<StoredEvent> events;
};

// Analytics: app events (a stream of their own beside the event batches),
// crash reports counted by signature, push messages queued for a player,
// and the players' own ratings of the game.
struct CrashReport {
    std::string reportId;  // the client's id of the crash: a resend counts once
    std::string uid;
    std::string signature;  // what groups reports of the same fault
    int signal = 0;
    std::string version;
    std::string body;     // the report as received
    std::string summary;  // the signal and the innermost named frame, for people
    std::int64_t crashedMs = 0;
    std::int64_t receivedMs = 0;
};

struct CrashSignatureRow {
    std::string signature;
    std::int64_t count = 0;
    std::string summary;  // the first report's
    std::int64_t lastMs = 0;
};

struct QueuedPushMessage {
    std::string guid;
    std::string uid;
    std::string data;  // JSON object of texts, "messageGUID" among them
    std::int64_t queuedMs = 0;
};

struct ReviewRecord {
    std::string uid;
    int stars = 0;  // 1..5
    std::string comment;
    std::string version;
    std::int64_t createdMs = 0;
};

// The money ledger. Every change of a balance is one immutable entry that
// moves sats from one account to another, under an idempotency key that is
// unique across the ledger. Player accounts and the payout accounts never go
// below zero; the reward pool is the issuer and may.
namespace accounts {
inline constexpr const char* kRewardPool = "house:rewards";
inline constexpr const char* kPendingPayouts = "house:pending-payouts";
inline constexpr const char* kPaidOut = "house:paid-out";
inline std::string Player(const std::string& uid) { return "player:" + uid; }
// A partner (guild) of the NFT bonus: its share of its members' cash-outs.
inline std::string Partner(const std::string& partnerId) { return "partner:" + partnerId; }
}  // namespace accounts

struct LedgerEntry {
    std::int64_t id = 0;
    std::string idempotencyKey;
    std::string fromAccount;
    std::string toAccount;
    std::int64_t sats = 0;
    std::string reason;
    std::string uid;  // the player the entry concerns
    std::int64_t createdMs = 0;
};

struct LedgerTransfer {
    std::string idempotencyKey;
    std::string fromAccount;
    std::string toAccount;
    std::int64_t sats = 0;
    std::string reason;
    std::string uid;  // must name a known player; one of the accounts is theirs
    std::int64_t atMs = 0;
};

enum class PostingOutcome {
    Posted,
    Replayed,           // the key was used before for the same transfer: nothing new was written
    InsufficientFunds,  // the paying account holds less than the amount
    UnknownPlayer,
    KeyConflict,  // the key was used before for a different transfer
};

struct LedgerPosting {
    PostingOutcome outcome = PostingOutcome::Posted;
    LedgerEntry entry;                // the new or the earlier entry (Posted, Replayed)
    std::int64_t playerBalanceSats = 0;  // the player's balance after the posting
};

struct LedgerAudit {
    std::int64_t cachedSats = 0;   // the balance row
    std::int64_t entriesSats = 0;  // what the entries add up to
    std::int64_t entries = 0;
};

// A group of friends. The invite code is unique among live groups.
struct GroupRecord {
    std::string guid;
    std::string name;
    std::string inviteCode;
    std::string ownerUid;
    std::int64_t createdMs = 0;
};

struct GroupMemberRow {
    std::string uid;
    std::string displayName;
    PlayerStats stats;
};

enum class CreateGroupOutcome { Created, CodeTaken, TooManyGroups };
enum class JoinGroupOutcome { Joined, AlreadyMember, NoSuchCode, Full, TooManyGroups };

struct JoinGroupResult {
    JoinGroupOutcome outcome = JoinGroupOutcome::NoSuchCode;
    std::optional<GroupRecord> group;
};

// A withdrawal handed to a payout provider. The sats sit in pending payouts
// from the debit until the provider's answer moves them on (paid) or back
// (failed); a player has at most one pending payout.
enum class PayoutStatus { Pending, Paid, Failed };

struct PayoutRecord {
    std::int64_t id = 0;
    std::string uid;
    std::string requestKey;   // the request that opened it: a replay finds it again
    std::string providerKey;  // the provider's idempotency key for this payout
    std::int64_t sats = 0;
    std::string destination;
    std::string provider;
    PayoutStatus status = PayoutStatus::Pending;
    std::string providerRef;  // the provider's id of the payment
    std::string detail;       // what the provider said, for support
    std::int64_t createdMs = 0;
    std::int64_t updatedMs = 0;
};

// A player's wallet as one transaction saw it. `serverTimeMs` grows with
// every read, so replies can be ordered by it.
struct WalletView {
    std::int64_t balanceSats = 0;
    std::int64_t nextWinMs = 0;
    std::int64_t winDay = 0;  // days since 1970-01-01 (UTC) that winSats counts
    std::int64_t winSats = 0;
    std::int64_t withdrawDay = 0;
    std::int64_t withdrawnSats = 0;
    std::int64_t revenueDay = 0;
    std::int64_t revenueMicros = 0;  // ad revenue of revenueDay, millionths of a dollar
    std::int64_t revenueAtMs = 0;
    std::int64_t serverTimeMs = 0;
    std::optional<PayoutRecord> pending;
};

struct WinClaim {
    std::string uid;
    // At most this many paid wins between two recorded games (0: no limit);
    // RecordGame starts the count again.
    std::int64_t maxWinsPerDeal = 0;
    std::int64_t nowMs = 0;
    std::int64_t day = 0;
    std::int64_t sats = 0;
    std::int64_t nextWinMs = 0;  // becomes the next win time when this one is granted
    std::int64_t dailyCapSats = 0;
    std::string idempotencyKey;
};

enum class WinOutcome { Granted, NotDue, DailyCapReached, DealCapReached, Replayed };

struct WinClaimResult {
    WinOutcome outcome = WinOutcome::Granted;
    WalletView wallet;
};

struct PayoutRequest {
    std::string uid;
    std::int64_t nowMs = 0;
    std::int64_t day = 0;
    std::int64_t requestedSats = 0;
    std::int64_t minimumSats = 1;
    std::int64_t dailyLimitSats = 0;
    std::string destination;
    std::string provider;
    std::string requestKey;
    std::string providerKey;
};

enum class PayoutOpenOutcome { Opened, Replayed, AlreadyPending, BelowMinimum, DailyLimitReached };

struct PayoutOpening {
    PayoutOpenOutcome outcome = PayoutOpenOutcome::Opened;
    PayoutRecord payout;  // Opened, Replayed: this request's payout; AlreadyPending: the other one
    WalletView wallet;
};

struct PayoutSettlement {
    bool changed = false;  // false: it was settled before; nothing moved
    PayoutRecord payout;
    WalletView wallet;
};

enum class RevenueOutcome { Recorded, TooSoon };

struct RevenueRecord {
    RevenueOutcome outcome = RevenueOutcome::Recorded;
    WalletView wallet;
};

// A player's daily bonus: the bonus generated and not yet claimed (none
// when generatedMs is 0) and when the next one becomes ready.
struct DailyBonusRow {
    std::vector<std::int64_t> rewards;
    std::int64_t maxCardsFlipped = 0;
    std::int64_t generatedMs = 0;
    std::int64_t nextRewardMs = 0;  // 0: ready since ever
};

// Tournaments. An instance is one run of a scheduled tournament, named by its
// type and start; each player has at most one outstanding seed, consumed by
// the result that names it, and one standing per instance.
struct TournamentInstanceKey {
    std::string type;
    std::int64_t startMs = 0;
    bool operator==(const TournamentInstanceKey&) const = default;
};

struct TournamentStanding {
    TournamentInstanceKey instance;
    std::int64_t wins = 0;
    std::int64_t gamesPlayed = 0;
    std::int64_t bestTime = 0;    // seconds; 0 before the first win
    std::int64_t leastMoves = 0;  // 0 before the first win
};

struct IssuedSeed {
    std::int64_t seed = 0;
    std::int64_t issuedMs = 0;
};

struct TournamentGame {
    std::string uid;
    TournamentInstanceKey instance;
    std::int64_t endMs = 0;
    bool won = false;
    std::int64_t seconds = 0;
    std::int64_t moves = 0;
    std::int64_t seed = 0;      // the seed the deal came from; 0: whichever is outstanding
    std::int64_t nextSeed = 0;  // issued in the same transaction when the seed is consumed
    std::int64_t atMs = 0;
};

enum class TournamentGameOutcome { Recorded, SeedNotOutstanding };

struct TournamentGameResult {
    TournamentGameOutcome outcome = TournamentGameOutcome::Recorded;
    IssuedSeed seed;  // the player's outstanding seed afterwards
};

struct TournamentPrizeRow {
    TournamentInstanceKey instance;
    int rank = 0;  // 1 = first
    std::string uid;
    std::int64_t sats = 0;
    bool paid = false;
};

// Referrals: each player's own code, and who redeemed whose (one per player, ever).
enum class RedeemOutcome {
    Redeemed,
    AlreadyRedeemed,
    UnknownCode,
    OwnCode,
    SameDevice,
    Cycle,
    NotNewPlayer,
    CapReached
};
struct RedeemResult {
    RedeemOutcome outcome = RedeemOutcome::UnknownCode;
    std::string inviterUid;
    std::string redeemedCode;  // the code of the player's redemption (AlreadyRedeemed: the earlier one)
};

// A jackpot spin: at most one per player and window.
struct JackpotClaim {
    std::string prizeId;
    std::int64_t sats = 0;
    std::int64_t claimedMs = 0;
};
struct JackpotWin {
    std::string displayName;
    std::string prizeId;
    std::int64_t sats = 0;
};
enum class JackpotOutcome { Claimed, AlreadyClaimed, NotDue };
struct JackpotResult {
    JackpotOutcome outcome = JackpotOutcome::NotDue;
    JackpotClaim claim;  // the new or the earlier spin
};

// House ads (server/ads/): one row per impression id handed out. The steps
// are the server's instants, 0 until they happen.
struct AdImpression {
    std::string id;  // one-time, random
    std::string uid;
    std::string adUnit;
    std::string format;  // banner, interstitial, rewarded
    std::string creativeId;
    std::int64_t durationMs = 0;     // rewarded: how long it must be shown before it completes
    std::int64_t revenueMicros = 0;  // what showing it earns, millionths of a dollar
    std::int64_t requestedMs = 0;
    std::int64_t expiresMs = 0;  // not shown by then: void
    std::int64_t shownMs = 0;
    std::int64_t clickedMs = 0;
    std::int64_t closedMs = 0;
    std::int64_t completedMs = 0;  // a confirmed rewarded completion
};

// A step of an impression, each taken once and only:
//   Shown      before it expires;
//   Clicked    and Closed once it was shown;
//   Completed  a rewarded one shown at least durationMs before and not closed.
enum class AdStep { Shown, Clicked, Closed, Completed };

struct AdStepResult {
    bool taken = false;                      // this call took the step
    std::optional<AdImpression> impression;  // the row afterwards; none when unknown or another player's
};

// What a confirmed completion pays for: each pays for one purpose only.
struct AdCompletionUse {
    std::string uid;
    std::string purpose;       // e.g. "dailybonus:<uid>:<generatedMs>"; kept with the completions tied to it
    std::int64_t want = 1;     // how many should be tied to it
    std::int64_t sinceMs = 0;  // only completions confirmed at or after this
    // minGapMs > 0: nothing new is tied while the player's latest tie to a
    // purpose starting with gapPrefix is younger than minGapMs.
    std::string gapPrefix;
    std::int64_t minGapMs = 0;
    std::int64_t nowMs = 0;
};
struct AdCompletionTies {
    std::int64_t tied = 0;         // tied to the purpose afterwards
    std::int64_t latestGapMs = 0;  // the latest tie to a gapPrefix purpose (0: none)
    std::string latestGapPurpose;
};

// An offerwall provider's server-to-server postback, kept once per
// transaction id; its sats count towards the player's cap of its UTC day.
struct OfferPostback {
    std::string transactionId;
    std::string uid;
    std::string offerId;
    std::int64_t sats = 0;
    std::int64_t day = 0;  // days since 1970-01-01 (UTC) of receipt
    std::int64_t receivedMs = 0;
};
enum class PostbackOutcome { Recorded, Replayed, Conflict, UnknownPlayer, Capped };
struct PostbackRecord {
    PostbackOutcome outcome = PostbackOutcome::Recorded;
    OfferPostback postback;  // Recorded, Replayed, Conflict: the one kept
};

// Connecting a crypto wallet. A connect session is a one-time link handed to
// one player; a challenge in it is a sign-in message with a nonce that is
// unique and used at most once; the address its signature proves is then
// bound to the player. An address is bound to one player at a time.
enum class WalletSessionStatus { Pending, Connected, Refused };
struct WalletSession {
    std::string id;  // SHA-256 (hex) of the token handed out, never the token
    std::string uid;
    std::int64_t createdMs = 0;
    std::int64_t expiresMs = 0;
    WalletSessionStatus status = WalletSessionStatus::Pending;
    std::string address;  // lower case: the challenged one, then the proven one
    std::string nonce;    // of the current challenge; empty before the first
    std::string message;  // the sign-in text of the current challenge
    std::int64_t messageExpiresMs = 0;
    std::string detail;  // why it was refused
};
struct WalletChallenge {
    std::string address;
    std::string nonce;
    std::string message;
    std::int64_t expiresMs = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    virtual Status CreateIdentity(const Identity& identity) = 0;
    virtual Result<std::optional<Identity>> FindIdentity(const std::string& id) = 0;
    virtual Status StoreCredentials(const StoredCredentials& credentials) = 0;
    virtual Result<std::optional<StoredCredentials>> FindCredentials(const std::string& accessKeyId) = 0;
    // Forgets credentials that expired before `beforeSeconds`; returns how many.
    virtual Result<std::int64_t> DeleteExpiredCredentials(std::int64_t beforeSeconds) = 0;

    // Ties a player id to an identity the first time either is seen; later
    // calls confirm the same pair or report the conflict. Creates the player.
    virtual Result<BindOutcome> BindPlayer(const std::string& identityId, const std::string& uid,
                                           const std::string& newDbid, std::int64_t nowMs) = 0;
    virtual Result<std::optional<Player>> FindPlayerByIdentity(const std::string& identityId) = 0;

    virtual Result<PlayerStats> ReadStats(const std::string& uid) = 0;
    // Records one finished game and replaces the statistics row with what
    // `update` makes of the old one, in one transaction. The game also ends
    // the count of paid wins of its deal (WinClaim::maxWinsPerDeal).
    virtual Result<PlayerStats> RecordGame(const std::string& uid, const GameResult& game,
                                           const std::function<PlayerStats(const PlayerStats&)>& update) = 0;
    virtual Status SetDisplayName(const std::string& uid, const std::string& name) = 0;

    // false when a batch with the same key from the same identity was stored before.
    virtual Result<bool> StoreEventBatch(const EventBatch& batch) = 0;
    virtual Result<std::int64_t> CountEvents(const std::string& identityId) = 0;
    // Bytes of the events stored for an identity, and of the whole database.
    virtual Result<std::int64_t> EventBytes(const std::string& identityId) = 0;
    virtual Result<std::int64_t> DatabaseBytes() = 0;

    // Posts one transfer atomically: the entry and both balance rows, or nothing.
    virtual Result<LedgerPosting> PostTransfer(const LedgerTransfer& transfer) = 0;
    // The cached balance of an account (0 for one never used).
    virtual Result<std::int64_t> AccountBalance(const std::string& account) = 0;
    // The cached balance against the sum of the account's entries.
    virtual Result<LedgerAudit> AuditAccount(const std::string& account, const std::string& uid) = 0;
    // A player's entries, newest first, older than `beforeId` (0: from the newest).
    virtual Result<std::vector<LedgerEntry>> PlayerEntries(const std::string& uid, std::int64_t beforeId,
                                                           int limit) = 0;
    // Every write honours the RequestOnce open on the calling thread
    // (server/RequestIds.hpp). Ids claimed before `beforeMs` are forgotten.
    virtual Result<std::int64_t> DeleteRequestIdsBefore(std::int64_t beforeMs) = 0;
    // The reply kept for a claimed request id (none: unknown, or claimed and not answered yet).
    virtual Result<std::optional<std::string>> FindRequestReply(const RequestKey& key) = 0;
    virtual Status StoreRequestReply(const RequestKey& key, const std::string& reply) = 0;
    // Groups. Creating makes the owner the first member; the limits are
    // checked in the same transaction as the change.
    virtual Result<CreateGroupOutcome> CreateGroup(const GroupRecord& group, std::int64_t maxGroupsPerPlayer) = 0;
    virtual Result<JoinGroupResult> JoinGroup(const std::string& inviteCode, const std::string& uid,
                                              std::int64_t nowMs, std::int64_t maxMembers,
                                              std::int64_t maxGroupsPerPlayer) = 0;
    // Removes `uid` from the group; false when it was not a member. A group
    // left by its last member is gone, and its code with it.
    virtual Result<bool> LeaveGroup(const std::string& guid, const std::string& uid) = 0;
    // Only the owner may delete; false otherwise.
    virtual Result<bool> DeleteGroup(const std::string& guid, const std::string& ownerUid) = 0;
    // The groups `uid` belongs to, oldest membership first.
    virtual Result<std::vector<GroupRecord>> GroupsOf(const std::string& uid) = 0;
    // The group when `uid` belongs to it.
    virtual Result<std::optional<GroupRecord>> GroupOfMember(const std::string& guid, const std::string& uid) = 0;
    virtual Result<std::vector<GroupMemberRow>> GroupMembers(const std::string& guid) = 0;

    // The daily bonus (a default row for a player who never had one).
    virtual Result<DailyBonusRow> ReadDailyBonus(const std::string& uid) = 0;
    // Keeps `fresh` as the outstanding bonus unless one is outstanding already
    // or the next is not ready at `nowMs`; returns the row as it then stands.
    virtual Result<DailyBonusRow> GenerateDailyBonus(const std::string& uid, const DailyBonusRow& fresh,
                                                     std::int64_t nowMs) = 0;
    // The bonus generated at `generatedMs` is claimed and the next one is ready
    // at `nextRewardMs`, in one conditional write; false when it was claimed already.
    virtual Result<bool> ClaimDailyBonus(const std::string& uid, std::int64_t generatedMs,
                                         std::int64_t nextRewardMs) = 0;

    // The outstanding tournament seed, issuing `newSeed` now when there is none.
    virtual Result<IssuedSeed> TournamentSeed(const std::string& uid, std::int64_t newSeed, std::int64_t nowMs) = 0;
    virtual Result<std::optional<IssuedSeed>> FindTournamentSeed(const std::string& uid) = 0;
    virtual Result<std::vector<TournamentStanding>> TournamentStandings(const std::string& uid) = 0;
    // Consumes the game's seed (when it is the outstanding one), counts the
    // game in the player's standing and issues `nextSeed`, in one
    // transaction; nothing changes when the seed is not outstanding.
    virtual Result<TournamentGameResult> RecordTournamentGame(const TournamentGame& game) = 0;
    virtual Status SetTournamentUser(const std::string& uid, const std::string& name, const std::string& email,
                                     std::int64_t nowMs) = 0;
    virtual Result<bool> HasTournamentUser(const std::string& uid) = 0;
    // Instances with standings that ended before `endedBeforeMs` and have not been settled.
    virtual Result<std::vector<TournamentInstanceKey>> UnsettledTournaments(std::int64_t endedBeforeMs) = 0;
    // Ranks the instance (wins, then best time, then least moves) and fixes
    // its prizes once, in one transaction; later calls return the same rows.
    virtual Result<std::vector<TournamentPrizeRow>> SettleTournament(const TournamentInstanceKey& instance,
                                                                     const std::vector<std::int64_t>& prizesSats,
                                                                     std::int64_t nowMs) = 0;
    virtual Status MarkTournamentPrizePaid(const TournamentInstanceKey& instance, int rank, std::int64_t nowMs) = 0;

    // The wallet. Each call is one transaction that also moves the player's
    // server time on and reads the wallet back.
    virtual Result<WalletView> ReadWallet(const std::string& uid, std::int64_t nowMs) = 0;
    // Credits `sats` only when the next win time has passed and the day's
    // cap allows it, and moves the next win time in the same update.
    virtual Result<WinClaimResult> ClaimWin(const WinClaim& claim) = 0;
    // Pays min(requested, balance, what the day's limit leaves) into pending
    // payouts and records the payout.
    virtual Result<PayoutOpening> OpenPayout(const PayoutRequest& request) = 0;
    // A pending payout paid (pending -> paid out) or failed (back to the player).
    virtual Result<PayoutSettlement> SettlePayout(std::int64_t payoutId, PayoutStatus status,
                                                  const std::string& providerRef, const std::string& detail,
                                                  std::int64_t nowMs) = 0;
    // Remembers the provider's reference of a payout still pending (to ask about it later).
    virtual Status NotePayout(std::int64_t payoutId, const std::string& providerRef, const std::string& detail,
                              std::int64_t nowMs) = 0;
    virtual Result<std::vector<PayoutRecord>> PendingPayouts(std::int64_t createdBeforeMs, int limit) = 0;
    // Adds ad revenue to the day's total unless the last came less than `minIntervalMs` ago.
    virtual Result<RevenueRecord> RecordAdRevenue(const std::string& uid, std::int64_t nowMs, std::int64_t day,
                                                  std::int64_t micros, std::int64_t minIntervalMs) = 0;

    // The player's referral code, made with `newCode` the first time (and the
    // device it was made on, for the same-device check).
    virtual Result<std::string> ReferralCodeOf(const std::string& uid, const std::string& deviceId,
                                               const std::function<std::string()>& newCode, std::int64_t nowMs) = 0;
    // Redeems `code` for a new player, with every rule checked in one
    // transaction; at most `dailyCap` redemptions of one inviter since `dayStartMs`.
    virtual Result<RedeemResult> RedeemReferral(const std::string& redeemerUid, const std::string& code,
                                                const std::string& deviceId, std::int64_t nowMs,
                                                std::int64_t dayStartMs, std::int64_t dailyCap) = 0;
    // The players who redeemed `inviterUid`'s code and whose reward the inviter has not claimed.
    virtual Result<std::vector<std::string>> UnclaimedReferrals(const std::string& inviterUid) = 0;
    virtual Status MarkReferralsClaimed(const std::string& inviterUid, const std::vector<std::string>& redeemers) = 0;

    // The player's spin of the window starting at `windowStartMs`: `fresh` when
    // none was made and the player won a deal in the window, else the earlier one.
    virtual Result<JackpotResult> ClaimJackpot(const std::string& uid, std::int64_t windowStartMs,
                                               const JackpotClaim& fresh) = 0;
    // The newest spins of players other than `uid`.
    virtual Result<std::vector<JackpotWin>> RecentJackpots(const std::string& uid, std::int64_t limit) = 0;

    // House ads. CreateAdImpression keeps a new impression; TakeAdStep takes
    // one step of the player's impression (see AdStep) in one conditional write.
    virtual Status CreateAdImpression(const AdImpression& impression) = 0;
    virtual Result<AdStepResult> TakeAdStep(const std::string& id, const std::string& uid, AdStep step,
                                            std::int64_t nowMs) = 0;
    // Ties unused completions of the player, oldest first, to `use.purpose`
    // until `use.want` are tied to it, in one transaction (a repeat of the
    // same purpose ties no more).
    virtual Result<AdCompletionTies> UseAdCompletions(const AdCompletionUse& use) = 0;
    // The revenue of the player's oldest impression of `format` shown since
    // `sinceMs` and not counted yet, marking it counted; 0 when there is none.
    virtual Result<std::int64_t> CountAdRevenue(const std::string& uid, const std::string& format,
                                                std::int64_t sinceMs) = 0;
    // Keeps a postback unless its transaction id is known (Replayed when the
    // same, Conflict when different), its player is unknown, or the player's
    // postbacks of its day would then exceed `dailyCapSats` (Capped: nothing kept).
    virtual Result<PostbackRecord> RecordOfferPostback(const OfferPostback& postback, std::int64_t dailyCapSats) = 0;
    // The postbacks kept under these transaction ids.
    virtual Result<std::vector<OfferPostback>> FindOfferPostbacks(const std::vector<std::string>& transactionIds) = 0;
    // Forgets impressions handed out before `requestedBeforeMs`; returns how many.
    virtual Result<std::int64_t> DeleteAdImpressionsBefore(std::int64_t requestedBeforeMs) = 0;
    // The player's won and finished games since `sinceMs`.
    virtual Result<std::int64_t> CountGames(const std::string& uid, std::int64_t sinceMs, bool wonOnly) = 0;
    // Analytics. The analytics stream takes batches as StoreEventBatch does
    // (same duplicate rule), in tables of its own.
    virtual Result<bool> StoreAnalyticsBatch(const EventBatch& batch) = 0;
    // Keeps the report and counts it under its signature, once per (uid,
    // reportId); returns the signature's count afterwards.
    virtual Result<std::int64_t> StoreCrashReport(const CrashReport& report) = 0;
    // The signatures, most reports first.
    virtual Result<std::vector<CrashSignatureRow>> CrashSignatures(int limit) = 0;
    // false: the player is unknown (nothing is queued).
    virtual Result<bool> QueuePushMessage(const QueuedPushMessage& message) = 0;
    // A player's messages not yet confirmed as received, oldest first.
    virtual Result<std::vector<QueuedPushMessage>> PendingPushMessages(const std::string& uid, int limit) = 0;
    // Marks the player's messages among `guids` received; returns how many changed.
    virtual Result<std::int64_t> ConfirmPushMessages(const std::string& uid, const std::vector<std::string>& guids,
                                                     std::int64_t nowMs) = 0;
    // The player's one rating; false when they rated before (the first is kept).
    virtual Result<bool> StoreReview(const ReviewRecord& review) = 0;
    // Wallet connection (see WalletSession).
    virtual Status CreateWalletSession(const WalletSession& session) = 0;
    virtual Result<std::optional<WalletSession>> FindWalletSession(const std::string& id) = 0;
    // Replaces the challenge of a pending session that has not expired at
    // `nowMs`; false otherwise. A nonce seen before (in any session) fails.
    virtual Result<bool> ChallengeWalletSession(const std::string& id, const WalletChallenge& challenge,
                                                std::int64_t nowMs) = 0;
    // Ends a pending, unexpired session whose current nonce is `nonce` and
    // unused: marks the nonce used, the session connected and binds its
    // address to its player (taking it from any other player), in one
    // transaction. false when any of that does not hold; nothing changes then.
    virtual Result<bool> ConnectWalletSession(const std::string& id, const std::string& nonce, std::int64_t nowMs) = 0;
    // A pending session refused for `detail`; its nonce is used up too.
    virtual Status RefuseWalletSession(const std::string& id, const std::string& detail, std::int64_t nowMs) = 0;
    // The address bound to the player ("" for none), and its removal.
    virtual Result<std::string> BoundWalletAddress(const std::string& uid) = 0;
    virtual Status UnbindWalletAddress(const std::string& uid) = 0;
    // Forgets connect sessions that expired before `beforeMs` (their nonces stay used); returns how many.
    virtual Result<std::int64_t> DeleteWalletSessionsBefore(std::int64_t beforeMs) = 0;

    virtual Status Backup(const std::string& targetFile) = 0;
};

}  // namespace server
