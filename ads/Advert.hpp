#pragma once
// An ad provider: turns the orchestration's requests into calls on an ad SDK
// and the SDK's notifications back into continuations, events and reloads.
// Advert is the base; Applovin (the mediation adapter) is the one this game
// uses.

#include <functional>
#include <map>
#include <string>

#include <boost/describe/class.hpp>

#include "engine/core/Component.hpp"

namespace Ostrel {

class GDPRController;

// One line for the game-analytics service: what happened to which ad.
struct AdAnalyticsEvent {
  enum class Action { Show, FailedShow };
  enum class Type { RewardedVideo, Interstitial, Banner };
  Action action = Action::Show;
  Type type = Type::Interstitial;
  std::string network;
  std::string placement;
};

class Advert : public engine::Component {
 public:
  // Advert/Config: two switches at the top level of the remote game configuration.
  struct Config {
    bool showInters = false;
    bool showBanners = false;
  };
  static constexpr const char* kTargettedAdsKey = "TargettedAdsEnabled";

  GDPRController* GDPRController_ = nullptr;
  bool _bannerLoaded = false;
  std::function<void()> OnInterShown;
  std::function<void()> OnVideoSuccess, OnVideoFail;
  std::map<std::string, std::function<void()>> OnVideoShownByAdID;
  std::string RewardNetwork, InterNetwork, BannerNetwork;
  Config _config;
  // Where the game-analytics ad events go (the analytics bridge); unset: logged only.
  std::function<void(const AdAnalyticsEvent&)> analytics;

  static bool TargettedAdsEnabled();

  virtual void Unsubscribe() {}
  virtual void InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners);
  virtual void InitialiseInterstitialAds() {}
  virtual void InitialiseRewardedAds() {}
  virtual void InitialiseBannerAds() {}
  virtual void LoadInterstitial() {}
  virtual void LoadRewarded(const std::string& /*zoneID*/) {}
  virtual void LoadRewarded() {}
  virtual void LoadBanner(bool /*showWhenLoaded*/) {}
  virtual void ShowInterstitial();
  virtual void ShowInterstitial(std::function<void()> success);
  virtual void ShowRewarded();
  virtual void ShowRewarded(const std::string& zoneID);
  virtual bool IsRewardedLoaded() const = 0;
  virtual bool IsRewardedLoaded(const std::string& zoneID) const = 0;
  virtual bool IsInterstitialLoaded() const = 0;
  virtual void ShowRewardedVideo(const std::string& zoneId, std::function<void()> success, std::function<void()> fail);
  virtual void ShowRewardedVideo(std::function<void()> success, std::function<void()> fail);
  // Shows when asked to and not yet loaded, else loads first.
  void ShowBanner(bool showWhenLoaded);
  virtual void ShowBanner() {}
  virtual void HideBanner() {}
  virtual void OnLoadingCompleted() {}
  // The stored consent changed while ads run (the settings switch).
  virtual void ConsentChanged(bool /*consented*/) {}
  virtual const char* ProviderName() const { return "Advert"; }

 protected:
  void OnRewardedFinished(const std::string& id);
  void OnInterFinished(const std::string& id);
  void OnVideoRequestFail(const std::string& message);
  void OnVideoRequestFail(const std::string& location, const std::string& zoneId, const std::string& message);
  void OnInterRequestFail(const std::string& message);
  void SendAnalytics(AdAnalyticsEvent::Action action, AdAnalyticsEvent::Type type, const std::string& network,
                     const std::string& placement);
};

BOOST_DESCRIBE_STRUCT(Advert::Config, (), (showInters, showBanners))

}  // namespace Ostrel
