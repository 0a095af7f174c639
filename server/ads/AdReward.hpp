#pragma once
// Rewards paid for a watched video. A rewarded view the ad service confirmed
// (AdsFunction.cpp, adComplete) pays for one thing only: these tie it to
// what it pays for, in the storage transaction that checks it is unused.

#include "server/Functions.hpp"

#include <cstdint>

namespace server::ads {

// "getReward" of "Vozeruzaz-Core": the configured sats when the interval
// since the player's last grant has passed and a confirmed view is unused;
// the ledger key is that grant's, so a repeat pays nothing new.
FunctionResult GetReward(const InvokeContext& context, Storage& storage);

// The confirmed views since `sinceMs` that pay for up to `wanted` extra
// cards of the daily bonus generated at `generatedMs` (a repeat of the same
// claim finds the same views and uses no more).
Result<std::int64_t> ViewsForDailyBonus(const InvokeContext& context, Storage& storage, std::int64_t generatedMs,
                                        std::int64_t wanted);

}  // namespace server::ads
