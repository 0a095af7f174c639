#pragma once
// Puts advertising into the main scene: the ad controller's object (the
// house SDK, the mediation adapter over it, the consent controller and its
// popup, the revenue bridge), the hint pacing, and the consent switch on the
// settings screen. The composition root lists the controller in the start-up
// sequence's second wave.

#include <string>

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"

namespace shell {
class PopupsManager;
}
namespace Ostrel {
class AdController;
class Applovin;
class GDPRController;
class OfferwallController;
}  // namespace Ostrel

namespace ads {

class HouseAdsSdk;
class TimedAdManager;

// The mediation account's settings: our server's house-ad units.
struct AdUnits {
  std::string sdkKey = "brightpip-house";
  std::string interstitial = "house-interstitial";
  std::string rewarded = "house-rewarded";
  std::string banner = "house-banner";
};

struct AdsSetup {
  engine::GameObject* overlay = nullptr;  // the popups' layer: consent popup and full-screen ads
  engine::GameObject* phone = nullptr;    // the banner sits at its bottom, under the overlay
  shell::PopupsManager* popups = nullptr;
  engine::GameObject* settingsScreen = nullptr;  // gets the consent switch; none: no switch
  platform::UrlOpener* urlOpener = nullptr;
  AdUnits units;
  bool useBanners = true;
};

struct Ads {
  Ostrel::AdController* controller = nullptr;
  Ostrel::Applovin* adapter = nullptr;
  Ostrel::GDPRController* consent = nullptr;
  HouseAdsSdk* sdk = nullptr;
  TimedAdManager* timed = nullptr;
};

Ads InstallAds(engine::Scene& scene, const AdsSetup& setup);

class HouseOfferwallSdk;
class NeftaController;

struct OfferwallSetup {
  engine::GameObject* overlay = nullptr;       // the popups' layer
  engine::GameObject* walletScreen = nullptr;  // gets the call-to-action
  shell::PopupsManager* popups = nullptr;
  // The offerwall service's app key for this game (an account setting).
  std::string appKey = "6b1f3c9e0d2a4f5b8c7e1a3d5f9b2c4e";
};

struct Offerwall {
  Ostrel::OfferwallController* controller = nullptr;
  HouseOfferwallSdk* sdk = nullptr;
  NeftaController* nefta = nullptr;
};

// The offerwall: its controller, provider and our server's offer list, the
// explanatory popup, and the call-to-action under the wallet screen's buttons.
Offerwall InstallOfferwall(engine::Scene& scene, const OfferwallSetup& setup);

inline constexpr const char* kOfferwallPopup = "OfferwallPopup";

// The consent popup's name as the driver's "screen" lists it.
inline constexpr const char* kConsentPopup = "AdConsent";

}  // namespace ads
