#pragma once
// The one entry point through which the game shows advertising. It holds the
// provider back until the consent question has been answered, starts it
// once, and forwards show / load / ready requests, recording an event each
// time an ad is started. How often ads appear is decided elsewhere (the hint
// pacing, the screen changes that hide the banner).
//
// Before the provider has been started nothing reaches it: a request to load
// is kept for the start (rewarded set-up) or dropped (it reloads by itself),
// readiness answers false, and a rewarded show fails at once. A rewarded
// video's `fail` never runs after its `success`.

#include <functional>
#include <string>

#include <boost/describe/class.hpp>

#include "common/OstrelPackageController.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel {

class Advert;
class GDPRController;

// Advertising settings of the remote game settings (`adSettings`).
struct Timers {
  int firstAd = 0;
  int betweenAds = 0;
};
BOOST_DESCRIBE_STRUCT(Timers, (), (firstAd, betweenAds))

struct AdSettings {
  int interstitialChance = 0;
  Timers timers;
  Timers timersBetweenGames;
  int adAfterXHints = 0;
};
BOOST_DESCRIBE_STRUCT(AdSettings, (), (interstitialChance, timers, timersBetweenGames, adAfterXHints))

struct AdSettingsWrapper {
  AdSettings adSettings;
};
BOOST_DESCRIBE_STRUCT(AdSettingsWrapper, (), (adSettings))

class AdController : public OstrelPackageController {
 public:
  static inline AdController* Instance = nullptr;
  bool Initialized = false;

  std::string RewardNetwork() const;
  std::string InterNetwork() const;
  std::string BannerNetwork() const;

  void Init() override;
  void InitializeAds(bool loadInters, bool loadRewarded, bool loadBanners);
  void initializeRewarded();
  void ShowInterstitialAd();
  void ShowInterstitialAd(std::function<void()> onComplete);
  void ShowRewardedAd(std::function<void()> success, std::function<void()> fail);
  void ShowRewardedAd(const std::string& zoneID, std::function<void()> success, std::function<void()> fail);
  void RequestRewardedAd();
  void RequestRewardedAd(const std::string& zoneID);
  void RequestInterstitialAd();
  bool IsRewardedAdReady() const;
  bool IsRewardedAdReady(const std::string& zoneId) const;
  bool IsInterstitialAdReady() const;
  void ShowBanner();
  void HideBanner();
  bool HasSeenGDPR() const;
  bool HasConsented() const;
  void ShowGDPRPopup(std::function<void(bool consented)> callback);
  GDPRController* GetGDPRController();
  Advert* provider() const { return _adProvider; }

  // There is no tracking-authorisation wait on this platform.
  static bool IsIos14() { return false; }
  void CheckNativeATT() { InitializeAds(true, true, true); }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // Rewarded-video continuations that run at most one of the two, once.
  struct OneOutcome;
  void FindProvider(bool asError);
  void WatchConsent();

  GDPRController* _gdprController = nullptr;
  Advert* _adProvider = nullptr;
  bool rewardedWanted_ = false;  // initializeRewarded before the start
  engine::Connection consent_;
};

}  // namespace Ostrel
