#pragma once
// What the mediation adapter needs of an ad mediation SDK, by operation: the
// key, the user id, start-up, the consent flag, per ad unit load / ready /
// show of interstitials and rewarded videos, one banner, the debugger, and
// the SDK's notifications (delivered on the main thread, between frames).
//
// The desktop build has one SDK of its own (HouseAdsSdk: our server's house
// ads); tests use a recording one. The adapter never sees which.

#include <string>

#include "common/Hook.hpp"
#include "engine/render/Renderer.hpp"

namespace Ostrel {

// One paid impression as the SDK reports it.
struct AdImpression {
  std::string networkName;
  std::string adUnitId;
  std::string format;  // "INTER", "REWARDED", "BANNER"
  std::string placement;
  double revenue = 0;  // USD
};

enum class BannerPosition { BottomCenter, TopCenter };

class MediationSdk {
 public:
  virtual ~MediationSdk() = default;

  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  // Completion is reported through OnSdkInitialized.
  virtual void InitializeSdk() = 0;
  virtual bool IsInitialized() const = 0;
  virtual void SetHasUserConsent(bool consented) = 0;

  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void ShowInterstitial(const std::string& adUnitId) = 0;

  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, engine::render::Color color) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;

  virtual void ShowMediationDebugger() = 0;

  // ---- notifications ----
  Hook<> OnSdkInitialized{"OnSdkInitialized"};

  Hook<const std::string&> OnInterstitialLoaded{"OnInterstitialLoaded"};
  Hook<const std::string&, int> OnInterstitialLoadFailed{"OnInterstitialLoadFailed"};
  Hook<const std::string&, int> OnInterstitialDisplayFailed{"OnInterstitialDisplayFailed"};
  Hook<const std::string&> OnInterstitialHidden{"OnInterstitialHidden"};

  Hook<const std::string&> OnRewardedAdLoaded{"OnRewardedAdLoaded"};
  Hook<const std::string&, int> OnRewardedAdLoadFailed{"OnRewardedAdLoadFailed"};
  Hook<const std::string&, int> OnRewardedAdDisplayFailed{"OnRewardedAdDisplayFailed"};
  Hook<const std::string&> OnRewardedAdDisplayed{"OnRewardedAdDisplayed"};
  Hook<const std::string&> OnRewardedAdClicked{"OnRewardedAdClicked"};
  Hook<const std::string&> OnRewardedAdReceivedReward{"OnRewardedAdReceivedReward"};
  Hook<const std::string&> OnRewardedAdHidden{"OnRewardedAdHidden"};

  // The network that filled the banner; the failure's message.
  Hook<const std::string&, const std::string&> OnBannerLoaded{"OnBannerLoaded"};
  Hook<const std::string&, const std::string&> OnBannerLoadFailed{"OnBannerLoadFailed"};

  // Revenue of every paid impression, by format.
  Hook<const std::string&, const AdImpression&> OnInterstitialRevenuePaid{"OnInterstitialRevenuePaid"};
  Hook<const std::string&, const AdImpression&> OnRewardedRevenuePaid{"OnRewardedRevenuePaid"};
  Hook<const std::string&, const AdImpression&> OnBannerRevenuePaid{"OnBannerRevenuePaid"};
};

// Error codes the SDK reports with a failed load or display.
namespace ad_error {
inline constexpr int kNoFill = 204;
inline constexpr int kNetwork = -1009;
inline constexpr int kNotReady = -5601;
}  // namespace ad_error

}  // namespace Ostrel
