#pragma once
// The desktop's ad SDK: house ads (our own games and features) served by our
// server. An ad request per unit answers a creative or no fill; the creative
// is drawn here with the engine's own widgets: interstitials full screen with
// a close button after a short delay, rewarded videos as an animated creative
// with a countdown that earns the reward only when it runs to the end (the
// server confirms the completion; closing early is hidden without reward),
// and the banner in the banner slot at the bottom of the screen. Every
// impression is reported and its revenue (the server's eCPM) comes back as a
// revenue-paid notification; a click opens the creative's web link.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/HouseAdsRecords.hpp"
#include "ads/MediationSdk.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace shell {
class PopupsManager;
}

namespace ads {

class HouseAdsSdk final : public engine::Component, public Ostrel::MediationSdk {
 public:
  static constexpr const char* kInterstitialPopup = "Interstitial";
  static constexpr const char* kRewardedPopup = "RewardedVideo";
  static constexpr const char* kNetwork = "house";

  // ---- scene settings ----
  engine::WeakRef<engine::GameObject> overlayParent;  // full-screen ads, above every screen
  engine::WeakRef<engine::GameObject> bannerParent;   // the phone canvas: the banner sits at its bottom
  engine::WeakRef<shell::PopupsManager> popups;       // reports the ad on screen; may be unset
  platform::UrlOpener* urlOpener = nullptr;

  // ---- MediationSdk ----
  void SetSdkKey(const std::string& key) override { key_ = key; }
  void SetUserId(const std::string& userId) override { userId_ = userId; }
  void InitializeSdk() override;
  bool IsInitialized() const override { return initialized_; }
  void SetHasUserConsent(bool consented) override { personalised_ = consented; }
  void LoadInterstitial(const std::string& adUnitId) override { Load(adUnitId, Format::Interstitial); }
  bool IsInterstitialReady(const std::string& adUnitId) const override { return Ready(adUnitId); }
  void ShowInterstitial(const std::string& adUnitId) override { Show(adUnitId, Format::Interstitial); }
  void LoadRewardedAd(const std::string& adUnitId) override { Load(adUnitId, Format::Rewarded); }
  bool IsRewardedAdReady(const std::string& adUnitId) const override { return Ready(adUnitId); }
  void ShowRewardedAd(const std::string& adUnitId) override { Show(adUnitId, Format::Rewarded); }
  void CreateBanner(const std::string& adUnitId, Ostrel::BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, engine::render::Color color) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;
  void ShowMediationDebugger() override;

  // ---- what the screen shows (tests, the driver) ----
  enum class Format { Interstitial, Rewarded, Banner };
  enum class Phase { None, Showing, Closable, Confirming, Rewarded };
  Phase phase() const { return phase_; }
  bool consentGiven() const { return personalised_; }
  bool bannerVisible() const;
  // Seconds left on the rewarded countdown (0 when none runs).
  double countdownLeft() const { return countdownLeft_; }
  // The close button of the ad on screen (what the player taps).
  void CloseShown();
  // The creative's call to action.
  void ClickShown();
  static const char* FormatName(Format f);

 protected:
  void OnDestroy() override;

 private:
  struct Slot {
    Format format = Format::Interstitial;
    bool loading = false;
    std::optional<AdRequestResponse> loaded;
    bool showWanted = false;  // banner: show once it loads
    double retryWait = 0;     // banner: the next wait after a failed load (0: none failed)
    engine::RoutineHandle retry;
    engine::render::Color background{0, 0, 0, 255};
  };
  struct OnScreen {
    std::string unit;
    Format format = Format::Interstitial;
    AdRequestResponse ad;
    engine::WeakRef<engine::GameObject> root, closeButton;
    engine::WeakRef<engine::ui::Text> countdown;
    bool rewarded = false;
  };

  void Load(const std::string& unit, Format format);
  void Loaded(const std::string& unit, const std::optional<std::string>& error,
              const std::optional<AdRequestResponse>& reply);
  bool Ready(const std::string& unit) const;
  bool Expired(const AdRequestResponse& ad) const;
  void Show(const std::string& unit, Format format);
  void ReportImpression(const std::string& unit, Format format, const std::string& impressionId);
  void Send(const char* requestType, const std::string& impressionId);
  void Click(const std::string& unit, Format format, const AdRequestResponse& ad);
  void Close();
  void ShowBannerView(const std::string& unit);
  // The named layer a format's creatives are drawn on (made on first use).
  engine::GameObject* Holder(Format format);
  engine::Routine StartUp();
  engine::Routine RetryBanner(std::string unit, double wait);
  engine::Routine CountDown(double length, std::string prefix, std::string suffix);
  engine::Routine InterstitialCountdown(double closeDelay);
  engine::Routine RewardedCountdown(double length);

  std::string key_, userId_;
  bool initialized_ = false, starting_ = false, personalised_ = false;
  std::map<std::string, Slot> slots_;
  std::optional<OnScreen> shown_;
  Phase phase_ = Phase::None;
  double countdownLeft_ = 0;
  engine::RoutineHandle countdownRoutine_;
  std::string bannerUnit_;
  engine::WeakRef<engine::GameObject> banner_, interHolder_, rewardedHolder_;
  std::string bannerImpression_;  // the shown banner's impression, reported once
};

}  // namespace ads
