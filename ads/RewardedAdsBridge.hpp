#pragma once
// The daily bonus's view of rewarded videos, served by the ad controller.

#include <memory>

#include "competition/RewardedAds.hpp"

namespace ads {

// Forwards to AdController::Instance; with none, never ready.
std::shared_ptr<competition::RewardedAds> MakeRewardedAds();

}  // namespace ads
