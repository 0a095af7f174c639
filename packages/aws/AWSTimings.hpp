#pragma once
// Timings of the serverless client.

#include <chrono>

namespace Ostrel::AWS {

using namespace std::chrono_literals;

// Credentials this close to their expiry are replaced before the next request.
inline constexpr auto kCredentialsRefreshMargin = 5min;

}  // namespace Ostrel::AWS
