/*
 * Holds what the ad adapters have in common: it keeps the callbacks of the ad being shown, checks
 * that a rewarded video is loaded before showing it, and turns finished and failed ads into events
 * and analytics. A show call stores its callbacks first, and the finish and failure methods report
 * the result later. Reports for analytics go through SendAnalytics, which hands them to the
 * analytics hook or, with none set, to the log.
 */
#include "ads/Advert.hpp"

#include <fmt/format.h>

#include "ads/GDPRController.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"

namespace Ostrel {

namespace {
constexpr const char* kTag = "Ads";

const char* Name(AdAnalyticsEvent::Type type) {
  switch (type) {
    case AdAnalyticsEvent::Type::RewardedVideo:
      return "RewardedVideo";
    case AdAnalyticsEvent::Type::Interstitial:
      return "Interstitial";
    case AdAnalyticsEvent::Type::Banner:
      return "Banner";
  }
  return "";
}
}  // namespace

// A missing key reads as 0, so ads are not targeted until a consent has been stored.
bool Advert::TargettedAdsEnabled() { return LocalPrefs::GetInt(kTargettedAdsKey, 0) == 1; }

void Advert::InitialiseAds(bool loadInters, bool loadRewarded, bool loadBanners) {
  Debug::Log(fmt::format("Initing: inters - {}, reward - {}, banners - {}", loadInters, loadRewarded, loadBanners),
             kTag);
  // Copied only after the question was answered; before that the stored value stays untouched
  // instead of being set to 0.
  if (GDPRController::HasSeenGDPR()) LocalPrefs::SetInt(kTargettedAdsKey, GDPRController::HasConsentedGDPR() ? 1 : 0);
  // Rewarded videos are not set up here: AdController calls InitialiseRewardedAds for them
  // separately.
  if (loadInters) InitialiseInterstitialAds();
  if (loadBanners) {
    Debug::Log("Loading Banner", kTag);
    InitialiseBannerAds();
  }
}

void Advert::ShowInterstitial() { Debug::Log("Show Interstitial", kTag); }

void Advert::ShowInterstitial(std::function<void()> success) {
  Debug::Log("Show Interstitial", kTag);
  // Kept until OnInterFinished runs it; a later call with another callback replaces it.
  OnInterShown = std::move(success);
}

void Advert::ShowRewarded() { Debug::Log("Show Rewarded", kTag); }
void Advert::ShowRewarded(const std::string&) { Debug::Log("Show Rewarded", kTag); }

void Advert::ShowRewardedVideo(std::function<void()> success, std::function<void()> fail) {
  // Both callbacks are stored before the loaded check, because the failure path below already
  // needs OnVideoFail. With no video loaded, fail runs before this method returns.
  OnVideoSuccess = std::move(success);
  OnVideoFail = std::move(fail);
  if (IsRewardedLoaded()) {
    ShowRewarded();
    return;
  }
  Debug::Log("No Video Loaded", kTag);
  if (OnVideoFail) OnVideoFail();
}

void Advert::ShowRewardedVideo(const std::string& zoneId, std::function<void()> success, std::function<void()> fail) {
  // Copied here because the same callback is moved into the map two lines down; moving it first
  // would leave nothing to store. The map holds one callback per zone, so a new request for a zone
  // replaces the old one.
  OnVideoSuccess = success;
  OnVideoFail = std::move(fail);
  OnVideoShownByAdID[zoneId] = std::move(success);
  if (IsRewardedLoaded(zoneId)) {
    ShowRewarded(zoneId);
    return;
  }
  Debug::Log("No Video Loaded", kTag);
  if (OnVideoFail) OnVideoFail();
}

void Advert::ShowBanner(bool showWhenLoaded) {
  if (showWhenLoaded && !_bannerLoaded)
    ShowBanner();
  else
    LoadBanner(showWhenLoaded);
}

void Advert::OnRewardedFinished(const std::string& id) {
  OstrelEvents::RecordEventFromCurrentLocation("Ad_Finished_Rewarded", std::nullopt, id);
  SendAnalytics(AdAnalyticsEvent::Action::Show, AdAnalyticsEvent::Type::RewardedVideo, RewardNetwork, id);
}

void Advert::OnInterFinished(const std::string& id) {
  OstrelEvents::RecordEventFromCurrentLocation("Ad_Finished_Inter", std::nullopt, id);
  // The waiting caller goes on before the analytics report is sent, but after the finish event is
  // recorded.
  if (OnInterShown) OnInterShown();
  SendAnalytics(AdAnalyticsEvent::Action::Show, AdAnalyticsEvent::Type::Interstitial, InterNetwork, id);
}

void Advert::OnVideoRequestFail(const std::string& message) {
  Debug::Log("On Video Fail failed. Error: " + message, kTag);
  SendAnalytics(AdAnalyticsEvent::Action::FailedShow, AdAnalyticsEvent::Type::RewardedVideo, RewardNetwork, "");
}

// The form with three arguments only logs; no failed show reaches analytics from here.
void Advert::OnVideoRequestFail(const std::string&, const std::string&, const std::string& message) {
  Debug::Log("On Video Fail failed custom. Error: " + message, kTag);
}

void Advert::OnInterRequestFail(const std::string& message) {
  Debug::Log("On Inter Fail failed custom. Error: " + message, kTag);
  SendAnalytics(AdAnalyticsEvent::Action::FailedShow, AdAnalyticsEvent::Type::Interstitial, InterNetwork, "");
}

void Advert::SendAnalytics(AdAnalyticsEvent::Action action, AdAnalyticsEvent::Type type, const std::string& network,
                           const std::string& placement) {
  AdAnalyticsEvent e{action, type, network, placement};
  // A set hook takes the event alone; the log line below is written only without one.
  if (analytics) {
    analytics(e);
    return;
  }
  Debug::Log(
      fmt::format("ad event: {} {} network \"{}\" placement \"{}\"",
                  action == AdAnalyticsEvent::Action::Show ? "show" : "failed show", Name(type), network, placement),
      kTag);
}

}  // namespace Ostrel
