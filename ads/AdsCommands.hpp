#pragma once
// The advertising's automation command: {"do":"ads"} reports whether the ad
// SDK started, what is loaded, the ad on screen and its countdown, and the
// banner. With "until": "rewardedReady" | "interstitialReady" | "answered" it
// first steps the game (at most 30 s of virtual time) until a rewarded video
// or an interstitial is loaded, or until the server has answered the view of
// the video on screen.

#include <vector>

#include "engine/core/Signal.hpp"

namespace engine::automation {
class Registry;
}

namespace ads {

struct Ads;

[[nodiscard]] std::vector<engine::Connection> RegisterAdsCommands(engine::automation::Registry& registry,
                                                                  const Ads& ads);

}  // namespace ads
