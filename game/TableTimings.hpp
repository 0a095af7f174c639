#pragma once
// Every duration of the table's animations and waits, in one place. The
// comment says which clock a wait runs on: "real" waits ignore the game's
// time scale, "game" waits follow it. Tweens run on the game clock.

#include <chrono>

namespace game::timing {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// --- cards and piles --------------------------------------------------------
inline constexpr auto kDoubleTapWindow = 500ms;  // second tap must come within this

inline constexpr auto kFoundationPulseHalf = 200ms;  // scale to 0.9 and back, each half
inline constexpr float kFoundationPulseScale = 0.9f;
inline constexpr auto kFoundationBurst = 1000ms;  // particle burst on a foundation

// Reward for a card reaching a foundation (waits on the real clock).
inline constexpr auto kRewardAddDelay = 700ms;    // coins fly, then the balance grows
inline constexpr auto kRewardAfterAdd = 500ms;
inline constexpr auto kRewardNftDelay = 1500ms;
inline constexpr auto kRewardNftAddDelay = 700ms;
inline constexpr auto kRewardNftTail = 500ms;

// Flip of a newly exposed tableau card.
inline constexpr auto kFlipHalf = 150ms;     // each quarter turn, linear
inline constexpr auto kFlipHold = 300ms;     // real: then the pile is laid out

// One card flying from the stock to the waste.
inline constexpr auto kWasteFlight = 200ms;  // the move, and the fan shift of the cards below
inline constexpr auto kWasteTurnHalf = 100ms;  // each quarter turn, linear
inline constexpr auto kWasteSettle = 200ms;  // real: then the waste is laid out

// One waste card going back to the stock at a turn-over.
inline constexpr auto kReturnFlight = 200ms;
inline constexpr auto kReturnTurnHalf = 100ms;

// Error shake of a refused double tap.
inline constexpr auto kShakeOutlineIn = 200ms;
inline constexpr auto kShakeStep = 50ms;      // each step's move
inline constexpr auto kShakeGap = 50ms;       // real: between the starts of two steps
inline constexpr auto kShakeOutlineOut = 100ms;
inline constexpr auto kShakeTail = 100ms;     // real: then the outline is hidden

// --- stock and deal ---------------------------------------------------------
inline constexpr auto kDrawHold = 210ms;        // stock taps are refused this long (draw one and three)
inline constexpr auto kDrawThreeGap = 50ms;     // real: between two cards of a draw of three
inline constexpr auto kDrawThreeSettle = 160ms; // real: then the after-move step
inline constexpr auto kTurnOverHold = 610ms;    // a turn-over refuses taps this long
inline constexpr auto kTurnOverGap = 50ms;      // real: after each of the first three cards
inline constexpr int kTurnOverPacedCards = 3;
inline constexpr auto kTurnOverSettle = 150ms;  // real: then stock and waste are laid out

inline constexpr auto kDealStart = 200ms;   // real: before the first card flies
inline constexpr auto kDealFlight = 80ms;   // each card's move to its pile
inline constexpr auto kDealStep = 40ms;     // real: then it shows its face (or back)
inline constexpr auto kDealEnd = 40ms;      // real: after the last card, then hints and release

inline constexpr auto kCollectFlight = 80ms;   // each card to the gathering point
inline constexpr auto kCollectGap = 20ms;      // real
inline constexpr auto kCollectHide = 60ms;     // real: then all but the last card hide
inline constexpr auto kCollectPause = 200ms;   // real: then the last card goes to the stock
inline constexpr auto kCollectToStock = 400ms;
inline constexpr auto kCollectTurnHalf = 200ms;  // linear
inline constexpr auto kCollectEnd = 500ms;     // real: then the new deal starts

// --- session ----------------------------------------------------------------
inline constexpr auto kTimerTick = 1000ms;     // game: one second of play
inline constexpr int kScorePenaltyEvery_s = 30;
inline constexpr auto kLayerDelay = 420ms;  // game: before replay / showing the card layer / quit
inline constexpr auto kMuteDelay = 500ms;   // game: before a sound source's mute switches

// --- hints and auto-complete -----------------------------------------------
inline constexpr auto kDoubleTapTranslateTime = 300ms;
inline constexpr auto kHintTranslateTime = 750ms;
inline constexpr auto kHintSetTransitionTime = 200ms;  // each automatic move of auto-complete

inline constexpr auto kOfferFade = 300ms;          // bottom buttons to half opacity and back
inline constexpr float kOfferDimmedAlpha = 0.5f;
inline constexpr auto kOfferButtonGrow = 300ms;
inline constexpr auto kOfferSecondButtonDelay = 200ms;
inline constexpr auto kOfferButtonShrink = 300ms;

// --- popups -----------------------------------------------------------------
inline constexpr auto kPopupSlide = 300ms;
inline constexpr float kPopupBackdropAlpha = 0.86f;

// --- win celebration (every wait on the real clock) --------------------------
inline constexpr auto kWinStart = 300ms;
inline constexpr auto kWinGather = 200ms;      // all 52 to the point between the foundations
inline constexpr auto kWinFanTurn = 300ms;     // the hand fan opens / closes
inline constexpr auto kWinFanHold = 300ms;
inline constexpr auto kWinAfterFan = 200ms;
inline constexpr auto kWinToCentre = 300ms;
inline constexpr auto kWinRing = 300ms;
inline constexpr auto kWinAfterRing1 = 100ms;
inline constexpr auto kWinAfterRing2 = 200ms;
inline constexpr auto kWinAfterRing3 = 100ms;
inline constexpr auto kWinAfterRing4 = 350ms;
inline constexpr auto kWinSpin = 1000ms;
inline constexpr auto kWinSpinStagger = 100ms;
inline constexpr auto kWinAfterSpin = 1200ms;
inline constexpr auto kWinCollapseMove = 300ms;
inline constexpr auto kWinCollapseTurn = 100ms;
inline constexpr auto kWinCollapseGap = 200ms;
inline constexpr auto kWinAfterCollapse = 300ms;
inline constexpr auto kWinAfterUnfan = 300ms;
inline constexpr auto kWinFlipHalf = 200ms;    // linear
inline constexpr auto kWinAfterFlip = 500ms;
inline constexpr auto kWinToStock = 300ms;
inline constexpr auto kWinPulse = 700ms;       // strong haptic pattern
inline constexpr float kWinPulseAmplitude = 0.5f;
inline constexpr float kWinPulseFrequency = 0.5f;

}  // namespace game::timing
