/*
 * Runs the daily card bonus: prizes are drawn on the server, shown to the player and paid for the
 * cards turned. The stored row carries the state between requests: the drawn rewards, the draw
 * time that also identifies the bonus, and the time from which the next one is due. A bonus must
 * be generated before it can be claimed. A claim counts confirmed ad views, credits the ledger and
 * only then moves the row on to the next period.
 */
#include "server/functions/DailyBonus.hpp"

#include "base/json/Records.hpp"
#include "server/Ledger.hpp"
#include "server/SecretBox.hpp"
#include "server/ads/AdReward.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <limits>

namespace server::functions {
namespace {

struct DailyBonusInput {
    std::string action;
    std::int64_t claimedRewards = 0;
    // Sent by the client; the server credits what it drew, never this.
    std::int64_t satsWon = 0;
};
BOOST_DESCRIBE_STRUCT(DailyBonusInput, (), (action, claimedRewards, satsWon))

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The daily bonus could not be reached; try again.");
}

// Returns a reference, so the fallback is static to outlive the call.
const DailyBonusSettings& Settings(const InvokeContext& context) {
    static const DailyBonusSettings defaults;
    return context.config ? context.config->settings().dailyBonus : defaults;
}

// Draws at least one card even if the setting is 0 or negative. A missing prize or a negative
// amount becomes 0.
std::vector<std::int64_t> DrawRewards(const DailyBonusSettings& s) {
    std::vector<std::int64_t> rewards;
    for (std::int64_t i = 0; i < std::max<std::int64_t>(1, s.cards); ++i) {
        const DailyBonusPrize* prize = PickWeighted(s.prizes);
        rewards.push_back(prize ? std::max<std::int64_t>(0, prize->sats) : 0);
    }
    return rewards;
}

// Fits an amount into 0 to 2,147,483,647 for the reply only: a balance of 3,000,000,000 is shown
// as 2,147,483,647, while the ledger keeps the real figure.
std::int64_t Clamp32(std::int64_t v) {
    return std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max());
}

// The reply; rewards only for a bonus that is out (generate).
FunctionResult Reply(const InvokeContext& context, const DailyBonusRow& row, bool withRewards,
                     std::int64_t rewardAmount, std::int64_t walletSats) {
    const DailyBonusSettings& s = Settings(context);
    boost::json::object o;
    if (!s.enabled) {
        o["rewardReady"] = false;
        o["nextReward"] = -1;
    } else {
        o["rewardReady"] = row.nextRewardMs <= context.nowMs;
        o["nextReward"] = row.nextRewardMs;
    }
    boost::json::array rewards;
    if (withRewards && s.enabled)
        for (std::int64_t r : row.rewards) rewards.push_back(Clamp32(r));
    o["rewards"] = std::move(rewards);
    // A drawn bonus keeps the limit it was drawn with, so a later change of settings does not
    // alter it.
    o["maxCardsFlipped"] = row.generatedMs != 0 ? row.maxCardsFlipped : s.maxCardsFlipped;
    o["maxPrizeCount"] = static_cast<std::int64_t>(row.rewards.size());
    o["rewardAmount"] = Clamp32(rewardAmount);
    o["currentWalletAmount"] = Clamp32(walletSats);
    return FunctionResult::Ok(boost::json::serialize(o));
}

Result<std::int64_t> WalletSats(const InvokeContext& context, Storage& storage) {
    return Ledger(storage, context.nowMs).Balance(context.playerUid);
}

FunctionResult Get(const InvokeContext& context, Storage& storage) {
    auto row = storage.ReadDailyBonus(context.playerUid);
    auto wallet = WalletSats(context, storage);
    if (!row || !wallet) return StorageFailure();
    return Reply(context, *row, false, 0, *wallet);
}

// Draws a fresh bonus and offers it to storage, which returns the row that counts; the reply is
// built from that row, not from the fresh draw.
FunctionResult Generate(const InvokeContext& context, Storage& storage) {
    const DailyBonusSettings& s = Settings(context);
    if (!s.enabled) return Get(context, storage);
    DailyBonusRow fresh;
    fresh.rewards = DrawRewards(s);
    // The upper bound is at least 1 because DrawRewards never returns an empty list, as std::clamp
    // requires. A setting of 5 with 3 cards gives 3.
    fresh.maxCardsFlipped =
        std::clamp<std::int64_t>(s.maxCardsFlipped, 1, static_cast<std::int64_t>(fresh.rewards.size()));
    // 0 marks a row without a drawn bonus, so a real draw time starts at 1.
    fresh.generatedMs = std::max<std::int64_t>(1, context.nowMs);
    // One outstanding bonus: coming back shows the same cards until they are claimed.
    auto row = storage.GenerateDailyBonus(context.playerUid, fresh, context.nowMs);
    auto wallet = WalletSats(context, storage);
    if (!row || !wallet) return StorageFailure();
    // While the next bonus is not yet due, the row's cards are held back.
    const bool out = row->generatedMs != 0 && row->nextRewardMs <= context.nowMs;
    return Reply(context, *row, out, 0, *wallet);
}

FunctionResult Claim(const InvokeContext& context, const DailyBonusInput& input, Storage& storage) {
    const DailyBonusSettings& s = Settings(context);
    auto row = storage.ReadDailyBonus(context.playerUid);
    if (!row) return StorageFailure();
    // Nothing to claim is not an error: the client gets the current state with a reward of 0.
    if (!s.enabled || row->generatedMs == 0 || row->nextRewardMs > context.nowMs) {
        auto wallet = WalletSats(context, storage);
        if (!wallet) return StorageFailure();
        return Reply(context, *row, false, 0, *wallet);
    }
    // Cards the player may have turned: one free, one more for each rewarded
    // view the ad service confirmed since the bonus was drawn and nothing
    // else used, never more than the bonus allows.
    const std::int64_t turned = std::clamp<std::int64_t>(std::min(input.claimedRewards, row->maxCardsFlipped), 0,
                                                         static_cast<std::int64_t>(row->rewards.size()));
    // The first card is free, so one view fewer than the cards is asked for. With 4 cards, a limit
    // of 3 and claimedRewards 5, turned is 3 and up to 2 views are wanted; if 1 is confirmed, k is
    // 2 and the first two rewards are paid.
    auto views = ads::ViewsForDailyBonus(context, storage, row->generatedMs, turned - 1);
    if (!views) return StorageFailure();
    const std::int64_t k = std::min(turned, 1 + *views);
    std::int64_t amount = 0;
    for (std::int64_t i = 0; i < k; ++i) amount += std::max<std::int64_t>(0, row->rewards[i]);

    Ledger ledger(storage, context.nowMs);
    std::int64_t credited = 0;
    if (amount > 0) {
        // The key names this bonus: a second claim of it, however sent, pays nothing new.
        auto paid = ledger.Credit(context.playerUid, amount, "daily bonus",
                                  "dailybonus:" + context.playerUid + ":" + std::to_string(row->generatedMs));
        if (!paid) return StorageFailure();
        // Stays 0 when the ledger already had this key, so a repeated claim does not report a
        // second win.
        if (paid->outcome == PostingOutcome::Posted) credited = amount;
    }
    // Counted from the claim, not from the draw, and at least one hour; 24 hours add 86,400,000
    // ms.
    const std::int64_t next = context.nowMs + std::max<std::int64_t>(1, s.periodHours) * 3600 * 1000;
    // Comes after the credit on purpose. If this write fails, a retry finds the same draw time,
    // the ledger key stops a second payment and the bonus is closed then. The other way round, a
    // failed credit would lose the prize.
    auto claimed = storage.ClaimDailyBonus(context.playerUid, row->generatedMs, next);
    if (!claimed) return StorageFailure();
    // Read again so the reply shows the next due time as stored.
    auto after = storage.ReadDailyBonus(context.playerUid);
    auto wallet = ledger.Balance(context.playerUid);
    if (!after || !wallet) return StorageFailure();
    return Reply(context, *after, false, credited, *wallet);
}

}  // namespace

// Reads its own fields from the same JSON object that carried the requestType, then chooses by
// action.
FunctionResult DailyBonus(const InvokeContext& context, const boost::json::value& input, Storage& storage) {
    DailyBonusInput request;
    if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
    if (request.action == "get") return Get(context, storage);
    if (request.action == "generate") return Generate(context, storage);
    if (request.action == "claim") return Claim(context, request, storage);
    return FunctionResult::Error("InvalidRequestType", "daily bonus action '" + request.action + "' is not known");
}

}  // namespace server::functions
