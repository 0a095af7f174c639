#pragma once
// The game's fixed numbers.

#include "game/rules/Card.hpp"

namespace game::Public {

inline constexpr int CARD_NUMS = rules::CARD_NUMS;
inline constexpr int SCORE_NUMBER = 600000;  // kept for completeness; no rule reads it
inline constexpr int SCORE_MOVE_TO_ACE = rules::SCORE_MOVE_TO_ACE;
inline constexpr int SCORE_OVER_THIRTY_SECONDS_DECREASE = -30;

}  // namespace game::Public
