#pragma once
// What the card game asks before an interstitial. New deals never wait for
// an ad. Hints are paced by `adAfterXHints` from the advertising settings:
// every (adAfterXHints + 1)-th hint is preceded by an interstitial; when none
// can be shown (nothing loaded, no fill, offline, interstitials switched off)
// the hint is given at once instead of waiting for a close that never comes.
// Shows the banner once, when advertising is set up, if the scene asks.

#include <functional>
#include <memory>
#include <optional>

#include "ads/AdController.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"

namespace game {
class AdHooks;
}

namespace ads {

class TimedAdManager : public engine::Component {
 public:
  static inline TimedAdManager* instance = nullptr;

  std::optional<Ostrel::AdSettings> _settings;
  Ostrel::AdController* _controller = nullptr;
  bool _useBanners = false;
  int hintsUsed = 1;

  static void RequestInterstitial(std::function<void()> onComplete);
  bool doesNextHintRequireAnAd() const;
  void hintUsed() { ++hintsUsed; }
  void ShowHintInterstitial(std::function<void()> success);
  void SetInitialState() { hintsUsed = 1; }
  // adAfterXHints as used: a negative setting counts as 0.
  int adAfterXHints() const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void SetUpAdvertising();
  bool setUp_ = false;
  engine::Connection loading_;
};

// The table's view of the pacing: forwards to the live TimedAdManager; with
// none, deals and hints go on at once.
std::shared_ptr<game::AdHooks> MakeTableAdHooks();

}  // namespace ads
