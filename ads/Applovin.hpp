#pragma once
// The mediation adapter: keeps one loaded interstitial and one loaded
// rewarded video at all times (reloading after every show, 3 s after a failed
// load, at once after a failed display) and one banner at the bottom of the
// screen, over whatever MediationSdk it is given.

#include <memory>
#include <string>
#include <vector>

#include "ads/Advert.hpp"
#include "ads/MediationSdk.hpp"
#include "engine/core/Signal.hpp"
#include "engine/routine/Routine.hpp"

namespace Ostrel {

class Applovin : public Advert {
 public:
  // Account settings of the mediation service (per installation).
  std::string ApplovinKey;
  std::string ApplovinInterstitialAdUnitId_Android, ApplovinRewardedAdUnitId_Android, ApplovinBannerAdUnitId_Android;
  std::string ApplovinInterstitialAdUnitId_IOS, ApplovinRewardedAdUnitId_IOS, ApplovinBannerAdUnitId_IOS;
  engine::render::Color _bannerBackgroundColor{0, 0, 0, 255};
  bool runsOnIPhone = false;

  // Not owned; set before InitialiseAds.
  MediationSdk* sdk = nullptr;

  const std::string& ApplovinInterstitialAdUnitId() const;
  const std::string& ApplovinRewardedAdUnitId() const;
  const std::string& ApplovinBannerAdUnitId() const;

  void InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners) override;
  void InitialiseInterstitialAds() override;
  void InitialiseRewardedAds() override;
  void InitialiseBannerAds() override;
  void LoadInterstitial() override;
  void LoadRewarded() override;
  void LoadRewarded(const std::string& zoneID) override;
  void ShowInterstitial() override;
  void ShowInterstitial(std::function<void()> onComplete) override;
  void ShowRewarded() override;
  void ShowRewarded(const std::string& zoneId) override;
  bool IsRewardedLoaded() const override;
  bool IsRewardedLoaded(const std::string& zoneID) const override;
  bool IsInterstitialLoaded() const override;
  using Advert::ShowBanner;
  void ShowBanner() override;
  void HideBanner() override;
  void ConsentChanged(bool consented) override;
  void ShowDebugger();
  const char* ProviderName() const override { return "Applovin"; }

  // The SDK has reported its start-up complete.
  bool sdkReady() const { return sdkReady_; }

 protected:
  void OnDestroy() override;

 private:
  void OnSdkInitialized();
  engine::Routine ReloadInterstitialLater();
  engine::Routine ReloadRewardedLater();

  bool sdkReady_ = false;
  bool rewardedWanted_ = false;  // asked for before the SDK was ready
  bool bannerWanted_ = false;
  bool interSubscribed_ = false, rewardedSubscribed_ = false, bannerSubscribed_ = false;
  engine::Connection initialized_;
  std::vector<engine::Connection> inter_, rewarded_, banner_;
  engine::RoutineHandle interReload_, rewardedReload_;
};

}  // namespace Ostrel
