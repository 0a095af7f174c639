/*
 * Turns confirmed ad views into rewards: sats through the ledger, or a count of views for extra
 * bonus cards. Each path first has storage tie unused views to a purpose string. GetReward then
 * credits under that same string as the ledger key, so tie and payment can be matched again when a
 * failure falls between them.
 */
#include "server/ads/AdReward.hpp"

#include "server/Ledger.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <limits>

namespace server::ads {
namespace {

std::int64_t Clamp32(std::int64_t v) {
    return std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max());
}

// The wait is rounded up to whole seconds, so 1500 ms is told as 2 and a client that obeys it does
// not come back early. Amounts are held to the range of a signed 32-bit integer, with negatives as
// 0.
FunctionResult Reply(bool granted, std::int64_t sats, std::int64_t waitMs) {
    boost::json::object o{{"rewardReady", granted},
                          {"rewardAmount", Clamp32(sats)},
                          {"nextRewardInterval", Clamp32((std::max<std::int64_t>(0, waitMs) + 999) / 1000)}};
    return FunctionResult::Ok(boost::json::serialize(o));
}

}  // namespace

FunctionResult GetReward(const InvokeContext& context, Storage& storage) {
    static const AdRewardSettings defaults;
    const AdRewardSettings& s = context.config ? context.config->settings().ads.reward : defaults;
    const std::int64_t intervalMs = std::max<std::int64_t>(0, s.intervalSeconds) * 1000;
    if (s.sats <= 0) return Reply(false, 0, 0);  // switched off: no view is used up
    const std::string prefix = "adreward:" + context.playerUid + ":";
    AdCompletionUse use;
    use.uid = context.playerUid;
    // The time sets one grant's purpose apart from the next, while the shared prefix lets storage
    // find the player's latest grant for the gap check.
    use.purpose = prefix + std::to_string(context.nowMs);
    use.want = 1;
    use.gapPrefix = prefix;
    use.minGapMs = intervalMs;
    use.nowMs = context.nowMs;
    auto ties = storage.UseAdCompletions(use);
    if (!ties) return FunctionResult::Error("StorageError", "The reward could not be reached; try again.");
    Ledger ledger(storage, context.nowMs);
    if (ties->tied > 0) {
        auto paid = ledger.Credit(context.playerUid, s.sats, "ad reward", use.purpose);
        if (!paid) return FunctionResult::Error("StorageError", "The reward could not be paid; try again.");
        const bool posted = paid->outcome == PostingOutcome::Posted;
        return Reply(posted, posted ? s.sats : 0, intervalMs);
    }
    // With an interval of 60,000 ms and a latest grant at 100,000, a call at 130,000 has 30,000 ms
    // to wait.
    const std::int64_t waitMs = ties->latestGapMs > 0 ? ties->latestGapMs + intervalMs - context.nowMs : 0;
    if (waitMs > 0) {
        // A grant whose credit a failure cut off is paid now; a paid one is only found again.
        auto repaired = ledger.Credit(context.playerUid, s.sats, "ad reward", ties->latestGapPurpose);
        if (repaired && repaired->outcome == PostingOutcome::Posted) return Reply(true, s.sats, waitMs);
    }
    return Reply(false, 0, waitMs);
}

Result<std::int64_t> ViewsForDailyBonus(const InvokeContext& context, Storage& storage, std::int64_t generatedMs,
                                        std::int64_t wanted) {
    if (wanted <= 0) return Result<std::int64_t>::Ok(0);
    AdCompletionUse use;
    use.uid = context.playerUid;
    // generatedMs names the bonus, not the call, so a second claim asks under the same purpose.
    use.purpose = "dailybonus:" + context.playerUid + ":" + std::to_string(generatedMs);
    use.want = wanted;
    use.sinceMs = generatedMs;
    use.nowMs = context.nowMs;
    auto ties = storage.UseAdCompletions(use);
    if (!ties) return Result<std::int64_t>::Fail(ties.error());
    return Result<std::int64_t>::Ok(std::min(ties->tied, wanted));
}

}  // namespace server::ads
