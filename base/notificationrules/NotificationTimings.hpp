#pragma once
// Every duration of the notification package, in one place. Calendar times
// come from CurrentTime (the server's clock, on the engine's real clock).

#include <chrono>

namespace Ostrel::Notifications::timing {

using namespace std::chrono_literals;

// Shortest repeat a definition may ask for; shorter ones are refused by the
// data check (a repeat every few seconds is a fault of the data, not a reminder).
inline constexpr auto kMinRepeatInterval = 60s;

// How long `--post-notification` stays to hear the player open what it posted
// (real time, outside the game); after that a click can no longer start the game.
inline constexpr auto kPosterActionWait = 30min;

// Real time between deliveries while the game is in the background (no frames
// run then) or its window idles: how late a reminder may show, and a click on
// one be heard.
inline constexpr auto kBackgroundPoll = 1s;

}  // namespace Ostrel::Notifications::timing
