#pragma once
// Every wait of the advertising features, in one place; all on the real clock
// (an ad on screen ignores the game's time scale).

#include <chrono>

namespace Ostrel::ads_timing {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// A full-screen ad that failed to load is asked for again after this.
inline constexpr auto kReloadAfterFailedLoad = 3s;
// A banner that found no ad is asked for again, as a mediation SDK does on
// its own: first after this, each later wait twice the last, up to the cap.
inline constexpr auto kBannerRetryFirst = 3s;
inline constexpr auto kBannerRetryMax = 120s;
// The house SDK's start-up: it answers on the next frames, as a real one would.
inline constexpr auto kSdkStart = 100ms;
// Used when a creative leaves them out.
inline constexpr auto kDefaultCloseDelay = 3s;
inline constexpr auto kDefaultRewardedLength = 15s;
// The rewarded creative's animation: one beat of its pulse.
inline constexpr auto kCreativePulse = 600ms;
// The offerwall popup's slide in and out.
inline constexpr auto kOfferwallSlide = 500ms;

inline constexpr double ToSeconds(Seconds s) { return s.count(); }

}  // namespace Ostrel::ads_timing
