/*
 * Paces the interstitials before hints and passes the card game's ad questions to the live
 * manager. Start collects two things that may arrive in either order, the settings and the ad
 * controller, and whichever comes second triggers SetUpAdvertising. The game talks to
 * TableAdHooks, which looks up the static `instance` on each call and lets play continue when
 * there is none.
 */
#include "ads/TimedAdManager.hpp"

#include <algorithm>

#include "common/OstrelCommon.hpp"
#include "game/GameServices.hpp"

namespace ads {

void TimedAdManager::Awake() {
  hintsUsed = 1;
  // The first manager keeps the role; a later one does not replace it while it lives.
  if (!instance) instance = this;
}

void TimedAdManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void TimedAdManager::Start() {
  engine::WeakRef<TimedAdManager> self(this);
  Ostrel::OstrelCommon::GetGameSettings<Ostrel::AdSettingsWrapper>([self](const Ostrel::AdSettingsWrapper& w) {
    TimedAdManager* m = self.get();
    if (!m) return;
    m->_settings = w.adSettings;
    if (m->_controller) m->SetUpAdvertising();
  });
  loading_ = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([self](bool ok) {
    TimedAdManager* m = self.get();
    if (!m || !ok) return;
    m->_controller = Ostrel::AdController::Instance;
    if (m->_settings) m->SetUpAdvertising();
  });
  // Covers a start after loading has already completed, when the subscription alone could leave
  // `_controller` unset.
  if (Ostrel::OstrelCommon::LoadingComplete()) {
    _controller = Ostrel::AdController::Instance;
    if (_settings) SetUpAdvertising();
  }
}

void TimedAdManager::SetUpAdvertising() {
  // Settings and loading both come again after an offline retry; the banner shows once.
  if (std::exchange(setUp_, true)) return;
  if (_useBanners && _controller) _controller->ShowBanner();
}

void TimedAdManager::RequestInterstitial(std::function<void()> onComplete) {
  // New deals go straight on: the continuation runs before this call returns.
  if (onComplete) onComplete();
}

int TimedAdManager::adAfterXHints() const { return _settings ? std::max(0, _settings->adAfterXHints) : 0; }

bool TimedAdManager::doesNextHintRequireAnAd() const {
  // Zero has to be excluded because 0 % n is 0, which would demand an ad.
  if (hintsUsed == 0 || !_settings) return false;
  // With adAfterXHints at 2 the divisor is 3: counts 1 and 2 pass freely and 3 needs an ad. At 0
  // the divisor is 1, so every hint needs one.
  return hintsUsed % (adAfterXHints() + 1) == 0;
}

void TimedAdManager::ShowHintInterstitial(std::function<void()> success) {
  // `_controller` stays null until loading completes; until then the current instance is used.
  Ostrel::AdController* controller = _controller ? _controller : Ostrel::AdController::Instance;
  if (!controller || !controller->IsInterstitialAdReady()) {
    if (success) success();
    return;
  }
  controller->ShowInterstitialAd(std::move(success));
}

namespace {

class TableAdHooks final : public game::AdHooks {
 public:
  void RequestInterstitial(std::function<void()> continuation) override {
    TimedAdManager::RequestInterstitial(std::move(continuation));
  }
  bool doesNextHintRequireAnAd() const override {
    return TimedAdManager::instance && TimedAdManager::instance->doesNextHintRequireAnAd();
  }
  void ShowHintInterstitial(std::function<void()> afterAd) override {
    if (TimedAdManager::instance)
      TimedAdManager::instance->ShowHintInterstitial(std::move(afterAd));
    else if (afterAd)
      afterAd();
  }
  void hintUsed() override {
    if (TimedAdManager::instance) TimedAdManager::instance->hintUsed();
  }
};

}  // namespace

std::shared_ptr<game::AdHooks> MakeTableAdHooks() { return std::make_shared<TableAdHooks>(); }

}  // namespace ads
