#pragma once
// The daily bonus of "Vozeruzaz-Core" (requestType "dailyRewards"): the
// server draws what lies under the cards, keeps it until the claim, and
// credits only what it drew, once.

#include "server/Functions.hpp"

namespace server::functions {

FunctionResult DailyBonus(const InvokeContext& context, const boost::json::value& input, Storage& storage);

}  // namespace server::functions
