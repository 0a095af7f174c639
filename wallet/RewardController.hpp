#pragma once
// Timed sats for watching a rewarded video: a caller asks through the static
// CollectReward; the controller keeps a local waiting interval between
// rewards (in memory only), asks the statistics function whether a reward is
// due ("getReward": the server grants only against a confirmed, unused video
// completion once its own interval has passed), and on a positive reward
// refreshes the wallet and reports the amount.

#include <functional>
#include <limits>
#include <memory>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"
#include "common/OstrelPackageController.hpp"
#include "packages/aws/AWSBridge.hpp"
#include "packages/wallet/WalletRecords.hpp"

namespace Ostrel::Wallet {

struct RewardPayload : BasePayload {
    std::string requestType = "getReward";
};
BOOST_DESCRIBE_STRUCT(RewardPayload, (BasePayload), (requestType))

struct RewardResponse : BaseResponse {
    bool rewardReady = false;
    int rewardAmount = 0;
    int nextRewardInterval = 0;
};
BOOST_DESCRIBE_STRUCT(RewardResponse, (BaseResponse), (rewardReady, rewardAmount, nextRewardInterval))

class OstrelWalletController;

class RewardController : public OstrelPackageController {
public:
    static inline RewardController* _instance = nullptr;
    static constexpr const char* kLambda = "Vozeruzaz-Core";

    // ---- scene settings ----
    int _rewardAmount = 0;
    int _nextRewardInterval = 0;  // seconds; replaced by every reply

    // Seconds on the engine's real clock of the last reply; none before the first.
    double _lastRewardTime = -std::numeric_limits<double>::infinity();

    static void CollectReward(std::function<void(int)> onSatCollected);
    void Init() override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void TryCollect(std::function<void(int)> onSatCollected);
    std::shared_ptr<AWS::AWSGetter<RewardResponse>> _rewardGetter;
};

}  // namespace Ostrel::Wallet
