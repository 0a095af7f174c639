#pragma once
// Every wait and tween of the tutorial, with the clock it runs on: "real"
// waits ignore the game's time scale, "game" waits follow it.

#include <chrono>

#include "engine/core/Math.hpp"

namespace game::tutorial::timing {

using namespace std::chrono_literals;

// The welcome popup.
inline constexpr auto kWelcomeDelay = 1000ms;     // real: after loading completed
inline constexpr auto kWelcomeFirstPart = 100ms;  // real: then the parts grow, one every kWelcomePartGap
inline constexpr auto kWelcomePartGap = 100ms;
inline constexpr auto kWelcomePartGrow = 300ms;

// Start: the game screen's fade-in before the position is laid out.
inline constexpr auto kStartAfterOpening = 300ms;  // real

// Step popups slide out to the left and in from the right.
inline constexpr auto kStepSlide = 300ms;

// The hand (real waits unless marked game).
inline constexpr auto kHandFirstWait = 1000ms;
inline constexpr auto kHandLookAgainGame = 1000ms;  // game
inline constexpr auto kHandLookAgain = 1000ms;
inline constexpr auto kHandFade = 300ms;
inline constexpr auto kHandBeforePress = 700ms;
inline constexpr auto kHandPressToMove = 300ms;
inline constexpr auto kHandMove = 700ms;
inline constexpr auto kHandMoveToPoint = 750ms;
inline constexpr auto kHandFadeOutDelay = 500ms;
inline constexpr auto kHandDragTail = 1500ms;
inline constexpr auto kHandTapGap = 200ms;
inline constexpr auto kHandTapTail = 1000ms;
inline constexpr auto kHandRepeatGame = 1000ms;  // game
inline constexpr auto kHandRepeat = 1000ms;

// First-play overlay.
inline constexpr auto kFirstPlayDelay = 100ms;  // game

}  // namespace game::tutorial::timing

namespace game::tutorial::layout {

// The hand's fingertip lies this far from the centre of the card it shows,
// in card sizes (right and down), so the hand never hides the card.
inline constexpr engine::Vec2 kHandOffset{0.06f, 0.3f};
inline constexpr engine::Vec2 kHandSize{150, 190};
inline constexpr float kMarkerGrow = 16;  // a marker's frame is this much wider than the card

// Phone units (1080 x 1920).
inline constexpr float kStepPopupY = 1330, kStepPopupH = 360, kStepPopupX = 50;
// The welcome card sits over the lobby's logo, clear of every control of the lobby.
inline constexpr float kWelcomeY = 440, kWelcomeH = 390, kWelcomeX = 60;
inline constexpr float kSkipW = 220, kSkipH = 90;

}  // namespace game::tutorial::layout
