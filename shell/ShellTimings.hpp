#pragma once
// Every duration of the app shell's animations and waits, in one place. The
// comment says which clock a wait runs on; tweens run on the game clock
// unless marked "real".

#include <chrono>

#include "game/TableTimings.hpp"

namespace shell::timing {

using namespace std::chrono_literals;

// --- screens ----------------------------------------------------------------
inline constexpr auto kScreenSlide = 300ms;       // a screen slides in or out
inline constexpr auto kLobbyElementsMove = 300ms; // the lobby's blocks move aside
inline constexpr auto kLobbyFade = 300ms;
inline constexpr auto kGameplayFade = 300ms;
inline constexpr auto kTutorialBackGap = 310ms;   // real: between the screens closed before the tutorial

// --- popups -----------------------------------------------------------------
// The popups' slide and backdrop are the table's (one definition for both).
using game::timing::kPopupBackdropAlpha;
using game::timing::kPopupSlide;
inline constexpr auto kAlertOpen = 200ms;    // out-back
inline constexpr auto kAlertClose = 250ms;   // in-back
inline constexpr auto kWaitingGrow = 500ms;  // each square, then back and forth for ever

// --- splash -----------------------------------------------------------------
inline constexpr auto kMakerSplashStart = 200ms;   // game: before the main scene starts loading
inline constexpr auto kMakerLogoGrow = 800ms;
inline constexpr auto kMakerLogoHold = 1500ms;     // game: after the grow starts, then the animation is finished
inline constexpr auto kMakerSplashFade = 300ms;
inline constexpr auto kMakerSplashFadeWait = 300ms; // real
inline constexpr auto kMakerWordsAnimation = 900ms; // the two logo animations before their event
inline constexpr auto kMakerLinesAnimation = 700ms;
inline constexpr int kGameSplashFrames = 2;         // frames before the game's splash starts loading
inline constexpr auto kGameSplashHold = 200ms;      // real: at the hold point
inline constexpr auto kGameSplashFade = 800ms;
inline constexpr auto kGameSplashFadeWait = 800ms;  // real

// --- loading overlay --------------------------------------------------------
inline constexpr auto kOverlayElementsDelay = 200ms;
inline constexpr auto kOverlayElementsFade = 300ms;
inline constexpr auto kBarStep = 500ms;          // the bar's fill moves toward the progress
inline constexpr auto kBarStepWait = 500ms;      // real
inline constexpr auto kHideBarPoll = 100ms;      // real: the hide routine waits for a full bar
inline constexpr auto kOverlayFade = 500ms;
inline constexpr auto kHideGameplayDelay = 500ms; // real

// --- settings ---------------------------------------------------------------
inline constexpr auto kCopiedFadeIn = 100ms;
inline constexpr auto kCopiedRise = 300ms;
inline constexpr float kCopiedRise_px = 75.0f;
inline constexpr auto kCopiedHold = 1000ms;      // real
inline constexpr auto kCopiedFadeOut = 100ms;
inline constexpr auto kCopiedDropWait = 100ms;   // real

}  // namespace shell::timing
