/*
 * Keeps one process-wide revenue hook for each ad format, built on first use, so that subscribers
 * and the raising side reach the same objects.
 */
#include "shell/AdRevenue.hpp"

#include <array>

namespace shell {

namespace {
using RevenueHook = Ostrel::Hook<const std::string&, const PaidImpression&>;
std::array<RevenueHook, 4>& Hooks() {
    static std::array<RevenueHook, 4> hooks{RevenueHook("OnInterstitialAdRevenuePaid"),
                                            RevenueHook("OnRewardedAdRevenuePaid"),
                                            RevenueHook("OnBannerAdRevenuePaid"), RevenueHook("OnMRecAdRevenuePaid")};
    return hooks;
}
}  // namespace

Ostrel::Hook<const std::string&, const PaidImpression&>& AdRevenuePaid(AdFormat format) {
    // The enum value is the index, so the array must keep AdFormat's order: Banner, 2, gives
    // OnBannerAdRevenuePaid.
    return Hooks()[static_cast<std::size_t>(format)];
}

void ResetAdRevenueHooks() {
    for (auto& hook : Hooks()) hook.Clear();
}

}  // namespace shell
