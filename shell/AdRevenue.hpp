#pragma once
// The revenue of paid ad impressions, by format, as the ad mediation adapter
// reports them. The analytics bridge turns each into an "ad_impression"
// event; the adapter raises them and needs nothing else of the shell.
//
//   shell::AdRevenuePaid(shell::AdFormat::Interstitial).Raise(adUnitId, impression);

#include <string>

#include "common/Hook.hpp"

namespace shell {

enum class AdFormat { Interstitial, Rewarded, Banner, MRec };

struct PaidImpression {
    std::string networkName;  // the network that filled the ad
    std::string adUnitIdentifier;
    std::string adFormat;  // the format name the mediation SDK gives
    double revenue = 0;    // USD
};

// One hook per format, raised with the ad unit id and the impression.
Ostrel::Hook<const std::string&, const PaidImpression&>& AdRevenuePaid(AdFormat format);
// Drops every subscriber (process teardown, test isolation).
void ResetAdRevenueHooks();

}  // namespace shell
