#pragma once
// Every duration of the daily bonus, in one place, with the clock it runs on:
// "real" waits ignore the game's time scale; tweens run on the game clock.

#include <chrono>

namespace competition::bonus_timing {

using namespace std::chrono_literals;

inline double Seconds(std::chrono::duration<double> d) { return d.count(); }

// The lobby button (real).
inline constexpr auto kCountdownTick = 100ms;
inline constexpr auto kRefetchAfterZero = 1s;
inline constexpr auto kWobbleFirst = 2s;
inline constexpr auto kWobbleOut = 200ms;    // to the first side, then the same wait
inline constexpr auto kWobbleSwing = 400ms;  // to the other side, then the same wait
inline constexpr auto kWobbleBack = 200ms;
inline constexpr auto kWobblePauseMin = 5s;
inline constexpr auto kWobblePauseMax = 10s;
inline constexpr float kWobbleDegrees = 4.5f;
// A failed background refresh tries again, waiting longer each time (real).
inline constexpr auto kRefreshRetryFirst = 2s;
inline constexpr auto kRefreshRetryMax = 60s;

// Dealing the row from the stack.
inline constexpr auto kDealMove = 300ms;
inline constexpr auto kDealStagger = 100ms;  // between two cards' starts
inline constexpr auto kDealSettle = 200ms;   // after the last start, taps are taken

// Turning a card: to edge-on, a jump to the other side, back (linear).
inline constexpr auto kFlipHalf = 250ms;
inline constexpr auto kFlipJump = 300ms;  // from the start of the turn
// A faded reveal of a card not turned.
inline constexpr auto kFadeBack = 200ms;
inline constexpr auto kFadeCard = 400ms;
inline constexpr float kFadedAlpha = 0.4f;

// Revealing the rest (real).
inline constexpr auto kRevealAfterLastTurn = 200ms;
inline constexpr auto kClaimAfterReveal = 1s;

// Waiting for a rewarded video (real): polls, and gives up after the limit.
inline constexpr auto kAdPoll = 300ms;
inline constexpr auto kAdWaitLimit = 15s;

// The reward sequence (real).
inline constexpr auto kCoinsToCount = 700ms;
inline constexpr auto kAfterCount = 500ms;
inline constexpr auto kBeforeNftCoins = 1500ms;

}  // namespace competition::bonus_timing
