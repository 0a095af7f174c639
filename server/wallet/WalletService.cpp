/*
 * Answers the game's wallet calls and sends sats out through a payout provider. Handle reads the
 * request type, works out the player's standing and passes both to a handler, which changes
 * storage and reports the wallet as storage left it. Limits and repeated requests are decided in
 * the storage calls, with earlier checks here giving quick refusals. Withdraw needs a fixed order:
 * debit, guild share, provider, settlement. A payout whose result is unknown stays pending until
 * Reconcile asks the provider again.
 */
#include "server/wallet/WalletService.hpp"
#include "server/Ledger.hpp"
#include "server/functions/Text.hpp"
#include "server/wallet/Ethereum.hpp"

#include "server/Log.hpp"
#include "server/SecretBox.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include <climits>

namespace server::wallet {
namespace {

constexpr std::int64_t kMaxWireAmount = INT32_MAX;  // amounts on the wire are 32-bit
constexpr auto kReconcileRound = std::chrono::seconds(5);

// Changes what is shown, not what is stored: a balance of 3,000,000,000 goes out as 2147483647 and
// a negative one as 0.
std::int64_t Wire(std::int64_t sats) { return std::clamp<std::int64_t>(sats, 0, kMaxWireAmount); }

const boost::json::value* Field(const WalletCall& call, std::string_view key) {
    if (!call.body) return nullptr;
    const auto* object = call.body->if_object();
    return object ? object->if_contains(key) : nullptr;
}

std::string TextField(const WalletCall& call, std::string_view key) {
    const auto* v = Field(call, key);
    const auto* s = v ? v->if_string() : nullptr;
    return s ? std::string(s->data(), s->size()) : std::string();
}

// A whole number, also when it arrives as 5.0; nullopt for anything else.
std::optional<std::int64_t> WholeNumber(const boost::json::value* v) {
    if (!v) return std::nullopt;
    if (auto i = v->if_int64()) return *i;
    if (auto u = v->if_uint64()) return *u > static_cast<std::uint64_t>(INT64_MAX) ? std::nullopt
                                                                                  : std::optional<std::int64_t>(*u);
    if (auto d = v->if_double()) {
        // The range is tested first because casting a double outside the int64 range is undefined;
        // it also stays within the whole numbers a double holds exactly. 5.5 casts to 5 and fails
        // the comparison, and NaN fails the range test.
        if (*d >= -9e15 && *d <= 9e15 && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

// The names ChangeLimit accepts. It tests against this list before calling AdFormatOf, which takes
// whatever is not one of its first two names for a banner, so a new event has to be considered in
// both places.
const char* kAdEvents[] = {"RV_Watched", "Inter_Watched", "Banner_Shown"};

// The ad format whose impressions an ad event reports.
const char* AdFormatOf(const std::string& eventName) {
    if (eventName == "RV_Watched") return "rewarded";
    if (eventName == "Inter_Watched") return "interstitial";
    return "banner";
}
// How long after it was shown an impression may still be reported.
constexpr std::int64_t kRevenueImpressionWindowMs = 24LL * 3600 * 1000;

}  // namespace

// connect_ keeps references to settings.nft, storage and clock, so the objects passed in must
// outlive the service; the provider is owned here.
WalletService::WalletService(const WalletSettings& settings, Storage& storage, const Clock& clock,
                             std::unique_ptr<PayoutProvider> provider)
    : settings_(settings),
      storage_(storage),
      clock_(clock),
      provider_(std::move(provider)),
      nft_(settings.nft, clock),
      connect_(settings.nft, storage, clock) {}

// Starts from a plain standing, without NFT and with multiplier 1, and returns that when a step
// fails. The bonus needs the call to name the address that storage has bound to the player, so the
// NFT lookup does not run for an address that was merely claimed.
Standing WalletService::StandingOf(const WalletCall& call) {
    Standing standing;
    const auto named = ParseAddress(TextField(call, "walletAddress"));
    if (!named) return standing;
    auto bound = storage_.BoundWalletAddress(call.uid);
    // A failed read costs the player the bonus for this call, not the call itself.
    if (!bound) {
        log::Error("cannot read the wallet address of player {}: {}", call.uid, bound.error());
        return standing;
    }
    // A fake or stale address is no connection at all.
    if (bound->empty() || *bound != *named) return standing;
    const std::string nftId = TextField(call, "nftID").substr(0, 120);
    standing.nft = DecideNft(settings_.nft, *bound, nft_.Of(*bound, nftId), nftId);
    standing.nftVerified = standing.nft.Verified();
    standing.multiplier = standing.nft.Multiplier();
    return standing;
}

boost::json::object WalletFields(const WalletSettings& settings, const Standing& standing, const std::string& uid,
                                 const WalletView& wallet, std::int64_t nowMs, bool zebedeeSupported) {
    const PaidWinTerms terms = PaidWinTermsFor(settings, standing, wallet, nowMs);
    // The room left today must hold a whole credited win: with 10 sats left and a credit of 15 the
    // player is eligible yet cannot play.
    const bool canPlay = terms.eligible && terms.winnableTodaySats >= terms.creditPerWin;
    // amountPerWin is the base amount without the NFT multiplier, while canPlayFeature is judged
    // on the credited one. For an ineligible player the terms carry zero amounts, so the game sees
    // a win rate of 0 and nothing to win.
    boost::json::object winConfig{{"winRate", terms.eligible ? 1.0 : 0.0},
                                  {"amountPerWin", terms.eligible ? terms.amountPerWin : 0},
                                  {"winnableAmount", Wire(terms.winnableTodaySats)},
                                  {"canPlayFeature", canPlay},
                                  {"nextWinTime", wallet.nextWinMs}};
    // The jackpot fields are neutral defaults: ClaimJackpot overwrites the two wheel values and
    // AddJackpotNews the list, while replies that do neither keep them.
    boost::json::object out{{"UID", uid},
                            {"zebedeeSupported", zebedeeSupported},
                            {"active", settings.active},
                            {"currentWalletAmount", Wire(wallet.balanceSats)},
                            {"winConfig", winConfig},
                            {"withdrawMin", settings.withdrawMinSats},
                            {"nextWin_jackpotWheel", -1},
                            {"nextWinTime_jackpotWheel", 0},
                            {"serverTime", wallet.serverTimeMs},
                            {"jackpotNotifications", boost::json::array()},
                            {"nft", NftBlock(standing.nft, wallet.balanceSats, terms.amountPerWin)}};
    return out;
}

boost::json::object WalletService::WalletJson(const std::string& uid, const WalletView& wallet,
                                              const Standing& standing) const {
    return WalletFields(settings_, standing, uid, wallet, clock_.NowMs(), provider_->SupportsGamertags());
}

WalletReply WalletService::Refuse(int status, const std::string& message, const std::string& uid,
                                  const Standing& standing, const WalletView* wallet, std::int64_t retryAfterSeconds) {
    // A refusal still says where the wallet stands, with its own server time.
    std::optional<WalletView> read;
    // Handlers that already hold a view pass it in; otherwise one is read here. The variable read
    // is declared outside this block because wallet points into it. If this read fails as well,
    // the reply keeps its status and carries the message alone.
    if (!wallet) {
        auto fresh = storage_.ReadWallet(uid, clock_.NowMs());
        if (fresh) read = std::move(*fresh);
        wallet = read ? &*read : nullptr;
    }
    boost::json::object body = wallet ? WalletJson(uid, *wallet, standing) : boost::json::object();
    body["message"] = message;
    return WalletReply{status, boost::json::serialize(body), retryAfterSeconds};
}

// The parameter what is a past participle because it completes both the log line and the player's
// message: "read" gives "The wallet could not be read; try again." The storage error itself goes
// to the log and not to the player.
WalletReply WalletService::StorageFailure(const std::string& what, const std::string& error) {
    log::Error("wallet {} failed: {}", what, error);
    boost::json::object body{{"message", "The wallet could not be " + what + "; try again."}};
    return WalletReply{500, boost::json::serialize(body), 0};
}

WalletReply WalletService::Handle(const WalletCall& call) {
    const std::string type = TextField(call, "requestType");
    // Comes before StandingOf, so disconnecting does not wait for or depend on an NFT lookup.
    if (type == "disconnectWallet") return DisconnectWallet(call);
    const Standing standing = StandingOf(call);
    if (type == "get") return Get(call, standing);
    if (type == "add") return Add(call, standing);
    if (type == "changeLimit") return ChangeLimit(call, standing);
    if (type == "withdraw") return Withdraw(call, standing);
    if (type == "claimJackpot") return ClaimJackpot(call, standing);
    if (type == "connectStart") return ConnectStart(call, standing);
    if (type == "connectStatus") return ConnectStatus(call, standing);
    return Refuse(400, "requestType '" + type.substr(0, 40) + "' is not one the wallet answers.", call.uid, standing);
}

// The wallet is read before the session is made, so a failed read leaves no unused session behind.
// Start then adds session, url and expiresAt to the same object that holds the wallet fields.
WalletReply WalletService::ConnectStart(const WalletCall& call, const Standing& standing) {
    auto wallet = storage_.ReadWallet(call.uid, clock_.NowMs());
    if (!wallet) return StorageFailure("read", wallet.error());
    boost::json::object body = WalletJson(call.uid, *wallet, standing);
    if (!connect_.Start(call.uid, call.baseUrl, body)) return StorageFailure("connected", "session not stored");
    return WalletReply{200, boost::json::serialize(body), 0};
}

WalletReply WalletService::ConnectStatus(const WalletCall& call, const Standing& standing) {
    auto wallet = storage_.ReadWallet(call.uid, clock_.NowMs());
    if (!wallet) return StorageFailure("read", wallet.error());
    boost::json::object body = WalletJson(call.uid, *wallet, standing);
    if (!connect_.Status(call.uid, TextField(call, "session"), body))
        return StorageFailure("read", "session not readable");
    return WalletReply{200, boost::json::serialize(body), 0};
}

WalletReply WalletService::DisconnectWallet(const WalletCall& call) {
    // Unbinding comes first, so the address is gone even if the read after it fails and the game
    // is told to try again.
    if (auto s = storage_.UnbindWalletAddress(call.uid); !s) return StorageFailure("disconnected", s.error());
    auto wallet = storage_.ReadWallet(call.uid, clock_.NowMs());
    if (!wallet) return StorageFailure("read", wallet.error());
    return WalletReply{200, boost::json::serialize(WalletJson(call.uid, *wallet, Standing{})), 0};
}

WalletReply WalletService::Get(const WalletCall& call, const Standing& standing) {
    auto wallet = storage_.ReadWallet(call.uid, clock_.NowMs());
    if (!wallet) return StorageFailure("read", wallet.error());
    boost::json::object body = WalletJson(call.uid, *wallet, standing);
    AddJackpotNews(body, call.uid);
    return WalletReply{200, boost::json::serialize(body), 0};
}

void WalletService::AddJackpotNews(boost::json::object& body, const std::string& uid) const {
    auto wins = storage_.RecentJackpots(uid, std::max<std::int64_t>(0, settings_.jackpot.recentWins));
    if (!wins) return;  // news is a nicety: the reply goes out without it
    boost::json::array list;
    for (const JackpotWin& w : *wins) {
        std::string name = text::CleanDisplayName(w.displayName, 16);
        if (name.empty()) name = "A player";
        list.push_back(boost::json::object{{"amount", Wire(w.sats)},
                                           {"title", "Jackpot!"},
                                           {"body", "{0} spun the jackpot wheel"},
                                           {"playerName", name},
                                           {"jackpotName", w.prizeId}});
    }
    body["jackpotNotifications"] = std::move(list);
}

// Once per window a player who won a deal in it spins; the server draws the
// prize, stores the spin (a repeat gets the same one) and credits it once.
WalletReply WalletService::ClaimJackpot(const WalletCall& call, const Standing& standing) {
    const std::int64_t now = clock_.NowMs();
    const JackpotSettings& j = settings_.jackpot;
    const std::int64_t window = std::max<std::int64_t>(1, j.windowHours) * 3600 * 1000;
    // Windows are counted from the Unix epoch, so players share them. With 24-hour windows and a
    // time 25 hours after the epoch, the remainder is 1 hour and start is hour 24.
    const std::int64_t start = now - now % window;
    JackpotClaim fresh;
    fresh.claimedMs = now;
    // The prize is drawn before storage is asked whether a spin is due. The draw counts only if
    // storage takes it, so the code below reads claimed->claim and not fresh.
    if (const JackpotPrize* prize = PickWeighted(j.prizes)) {
        fresh.prizeId = prize->id;
        fresh.sats = std::max<std::int64_t>(0, prize->sats);
    }
    auto claimed = storage_.ClaimJackpot(call.uid, start, fresh);
    if (!claimed) return StorageFailure("spun", claimed.error());
    if (claimed->outcome == JackpotOutcome::NotDue)
        return Refuse(409, "No jackpot spin is due: win a deal first.", call.uid, standing);
    if (claimed->claim.sats > 0) {
        // Claim and credit are separate writes. If the credit fails, a repeat in the same window
        // gets the same claim and this same key, so the missing sats can still be posted once; the
        // key must therefore depend on player and window and not on the request.
        auto paid = Ledger(storage_, now)
                        .Credit(call.uid, claimed->claim.sats, "jackpot wheel",
                                "jackpot:" + call.uid + ":" + std::to_string(start));
        if (!paid) return StorageFailure("credited", paid.error());
    }
    auto wallet = storage_.ReadWallet(call.uid, now);
    if (!wallet) return StorageFailure("read", wallet.error());
    boost::json::object body = WalletJson(call.uid, *wallet, standing);
    body["nextWin_jackpotWheel"] = Wire(claimed->claim.sats);
    body["nextWinTime_jackpotWheel"] = start + window;
    AddJackpotNews(body, call.uid);
    return WalletReply{200, boost::json::serialize(body), 0};
}

WalletReply WalletService::Add(const WalletCall& call, const Standing& standing) {
    // One reading of the clock serves the terms, the day and the next win time, so a claim near
    // midnight cannot mix two days.
    const std::int64_t now = clock_.NowMs();
    if (const auto* asked = Field(call, "amountToAdd"); asked && !WholeNumber(asked))
        return Refuse(400, "amountToAdd must be a whole number.", call.uid, standing);
    auto wallet = storage_.ReadWallet(call.uid, now);
    if (!wallet) return StorageFailure("read", wallet.error());
    const PaidWinTerms terms = PaidWinTermsFor(settings_, standing, *wallet, now);
    if (!terms.eligible) return Refuse(403, terms.refusal, call.uid, standing, &*wallet);

    // The amount is the server's; what the client asked for is not used.
    WinClaim claim;
    claim.uid = call.uid;
    claim.nowMs = now;
    claim.day = DayOf(now);
    claim.sats = terms.creditPerWin;
    claim.maxWinsPerDeal = std::max<std::int64_t>(0, settings_.nft.maxPaidWinsPerDeal);
    // The next win time and the daily cap travel with the claim because ClaimWin makes the
    // decision; the wallet read above may be out of date by then.
    claim.nextWinMs = now + terms.interval.count();
    claim.dailyCapSats = terms.dailyCapSats;
    // A repeat with the same request key comes back as Replayed and gets a 409 with the wallet
    // instead of a second credit.
    claim.idempotencyKey = "win:" + call.uid + ":" + call.requestKey;
    auto claimed = storage_.ClaimWin(claim);
    if (!claimed) return StorageFailure("credited", claimed.error());
    const WalletView& after = claimed->wallet;
    switch (claimed->outcome) {
        case WinOutcome::Granted:
            return WalletReply{200, boost::json::serialize(WalletJson(call.uid, after, standing)), 0};
        case WinOutcome::NotDue: {
            // Rounded up so the client does not come back early: 1,500 ms left gives (1,500 + 999)
            // / 1,000 = 2 seconds.
            const std::int64_t wait = std::max<std::int64_t>(1, (after.nextWinMs - now + 999) / 1000);
            return Refuse(429, "The next paid win is not due yet.", call.uid, standing, &after, wait);
        }
        case WinOutcome::DailyCapReached:
            // Days are cut at midnight UTC, as in DayOf. With 500 ms of the day left the division
            // gives 0, and the added second carries the retry past midnight.
            return Refuse(429, "Today's paid wins are used up; come back tomorrow.", call.uid, standing, &after,
                          (kDay.count() - now % kDay.count()) / 1000 + 1);
        case WinOutcome::DealCapReached:
            return Refuse(429, "This deal's paid wins are used up; finish the deal to play for more.", call.uid,
                          standing, &after);
        case WinOutcome::Replayed:
            return Refuse(409, "This request was handled already.", call.uid, standing, &after);
    }
    return StorageFailure("credited", "unexpected outcome");
}

// Adds ad revenue to the player's day, which PaidWinTermsFor turns into a higher cap; nothing is
// credited directly.
WalletReply WalletService::ChangeLimit(const WalletCall& call, const Standing& standing) {
    const std::int64_t now = clock_.NowMs();
    const auto* event = Field(call, "eventData");
    const auto* object = event ? event->if_object() : nullptr;
    const auto* name = object ? object->if_contains("name") : nullptr;
    const auto* revenue = object ? object->if_contains("adRevenue") : nullptr;
    const std::string eventName = name && name->is_string() ? std::string(name->as_string()) : std::string();
    if (std::none_of(std::begin(kAdEvents), std::end(kAdEvents), [&](const char* n) { return eventName == n; }))
        return Refuse(400, "eventData.name must be RV_Watched, Inter_Watched or Banner_Shown.", call.uid, standing);
    if (!revenue || !revenue->is_number())
        return Refuse(400, "eventData.adRevenue must be a number.", call.uid, standing);
    const std::int64_t intervalMs = settings_.adRevenueIntervalSeconds * 1000;
    auto tooSoon = [&](const WalletView& wallet) {
        return Refuse(
            429,
            "Ad revenue is taken at most every " + std::to_string(settings_.adRevenueIntervalSeconds) + " seconds.",
            call.uid, standing, &wallet, std::max<std::int64_t>(1, settings_.adRevenueIntervalSeconds));
    };
    auto before = storage_.ReadWallet(call.uid, now);
    if (!before) return StorageFailure("read", before.error());
    // Tested before CountAdRevenue because an impression counts once: a report that comes too
    // early must not use up impressions it gets nothing for. Zero in revenueAtMs means there has
    // been no report yet.
    if (before->revenueAtMs != 0 && before->revenueAtMs > now - intervalMs) return tooSoon(*before);
    // The client only reports: what counts is the ad service's record of an
    // impression it showed this player, each counted once, never above the report.
    auto shown = storage_.CountAdRevenue(call.uid, AdFormatOf(eventName), now - kRevenueImpressionWindowMs);
    if (!shown) return StorageFailure("read", shown.error());
    const std::int64_t micros = std::min(ClampedRevenueMicros(settings_, revenue->to_number<double>()), *shown);
    // With nothing to add, no report is recorded, so the interval does not start and the player
    // can report again at once.
    if (micros <= 0) return WalletReply{200, boost::json::serialize(WalletJson(call.uid, *before, standing)), 0};
    // The interval goes along because storage checks it again: of two reports that both passed the
    // first test, the later one can still get TooSoon.
    auto recorded = storage_.RecordAdRevenue(call.uid, now, DayOf(now), micros, intervalMs);
    if (!recorded) return StorageFailure("updated", recorded.error());
    if (recorded->outcome == RevenueOutcome::TooSoon) return tooSoon(recorded->wallet);
    return WalletReply{200, boost::json::serialize(WalletJson(call.uid, recorded->wallet, standing)), 0};
}

WalletReply WalletService::WithdrawReply(const PayoutRecord& payout, const WalletView& wallet, const std::string& uid,
                                         const Standing& standing) {
    if (payout.status == PayoutStatus::Failed)
        return Refuse(422, "The withdrawal could not be paid: " + payout.detail, uid, standing, &wallet);
    boost::json::object body = WalletJson(uid, wallet, standing);
    body["gamertag"] = payout.destination;
    body["withdrawalAmount"] = Wire(payout.sats);
    body["payoutStatus"] = payout.status == PayoutStatus::Paid ? "paid" : "pending";
    body["payoutProvider"] = payout.provider;
    if (provider_->IsSandbox())
        body["message"] = "Sandbox payout: recorded as paid, no real sats were sent.";
    else if (payout.status == PayoutStatus::Pending)
        body["message"] = "The payment is on its way; the provider has not confirmed it yet.";
    return WalletReply{200, boost::json::serialize(body), 0};
}

WalletReply WalletService::Withdraw(const WalletCall& call, const Standing& standing) {
    const std::int64_t now = clock_.NowMs();
    // The active switch is tested here, but not the paid-win terms: a player without an NFT can
    // still withdraw.
    if (!settings_.active) return Refuse(403, "The wallet is switched off.", call.uid, standing);
    const auto amount = WholeNumber(Field(call, "amount"));
    if (!amount || *amount < 1 || *amount > kMaxWireAmount)
        return Refuse(400, "amount must be a whole number of sats from 1 to 2147483647.", call.uid, standing);
    auto destination = ParseDestination(TextField(call, "gamertag"), settings_.lnurl.allowLoopback);
    if (!destination) return Refuse(400, destination.error(), call.uid, standing);
    if (destination->kind == Destination::Kind::Gamertag && !provider_->SupportsGamertags())
        return Refuse(400, "Withdrawals go to Lightning addresses here, not to ZBD gamertags.", call.uid, standing);

    // A guild's member cashes out the user share of the balance; the guild's
    // share of what is paid goes to the guild's account before the provider hears of it.
    const bool guild = standing.nftVerified && standing.nft.partnerShare > 0 && !standing.nft.partnerID.empty();
    std::int64_t requested = *amount;
    std::int64_t partnerSats = 0, userSats = 0;
    // If the guild's part of a 1,000 sat balance is 200, userSats is 800 and a request for 900 is
    // lowered to 800. The 200 and 800 are kept as the ratio for the cut taken further down.
    if (guild) {
        auto before = storage_.ReadWallet(call.uid, now);
        if (!before) return StorageFailure("read", before.error());
        partnerSats = PartnerShareOf(before->balanceSats, standing.nft.partnerShare);
        userSats = std::max<std::int64_t>(0, before->balanceSats) - partnerSats;
        requested = std::min(requested, userSats);
    }

    PayoutRequest request;
    request.uid = call.uid;
    request.nowMs = now;
    request.day = DayOf(now);
    request.requestedSats = requested;
    request.minimumSats = std::max<std::int64_t>(1, settings_.withdrawMinSats);
    request.dailyLimitSats = settings_.dailyWithdrawLimitSats;
    request.destination = destination->text;
    request.provider = provider_->Name();
    // requestKey lets storage recognise a repeated call; providerKey goes into the payout record
    // before the order is sent, so the provider gets the key the record holds.
    request.requestKey = "withdraw:" + call.requestKey;
    request.providerKey = RandomUuid();
    auto opened = storage_.OpenPayout(request);
    if (!opened) return StorageFailure("debited", opened.error());
    switch (opened->outcome) {
        // Returns before the provider is reached, so a repeat reports the existing payout and
        // sends no second payment.
        case PayoutOpenOutcome::Replayed:
            return WithdrawReply(opened->payout, opened->wallet, call.uid, standing);
        case PayoutOpenOutcome::AlreadyPending:
            return Refuse(409, "A withdrawal is already on its way; wait for it to finish.", call.uid, standing,
                          &opened->wallet);
        case PayoutOpenOutcome::BelowMinimum:
            return Refuse(400,
                          opened->wallet.balanceSats <= 0
                              ? std::string("There are no sats to withdraw.")
                              : "The minimum withdrawal is " + std::to_string(request.minimumSats) + " sats.",
                          call.uid, standing, &opened->wallet);
        case PayoutOpenOutcome::DailyLimitReached:
            return Refuse(429, "Daily withdrawal limit reached, come back tomorrow.", call.uid, standing,
                          &opened->wallet, (kDay.count() - now % kDay.count()) / 1000 + 1);
        case PayoutOpenOutcome::Opened:
            break;
    }

    // The sats are in pending payouts now; only then does the provider hear of it.
    const PayoutRecord& payout = opened->payout;
    // For a payout of 400 with shares of 200 and 800 the cut is 400 * 200 / 800 = 100, rounded
    // down. The test on userSats guards the division, and a cut of 0 skips the ledger.
    if (guild && userSats > 0 && payout.sats * partnerSats / userSats > 0) {
        const std::int64_t cut = payout.sats * partnerSats / userSats;  // the breakdown's shares, in proportion
        auto taken = Ledger(storage_, now)
                         .ToPartner(call.uid, standing.nft.partnerID, cut, "guild share", "guild:" + call.requestKey);
        // Replayed counts as taken, because the key is tied to the request. With other outcomes
        // the payout is settled as Failed before the provider has seen it, so no payment has gone
        // out.
        if (!taken || (taken->outcome != PostingOutcome::Posted && taken->outcome != PostingOutcome::Replayed)) {
            const std::string why = taken ? PostingOutcomeName(taken->outcome) : taken.error();
            log::Error("guild share of payout {} not taken ({}); the payout is called off", payout.id, why);
            if (auto s = storage_.SettlePayout(payout.id, PayoutStatus::Failed, "", "guild share not taken: " + why,
                                               clock_.NowMs());
                !s)
                log::Error("cannot call off payout {}: {}", payout.id, s.error());
            return StorageFailure("debited", why);
        }
    }
    PayoutOrder order{payout.providerKey, payout.sats, *destination, "Brightpip withdrawal", {}};
    // The provider's reference is stored before the money is sent, so a payout cut short by a
    // crash still has it on record when Reconcile checks. The result tells the provider code
    // whether the note was stored.
    order.beforeSend = [&](const std::string& ref) {
        auto noted = storage_.NotePayout(payout.id, ref, "sent to the provider", clock_.NowMs());
        if (!noted) log::Error("cannot note payout {} before sending it: {}", payout.id, noted.error());
        return static_cast<bool>(noted);
    };
    const PayoutOutcome outcome = provider_->Pay(order);
    if (provider_->IsSandbox())
        log::Warning("sandbox payout {} of {} sats for player {}: marked paid, no real sats were sent", payout.id,
                     payout.sats, call.uid);
    // Unknown may mean that the payment went through, so returning the sats here could pay the
    // player twice. The payout stays pending and Reconcile can settle it later.
    if (outcome.result == PayoutResult::Unknown) {
        log::Warning("payout {} ({} sats, {}): outcome unknown ({}); left pending", payout.id, payout.sats,
                     payout.provider, outcome.detail);
        if (auto s = storage_.NotePayout(payout.id, outcome.providerRef, outcome.detail, clock_.NowMs()); !s)
            log::Error("cannot note payout {}: {}", payout.id, s.error());
        auto wallet = storage_.ReadWallet(call.uid, clock_.NowMs());
        if (!wallet) return StorageFailure("read", wallet.error());
        return WithdrawReply(payout, *wallet, call.uid, standing);
    }
    // Relies on the return above: with Unknown out of the way, what is not Paid here is a definite
    // failure, and the sats go back.
    const PayoutStatus status = outcome.result == PayoutResult::Paid ? PayoutStatus::Paid : PayoutStatus::Failed;
    auto settled = storage_.SettlePayout(payout.id, status, outcome.providerRef, outcome.detail, clock_.NowMs());
    if (!settled) {
        // Stays pending; reconciliation asks the provider again later.
        log::Error("payout {} {} but not recorded: {}", payout.id, status == PayoutStatus::Paid ? "paid" : "failed",
                   settled.error());
        // The provider may have paid although this is a 500; a repeat with the same request key
        // ends in the Replayed branch and does not reach the provider.
        return StorageFailure("recorded", settled.error());
    }
    if (status == PayoutStatus::Failed)
        log::Info("payout {} ({} sats, {}) failed: {}; the sats went back", payout.id, payout.sats, payout.provider,
                  outcome.detail);
    return WithdrawReply(settled->payout, settled->wallet, call.uid, standing);
}

void WalletService::Reconcile() {
    const std::int64_t now = clock_.NowMs();
    // The age limit leaves recent payouts to the Withdraw call that may still be working on them;
    // up to 100 are taken per round.
    auto pending = storage_.PendingPayouts(now - settings_.reconcileAfterSeconds * 1000, 100);
    if (!pending) {
        log::Error("cannot list pending payouts: {}", pending.error());
        return;
    }
    // A round asks for a few seconds at most, so maintenance and a stop do not wait on a slow provider.
    const auto stopAsking = std::chrono::steady_clock::now() + kReconcileRound;
    for (const PayoutRecord& payout : *pending) {
        // Tested between payouts, so a slow Check is not cut off, but no new one starts after the
        // deadline. What is left stays pending for a later round.
        if (std::chrono::steady_clock::now() >= stopAsking) break;
        if (payout.provider != provider_->Name()) continue;  // paid by another provider: leave to an operator
        const PayoutOutcome outcome = provider_->Check(payout);
        // Settling an unknown result could return sats that were in fact paid.
        if (outcome.result == PayoutResult::Unknown) continue;
        const PayoutStatus status = outcome.result == PayoutResult::Paid ? PayoutStatus::Paid : PayoutStatus::Failed;
        // An answer without a reference must not wipe the one noted earlier.
        auto settled = storage_.SettlePayout(payout.id, status, outcome.providerRef.empty() ? payout.providerRef
                                                                                             : outcome.providerRef,
                                             outcome.detail, clock_.NowMs());
        if (!settled)
            log::Error("cannot settle payout {}: {}", payout.id, settled.error());
        else
            log::Info("payout {} reconciled: {}", payout.id, status == PayoutStatus::Paid ? "paid" : "failed, returned");
    }
}

}  // namespace server::wallet
