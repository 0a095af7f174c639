#pragma once
// Timings of connectivity, server time and sessions.

#include <chrono>

namespace Ostrel {

using namespace std::chrono_literals;

// The periodic connectivity probe.
inline constexpr auto kOnlineCheckInterval = 30s;
// A failed first probe is tried once more after this long.
inline constexpr auto kOnlineRecheckDelay = 2s;
// The offline popup's retry shows its busy indicator at least this long on failure.
inline constexpr auto kRetryFailureHold = 1s;
// Server time: retries back off from the first delay, doubling up to the cap.
inline constexpr auto kTimeRetryFirstDelay = 1s;
inline constexpr auto kTimeRetryMaxDelay = 30s;
// How often a time fetch waiting for the network looks again.
inline constexpr auto kTimeOfflinePoll = 100ms;
// Session grace period when the settings never named one.
inline constexpr float kDefaultGracePeriod_s = 1800.0f;

}  // namespace Ostrel
