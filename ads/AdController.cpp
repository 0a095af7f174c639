/*
 * Starts advertising once the consent question is settled, and passes ad requests on to the Advert
 * component on the same object. Init is the way in: it finds the consent controller, subscribes to
 * later changes of the answer, then calls InitializeAds at once if the question was answered
 * before, or from the popup's callback. InitializeAds sets Initialized after it has found a
 * provider, and the interstitial and rewarded calls test both before they reach it. Callbacks kept
 * by other objects hold a WeakRef and do nothing once this controller is gone.
 */
#include "ads/AdController.hpp"

#include "ads/Advert.hpp"
#include "ads/GDPRController.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace Ostrel {

namespace {
constexpr const char* kTag = "AdController";
}

struct AdController::OneOutcome {
  bool decided = false;
  std::function<void()> success, fail;
};

void AdController::Awake() {
  _adProvider = GetComponent<Advert>();
  // A later copy destroys its whole object and returns, so it neither takes over Instance nor
  // marks itself to survive scene loads.
  if (Instance && Instance != this) {
    engine::Destroy(&gameObject());
    return;
  }
  Instance = this;
  world().DontDestroyOnLoad(&gameObject());
}

void AdController::Start() {
  // A duplicate must not ask for consent or start ads, even if its object has not gone yet.
  if (Instance != this) return;
  if (!_startOnLoadingComplete) Init();
}

void AdController::OnDestroy() {
  // A duplicate being destroyed must leave the pointer to the surviving controller alone.
  if (Instance == this) Instance = nullptr;
}

std::string AdController::RewardNetwork() const { return _adProvider ? _adProvider->RewardNetwork : std::string(); }
std::string AdController::InterNetwork() const { return _adProvider ? _adProvider->InterNetwork : std::string(); }
std::string AdController::BannerNetwork() const { return _adProvider ? _adProvider->BannerNetwork : std::string(); }

void AdController::Init() {
  // Initialised() is the base package's state and Initialized the ad provider's. They are
  // separate, so a repeated Init can still start ads that did not start before.
  if (!Initialised()) OstrelPackageController::Init();  // ads never hold up loading
  // Must come before WatchConsent, which subscribes only if _gdprController is already set.
  GetGDPRController();
  WatchConsent();
  if (Initialized) return;
  if (HasSeenGDPR()) {
    InitializeAds(true, true, true);
    return;
  }
  engine::WeakRef<AdController> self(this);
  // Either answer starts the ads: the bool is not used here, and InitialiseAds reads the choice
  // from GDPRController.
  ShowGDPRPopup([self](bool) {
    if (auto* c = self.get()) c->InitializeAds(true, true, true);
  });
}

void AdController::WatchConsent() {
  // A live connection means an earlier Init subscribed; a second one would handle every change
  // twice.
  if (consent_.connected() || !_gdprController) return;
  engine::WeakRef<AdController> self(this);
  consent_ = _gdprController->OnConsentChanged.Subscribe([self](bool consented) {
    AdController* c = self.get();
    if (!c) return;
    // Stored even before the ads start. The provider is told only once it runs, as its start
    // copies the current consent into this key anyway.
    LocalPrefs::SetInt(Advert::kTargettedAdsKey, consented ? 1 : 0);
    if (c->Initialized && c->_adProvider) c->_adProvider->ConsentChanged(consented);
  });
}

void AdController::InitializeAds(bool loadInters, bool loadRewarded, bool loadBanners) {
  Debug::Log("MAXSDK INIT 1", kTag);
  if (Initialized) return;
  FindProvider(true);
  // Initialized stays false here, so a later call can try again.
  if (!_adProvider) return;
  _adProvider->GDPRController_ = GetGDPRController();
  _adProvider->InitialiseAds(loadInters, loadRewarded, loadBanners);
  Initialized = true;
  // Takes and clears a request that initializeRewarded kept before the start, so it is carried out
  // once.
  if (std::exchange(rewardedWanted_, false)) _adProvider->InitialiseRewardedAds();
}

void AdController::initializeRewarded() {
  if (!Initialized) {
    rewardedWanted_ = true;
    return;
  }
  if (_adProvider) _adProvider->InitialiseRewardedAds();
}

// Looks again only while the pointer is null, so a provider added late is still picked up. asError
// changes the log level and nothing else.
void AdController::FindProvider(bool asError) {
  if (_adProvider) return;
  _adProvider = GetComponent<Advert>();
  if (!_adProvider) return;
  if (asError)
    Debug::LogError("Ad provider is null, adding it in", kTag);
  else
    Debug::Log("Ad provider is null, adding it in", kTag);
}

void AdController::ShowInterstitialAd(std::function<void()> onComplete) {
  Debug::Log("Attempting Display of interstitial", kTag);
  FindProvider(true);
  if (_adProvider && Initialized) _adProvider->ShowInterstitial(std::move(onComplete));
  OstrelEvents::RecordEventFromCurrentLocation("Ad_Started_Inter", std::nullopt, InterNetwork());
}

void AdController::ShowInterstitialAd() {
  Debug::Log("Attempting Display of interstitial", kTag);
  FindProvider(false);
  if (_adProvider && Initialized) _adProvider->ShowInterstitial();
  OstrelEvents::RecordEventFromCurrentLocation("Ad_Started_Inter", std::nullopt, InterNetwork());
}

void AdController::ShowRewardedAd(std::function<void()> success, std::function<void()> fail) {
  ShowRewardedAd(std::string(), std::move(success), std::move(fail));
}

void AdController::ShowRewardedAd(const std::string& zoneID, std::function<void()> success,
                                  std::function<void()> fail) {
  FindProvider(false);
  Debug::Log(std::string("using ad provider: ") + (_adProvider ? _adProvider->ProviderName() : "none"), kTag);
  // The adapter runs `fail` on every close, after a granted reward too.
  auto outcome = std::make_shared<OneOutcome>();
  outcome->success = std::move(success);
  outcome->fail = std::move(fail);
  auto ok = [outcome] {
    // The flag is set before the callback runs, so the first outcome wins even if the callback
    // leads back here. A granted reward sets decided and runs success; the fail on close then
    // finds it true and returns.
    if (std::exchange(outcome->decided, true)) return;
    if (outcome->success) outcome->success();
  };
  auto no = [outcome] {
    if (std::exchange(outcome->decided, true)) return;
    if (outcome->fail) outcome->fail();
  };
  if (_adProvider && Initialized) {
    if (zoneID.empty())
      _adProvider->ShowRewardedVideo(ok, no);
    else
      _adProvider->ShowRewardedVideo(zoneID, ok, no);
  } else {
    // Nothing can play, so the caller's fail runs before this method returns.
    no();
  }
  OstrelEvents::RecordEventFromCurrentLocation("Ad_Started_Rewarded", std::nullopt, RewardNetwork());
}

void AdController::RequestRewardedAd() {
  if (_adProvider && Initialized) _adProvider->LoadRewarded();
}

void AdController::RequestRewardedAd(const std::string& zoneID) {
  if (_adProvider && Initialized) _adProvider->LoadRewarded(zoneID);
}

void AdController::RequestInterstitialAd() {
  Debug::Log("Requesting Interstitial", kTag);
  if (_adProvider && Initialized) _adProvider->LoadInterstitial();
}

// Being const, the ready checks do not look for a provider: with none found yet the answer is
// false.
bool AdController::IsRewardedAdReady() const { return _adProvider && Initialized && _adProvider->IsRewardedLoaded(); }

bool AdController::IsRewardedAdReady(const std::string& zoneId) const {
  return _adProvider && Initialized && _adProvider->IsRewardedLoaded(zoneId);
}

bool AdController::IsInterstitialAdReady() const {
  return _adProvider && Initialized && _adProvider->IsInterstitialLoaded();
}

// The adapter keeps a banner wish until its SDK is up; it calls nothing before.
void AdController::ShowBanner() {
  if (_adProvider) _adProvider->ShowBanner(true);
}

void AdController::HideBanner() {
  if (_adProvider) _adProvider->HideBanner();
}

bool AdController::HasSeenGDPR() const { return GDPRController::HasSeenGDPR(); }
bool AdController::HasConsented() const { return GDPRController::HasConsentedGDPR(); }

void AdController::ShowGDPRPopup(std::function<void(bool consented)> callback) {
  // Without a consent controller the callback is dropped, so an Init that waits for it does not
  // start the ads.
  if (auto* g = GetGDPRController())
    g->ShowPopup(std::move(callback));
  else
    Debug::LogError("no consent controller: ads stay off", kTag);
}

GDPRController* AdController::GetGDPRController() {
  // A miss is not remembered: the lookup is repeated on the next call until it finds one.
  if (!_gdprController) _gdprController = GetComponent<GDPRController>();
  return _gdprController;
}

}  // namespace Ostrel
