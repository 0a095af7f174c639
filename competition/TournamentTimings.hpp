#pragma once
// Every wait of the tournaments, in one place, with the clock it runs on.

#include <chrono>

#include "game/rules/TournamentDeal.hpp"

namespace competition::timing {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

inline constexpr auto kCountdownTick = 100ms;       // real: the header countdown and the list entries' "Ends"
inline constexpr auto kRedrawAfterLeaving = 300ms;  // real: the player's own look comes back
inline constexpr auto kSummaryGrowDelay = 200ms;    // the summary's figures grow in after this
inline constexpr auto kSummaryGrow = 400ms;
// A win finished this long after the end instant is still submitted; the
// server allows the same (it is one constant of the rules library).
inline constexpr auto kEndGrace = rules::kTournamentEndGrace;

}  // namespace competition::timing
