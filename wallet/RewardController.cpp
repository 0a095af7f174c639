/*
 * Gates reward requests by a local interval, then sends one through the getter made in Awake and
 * takes the next interval from the reply. Start publishes the instance that the static entry point
 * needs.
 */
#include "wallet/RewardController.hpp"

#include "common/storage/Debug.hpp"
#include "engine/time/Time.hpp"
#include "wallet/OstrelWalletController.hpp"

namespace Ostrel::Wallet {

namespace {
constexpr const char* kTag = "RewardController";
}

void RewardController::Awake() { _rewardGetter = std::make_shared<AWS::AWSGetter<RewardResponse>>(kLambda, true); }

void RewardController::Start() {
    _instance = this;
    if (!_startOnLoadingComplete) Init();
}

void RewardController::OnDestroy() {
    // If another controller has registered since, its registration must survive.
    if (_instance == this) _instance = nullptr;
}

void RewardController::Init() {
    if (!Initialised()) OstrelPackageController::Init();
}

void RewardController::CollectReward(std::function<void(int)> onSatCollected) {
    if (!_instance) {
        Debug::LogWarning("Reward Controller is not defined, please add the controller to the scene and loading funnel",
                          kTag);
        return;
    }
    _instance->TryCollect(std::move(onSatCollected));
}

// The callback runs for a positive amount only; a refusal, a missing reply or a zero reward ends
// without it.
void RewardController::TryCollect(std::function<void(int)> onSatCollected) {
    const double now = time().realtimeSinceStartup();
    // Minus infinity lets the first request through; after a reply at 100 s with interval 60, a
    // call at 160 s is still refused.
    if (!Initialised() || !(now - _lastRewardTime > _nextRewardInterval)) {
        Debug::Log("Reward not ready", kTag);
        return;
    }
    engine::WeakRef<RewardController> self(this);
    _rewardGetter->Get(
        RewardPayload{},
        [self, onSatCollected = std::move(onSatCollected)](const std::optional<RewardResponse>& reply) {
            RewardController* c = self.get();
            if (!c || !reply) return;
            // Even a zero reward restarts the wait, while a missing reply leaves the old timing in
            // force.
            c->_lastRewardTime = c->time().realtimeSinceStartup();
            c->_nextRewardInterval = reply->nextRewardInterval;
            if (reply->rewardAmount <= 0) return;
            OstrelWalletController::getWallet();
            if (onSatCollected) onSatCollected(reply->rewardAmount);
        },
        /*subscribe=*/false, /*forceRefresh=*/true);
}

}  // namespace Ostrel::Wallet
