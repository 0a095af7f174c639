/*
 * Bridges the game's ad requests to a MediationSdk and turns the SDK's signals into callbacks,
 * recorded events and new load requests. InitialiseAds waits for the game configuration and starts
 * the SDK once; OnSdkInitialized then passes on the stored consent and sets up the formats. A
 * rewarded video or banner asked for before that point is remembered in rewardedWanted_ or
 * bannerWanted_ and handled there. Each format's set-up may run again: a flag keeps its handlers
 * from being subscribed twice. Handlers that touch the component hold a weak reference, so a late
 * signal after its destruction does nothing.
 */
#include "ads/Applovin.hpp"

#include "ads/AdController.hpp"
#include "ads/AdTimings.hpp"
#include "ads/GDPRController.hpp"
#include "base/json/Records.hpp"
#include "common/Account.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel {

namespace t = ads_timing;

namespace {
constexpr const char* kTag = "Applovin";
}

// The platform is looked up on each call, so runsOnIPhone and the ids must be set before the first
// load. Load, ready check and show must name the same unit, which is why they all go through this
// getter.
const std::string& Applovin::ApplovinInterstitialAdUnitId() const {
  return runsOnIPhone ? ApplovinInterstitialAdUnitId_IOS : ApplovinInterstitialAdUnitId_Android;
}
const std::string& Applovin::ApplovinRewardedAdUnitId() const {
  return runsOnIPhone ? ApplovinRewardedAdUnitId_IOS : ApplovinRewardedAdUnitId_Android;
}
const std::string& Applovin::ApplovinBannerAdUnitId() const {
  return runsOnIPhone ? ApplovinBannerAdUnitId_IOS : ApplovinBannerAdUnitId_Android;
}

// The three load switches are ignored: what gets set up is decided in OnSdkInitialized from the
// remote configuration.
void Applovin::InitialiseAds(bool, bool, bool) {
  if (!sdk) {
    Debug::LogError("no ad SDK to start", kTag);
    return;
  }
  // The configuration callback also runs on every later set; the SDK starts once.
  engine::WeakRef<Applovin> self(this);
  OstrelCommon::GetGameConfig([self](const std::string& text) {
    Applovin* a = self.get();
    if (!a) return;
    auto parsed = engine::json::Parse<Config>(text);
    // A text that does not parse leaves the previous switches in force, at first both false.
    if (parsed) a->_config = *parsed;
    // The live connection marks a start in progress and sdkReady_ a finished one; later
    // configurations therefore update only _config.
    if (a->initialized_.connected() || a->sdkReady_) return;
    // Subscribed before InitializeSdk, so the signal cannot be missed however early the SDK raises
    // it.
    a->initialized_ = a->sdk->OnSdkInitialized.Subscribe([self] {
      if (auto* me = self.get()) me->OnSdkInitialized();
    });
    a->sdk->SetSdkKey(a->ApplovinKey);
    a->sdk->SetUserId(Account::UID() + "#" + OstrelCommon::GameName());
    a->sdk->InitializeSdk();
  });
}

void Applovin::OnSdkInitialized() {
  if (sdkReady_) return;
  sdkReady_ = true;
  initialized_.Disconnect();
  if (!GDPRController_ && AdController::Instance) GDPRController_ = AdController::Instance->GetGDPRController();
  // The consent goes in before any format is set up, because the first load requests already
  // depend on it.
  sdk->SetHasUserConsent(GDPRController::HasConsentedGDPR());
  // Rewarded videos are asked for whatever the configuration says; only interstitials and banners
  // have a remote switch.
  Advert::InitialiseAds(_config.showInters, true, _config.showBanners);
  // The flag is cleared as it is read, so an early request is honoured once.
  if (std::exchange(rewardedWanted_, false)) InitialiseRewardedAds();
  if (std::exchange(bannerWanted_, false) && _config.showBanners) ShowBanner();
}

void Applovin::ConsentChanged(bool consented) {
  // Nothing is lost before the SDK is ready, since OnSdkInitialized reads the stored consent
  // itself.
  if (sdkReady_ && sdk) sdk->SetHasUserConsent(consented);
}

// ---- interstitials ---------------------------------------------------------

void Applovin::InitialiseInterstitialAds() {
  if (!sdk) return;
  if (!interSubscribed_) {
    interSubscribed_ = true;
    engine::WeakRef<Applovin> self(this);
    inter_.push_back(sdk->OnInterstitialLoadFailed.Subscribe([self](const std::string& unit, int code) {
      Applovin* a = self.get();
      if (!a) return;
      a->InterNetwork = unit;
      OstrelEvents::RecordEventFromCurrentLocation("Inter_Request_Failed", std::nullopt, unit, std::nullopt,
                                                   std::to_string(code));
      // A wait still pending from an earlier failure is dropped first, so failures do not pile up
      // parallel reloads.
      a->StopRoutine(a->interReload_);
      a->interReload_ = a->StartRoutine(a->ReloadInterstitialLater());
    }));
    inter_.push_back(sdk->OnInterstitialDisplayFailed.Subscribe([self](const std::string&, int) {
      Applovin* a = self.get();
      // The continuation is taken out before it runs, so it runs once and may itself store a new
      // one for the next ad.
      if (!a) return;
      // The caller waits for the close that will never come: let it go on.
      if (auto go = std::exchange(a->OnInterShown, nullptr)) go();
      a->LoadInterstitial();
    }));
    inter_.push_back(sdk->OnInterstitialHidden.Subscribe([self](const std::string& unit) {
      Applovin* a = self.get();
      if (!a) return;
      a->OnInterFinished(unit);
      // The ad just closed was used up by its showing, so the next one is requested now to be
      // ready in time.
      a->LoadInterstitial();
    }));
  }
  LoadInterstitial();
}

// Forms a loop with the load-failed handler: a failed load starts this wait, the wait ends in a
// new load, and that goes on until an ad arrives.
engine::Routine Applovin::ReloadInterstitialLater() {
  co_await engine::WaitForSecondsRealtime(t::Seconds(t::kReloadAfterFailedLoad).count());
  LoadInterstitial();
}

void Applovin::LoadInterstitial() {
  if (sdk && sdkReady_) sdk->LoadInterstitial(ApplovinInterstitialAdUnitId());
}

void Applovin::ShowInterstitial() {
  Debug::Log("showing inter applovin", kTag);
  if (!IsInterstitialLoaded()) return;
  Debug::Log("showing inter applovin loaded", kTag);
  Advert::ShowInterstitial();
  sdk->ShowInterstitial(ApplovinInterstitialAdUnitId());
}

// With no ad loaded, onComplete is neither stored nor called. A caller that must go on in either
// case has to check IsInterstitialLoaded first.
void Applovin::ShowInterstitial(std::function<void()> onComplete) {
  Debug::Log("showing inter applovin", kTag);
  if (!IsInterstitialLoaded()) return;
  Debug::Log("showing inter applovin loaded", kTag);
  // The base call must come before the SDK call: HouseAdsSdk::Show, for one, reports a failed
  // display before it returns, and the handler for that needs the continuation in place.
  Advert::ShowInterstitial(std::move(onComplete));
  sdk->ShowInterstitial(ApplovinInterstitialAdUnitId());
}

bool Applovin::IsInterstitialLoaded() const {
  // Asked of the SDK afresh each time rather than remembered here, because a loaded ad can expire
  // while it waits.
  return sdk && sdkReady_ && sdk->IsInterstitialReady(ApplovinInterstitialAdUnitId());
}

// ---- rewarded videos -------------------------------------------------------

void Applovin::InitialiseRewardedAds() {
  if (!sdk) return;
  if (!sdkReady_) {
    // Asked for before the SDK (or the consent answer) is there: set up once it is.
    rewardedWanted_ = true;
    return;
  }
  if (!rewardedSubscribed_) {
    rewardedSubscribed_ = true;
    engine::WeakRef<Applovin> self(this);
    rewarded_.push_back(sdk->OnRewardedAdLoaded.Subscribe([](const std::string&) {}));
    rewarded_.push_back(sdk->OnRewardedAdLoadFailed.Subscribe([self](const std::string&, int) {
      Applovin* a = self.get();
      if (!a) return;
      a->StopRoutine(a->rewardedReload_);
      a->rewardedReload_ = a->StartRoutine(a->ReloadRewardedLater());
    }));
    rewarded_.push_back(sdk->OnRewardedAdDisplayFailed.Subscribe([self](const std::string& unit, int code) {
      Applovin* a = self.get();
      if (!a) return;
      a->RewardNetwork = unit;
      OstrelEvents::RecordEventFromCurrentLocation("Rewarded_Request_Failed", std::nullopt, unit, std::nullopt,
                                                   std::to_string(code));
      // No video will play and no close will come: the caller hears it now.
      if (a->OnVideoFail) a->OnVideoFail();
      a->LoadRewarded();
    }));
    rewarded_.push_back(sdk->OnRewardedAdDisplayed.Subscribe([](const std::string&) {}));
    rewarded_.push_back(sdk->OnRewardedAdClicked.Subscribe([](const std::string&) {}));
    // The reward can arrive while the video is still on screen, as it does with HouseAdsSdk, so
    // OnVideoSuccess may run before the ad is closed.
    rewarded_.push_back(sdk->OnRewardedAdReceivedReward.Subscribe([self](const std::string& unit) {
      Applovin* a = self.get();
      if (!a) return;
      Debug::Log("Rewarded finished, give reward", kTag);
      a->OnRewardedFinished(unit);
      if (a->OnVideoSuccess) a->OnVideoSuccess();
    }));
    rewarded_.push_back(sdk->OnRewardedAdHidden.Subscribe([self](const std::string&) {
      Applovin* a = self.get();
      if (!a) return;
      Debug::Log("reward Cancelled, don't give reward", kTag);
      if (a->OnVideoFail) a->OnVideoFail();
      // Requested on every close, whether or not the viewer earned the reward, since the showing
      // spent the loaded video.
      a->LoadRewarded();
    }));
  }
  LoadRewarded();
}

engine::Routine Applovin::ReloadRewardedLater() {
  co_await engine::WaitForSecondsRealtime(t::Seconds(t::kReloadAfterFailedLoad).count());
  LoadRewarded();
}

void Applovin::LoadRewarded() {
  if (sdk && sdkReady_) sdk->LoadRewardedAd(ApplovinRewardedAdUnitId());
}

void Applovin::LoadRewarded(const std::string&) { LoadRewarded(); }

// Does nothing when no video is ready, and calls neither OnVideoSuccess nor OnVideoFail in that
// case.
void Applovin::ShowRewarded() {
  if (!IsRewardedLoaded()) return;
  Debug::Log("Show Rewarded", kTag);
  sdk->ShowRewardedAd(ApplovinRewardedAdUnitId());
}

void Applovin::ShowRewarded(const std::string&) { ShowRewarded(); }

bool Applovin::IsRewardedLoaded() const {
  return sdk && sdkReady_ && sdk->IsRewardedAdReady(ApplovinRewardedAdUnitId());
}

// There is one rewarded unit per platform, so the zone is only logged about and the answer is that
// of the single unit.
bool Applovin::IsRewardedLoaded(const std::string&) const {
  Debug::Log("AppLovin does not support zone specific ads", LogLevel::ErrorEditorOnly, kTag);
  return IsRewardedLoaded();
}

// ---- banner ----------------------------------------------------------------

void Applovin::InitialiseBannerAds() {
  if (!sdk) return;
  if (!bannerSubscribed_) {
    bannerSubscribed_ = true;
    engine::WeakRef<Applovin> self(this);
    banner_.push_back(sdk->OnBannerLoaded.Subscribe([self](const std::string&, const std::string& network) {
      // Kept for ShowBanner, whose analytics line names the network of the most recently loaded
      // banner.
      if (auto* a = self.get()) a->BannerNetwork = network;
    }));
    // Unlike the two full-screen formats, no reload is started here; HouseAdsSdk retries a failed
    // banner by itself, with growing waits.
    banner_.push_back(sdk->OnBannerLoadFailed.Subscribe([](const std::string& unit, const std::string& message) {
      OstrelEvents::RecordEventFromCurrentLocation("Banner_Request_Failed", std::nullopt, unit, std::nullopt, message);
    }));
  }
  sdk->CreateBanner(ApplovinBannerAdUnitId(), BannerPosition::BottomCenter);
  sdk->SetBannerBackgroundColor(ApplovinBannerAdUnitId(), _bannerBackgroundColor);
}

void Applovin::ShowBanner() {
  if (!sdk) return;
  if (!sdkReady_) {
    bannerWanted_ = true;  // shown once the SDK is up, unless hidden first
    return;
  }
  sdk->ShowBanner(ApplovinBannerAdUnitId());
  SendAnalytics(AdAnalyticsEvent::Action::Show, AdAnalyticsEvent::Type::Banner, BannerNetwork,
                ApplovinBannerAdUnitId());
}

void Applovin::HideBanner() {
  // Cleared even before the SDK is ready, so that OnSdkInitialized does not bring up a banner that
  // was hidden meanwhile.
  bannerWanted_ = false;
  if (sdk && sdkReady_) sdk->HideBanner(ApplovinBannerAdUnitId());
}

void Applovin::ShowDebugger() {
  if (sdk) sdk->ShowMediationDebugger();
}

// The SDK is not owned and may outlive this component, so its connections are given up here.
void Applovin::OnDestroy() {
  initialized_.Disconnect();
  inter_.clear();
  rewarded_.clear();
  banner_.clear();
}

}  // namespace Ostrel
