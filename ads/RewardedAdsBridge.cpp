/*
 * Serves the competition::RewardedAds interface from AdController::Instance, which is looked up on
 * every call so that the controller may come and go during the bridge's life.
 */
#include "ads/RewardedAdsBridge.hpp"

#include "ads/AdController.hpp"

namespace ads {

namespace {

class ControllerRewardedAds final : public competition::RewardedAds {
 public:
  void initializeRewarded() override {
    if (auto* c = Ostrel::AdController::Instance) c->initializeRewarded();
  }
  bool IsRewardedAdReady() const override {
    auto* c = Ostrel::AdController::Instance;
    return c && c->IsRewardedAdReady();
  }
  void RequestRewardedAd() override {
    if (auto* c = Ostrel::AdController::Instance) c->RequestRewardedAd();
  }
  void ShowRewardedAd(std::function<void()> success, std::function<void()> fail) override {
    if (auto* c = Ostrel::AdController::Instance)
      c->ShowRewardedAd(std::move(success), std::move(fail));
    else if (fail)
      fail();
  }
};

}  // namespace

std::shared_ptr<competition::RewardedAds> MakeRewardedAds() { return std::make_shared<ControllerRewardedAds>(); }

}  // namespace ads
