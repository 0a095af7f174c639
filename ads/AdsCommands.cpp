/*
 * Adds one command that can step the game until a condition holds and then reports the advertising
 * state. The wait and the report read the same sources, AdController::Instance and a weak
 * reference to the SDK, so the reply shows the state after the last step.
 */
#include "ads/AdsCommands.hpp"

#include <boost/json.hpp>

#include "ads/AdController.hpp"
#include "ads/AdsInstall.hpp"
#include "ads/HouseAdsSdk.hpp"
#include "engine/automation/Command.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/automation/Registry.hpp"

namespace ads {

namespace {

const char* PhaseName(HouseAdsSdk::Phase p) {
  switch (p) {
    case HouseAdsSdk::Phase::None: return "none";
    case HouseAdsSdk::Phase::Showing: return "showing";
    case HouseAdsSdk::Phase::Closable: return "closable";
    case HouseAdsSdk::Phase::Confirming: return "confirming";
    case HouseAdsSdk::Phase::Rewarded: return "rewarded";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// Counted in steps of 1/60 s: 30 * 60 = 1800 frames make 30 s.
constexpr int kMaxFrames = 30 * 60;

}  // namespace

std::vector<engine::Connection> RegisterAdsCommands(engine::automation::Registry& registry, const Ads& ads) {
  std::vector<engine::Connection> out;
  engine::WeakRef<HouseAdsSdk> sdk(ads.sdk);
  out.push_back(registry.AddCommand("ads", [sdk](engine::automation::Command& c, engine::automation::Driver& d) {
    if (c.Has("until")) {
      const auto until = c.String("until");
      if (!until) return;
      std::function<bool()> done;
      if (*until == "rewardedReady")
        done = [] { return Ostrel::AdController::Instance && Ostrel::AdController::Instance->IsRewardedAdReady(); };
      else if (*until == "interstitialReady")
        done = [] { return Ostrel::AdController::Instance && Ostrel::AdController::Instance->IsInterstitialAdReady(); };
      else if (*until == "answered")
        done = [sdk] { return !sdk || sdk->phase() != HouseAdsSdk::Phase::Confirming; };
      else
        return c.Fail("\"until\": one of rewardedReady, interstitialReady, answered");
      // The condition is tested before each step, so one that already holds costs no frame.
      // Running out of frames is not a failure: the reply then shows what is still not ready.
      for (int frames = 0; !done() && frames < kMaxFrames; ++frames) d.Step(1.0 / 60);
    }
    auto& r = c.reply();
    // Read after the stepping, which may have created or destroyed the controller.
    auto* controller = Ostrel::AdController::Instance;
    r["started"] = controller && controller->Initialized;
    r["consentAnswered"] = controller && controller->HasSeenGDPR();
    r["rewardedReady"] = controller && controller->IsRewardedAdReady();
    r["interstitialReady"] = controller && controller->IsInterstitialAdReady();
    if (auto* s = sdk.get()) {
      r["phase"] = PhaseName(s->phase());
      r["countdown"] = s->countdownLeft();
      r["banner"] = s->bannerVisible();
    }
  }));
  return out;
}

}  // namespace ads
