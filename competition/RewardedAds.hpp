#pragma once
// What the competitive features need of rewarded videos: the ad controller
// implements it. `fail` runs when a video ends without its reward; after a
// success it never runs.

#include <functional>
#include <memory>

namespace competition {

class RewardedAds {
public:
    virtual ~RewardedAds() = default;
    virtual void initializeRewarded() = 0;
    virtual bool IsRewardedAdReady() const = 0;
    virtual void RequestRewardedAd() = 0;
    virtual void ShowRewardedAd(std::function<void()> success, std::function<void()> fail) = 0;
};

// No ad service in this build: never ready, so nothing that needs a video is offered.
std::shared_ptr<RewardedAds> NoRewardedAds();

}  // namespace competition
