/*
 * Listens to the SDK's three revenue signals and, for each paid impression, first records the
 * event and then raises the matching wallet event. The sdk pointer has to be set before the
 * component is enabled, because OnEnable subscribes just then.
 */
#include "ads/AdRevenueBridge.hpp"

#include "ads/MediationSdk.hpp"
#include "common/OstrelEvents.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "shell/AdRevenue.hpp"

namespace ads {

namespace {

// The event takes a float, so the revenue is narrowed here; the wallet events get the unconverted
// value.
void Record(const Ostrel::AdImpression& impression) {
  Ostrel::OstrelEvents::RecordEventFromCurrentLocation(AdRevenueBridge::kEvent, static_cast<float>(impression.revenue),
                                                       impression.networkName, std::nullopt, impression.adUnitId);
}

}  // namespace

void AdRevenueBridge::OnEnable() {
  // Starting from an empty list keeps a repeated enable from counting an impression twice.
  paid_.clear();
  if (!sdk) return;
  using Ostrel::Wallet::Event;
  paid_.push_back(sdk->OnInterstitialRevenuePaid.Subscribe([](const std::string&, const Ostrel::AdImpression& i) {
    Record(i);
    Event::OnInterWatched.Raise(i.revenue);
  }));
  paid_.push_back(sdk->OnRewardedRevenuePaid.Subscribe([](const std::string&, const Ostrel::AdImpression& i) {
    Record(i);
    Event::OnRVWatched.Raise(i.revenue);
  }));
  paid_.push_back(sdk->OnBannerRevenuePaid.Subscribe([](const std::string&, const Ostrel::AdImpression& i) {
    Record(i);
    Event::OnBannerShown.Raise(i.revenue);
  }));
}

}  // namespace ads
