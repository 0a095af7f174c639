#pragma once
// The statistics of a player, as the statistics function computes them: a
// pure fold of finished games into the stored row, and the reply record the
// client reads (`Core`).

#include "server/Storage.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server::stats {

// Fastest wins kept per player (the profile screen shows five).
inline constexpr std::size_t kBestTimesKept = 10;

PlayerStats ApplyGame(const PlayerStats& before, const GameResult& game, std::string_view date);

// The `Core` record: played, won, winRatio, bestTime (absent without a win),
// averagetime, averageMoves, currentStreak, bestStreak, bestTimes, serverDate,
// displayName.
std::string CoreJson(const PlayerStats& stats, std::string_view serverDate);

// UTC "yyyy-mm-dd" and "yyyy-mm-ddThh:mm:ssZ".
std::string DateText(std::int64_t unixMs);
std::string TimestampText(std::int64_t unixMs);

}  // namespace server::stats
