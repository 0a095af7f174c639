#pragma once
// Waits of the start-up sequence and its loaders. Every wait here runs on the
// real clock: a slow device must not make the retries come sooner.

#include <chrono>

namespace Ostrel::loading {

using namespace std::chrono_literals;

// A remote document (configuration, settings) or the first statistics fetch
// that failed is asked for again after a back-off that doubles from the first
// value up to the cap.
inline constexpr auto kRetryFirst = 1000ms;
inline constexpr auto kRetryCap = 4000ms;
// Failed attempts of one run before the sequence hands over to the
// connectivity component's offline popup (continue offline / retry).
inline constexpr int kAttemptsBeforeOffline = 3;
// Failed first statistics fetches before the statistics controller finishes
// its initialisation with the feature marked unavailable.
inline constexpr int kStatisticsAttempts = 3;

// The back-off before attempt number `attempt` (1 for the first retry).
constexpr std::chrono::milliseconds RetryDelay(int attempt) {
    std::chrono::milliseconds d = kRetryFirst;
    for (int i = 1; i < attempt && d < kRetryCap; ++i) d *= 2;
    return d < kRetryCap ? d : std::chrono::milliseconds(kRetryCap);
}

}  // namespace Ostrel::loading
