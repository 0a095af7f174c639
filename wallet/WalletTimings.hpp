#pragma once
// Every duration of the wallet's requests, animations and waits, in one
// place. The comment says which clock a wait runs on: "real" waits ignore
// the game's time scale, "game" waits follow it. Tweens run on the game
// clock unless marked "real".

#include <chrono>

namespace wallet::timing {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// --- requests -----------------------------------------------------------------
inline constexpr auto kRequestTimeout = 20s;           // real: a wallet call gives up and reports
inline constexpr int kStartupFetchRetries = 3;         // after the first "get": at most 4 requests
inline constexpr auto kPaidWinUpdateDelay = 1600ms;    // game: coins land, then the balance
inline constexpr auto kPaidWinNftExtraDelay = 1600ms;  // game: and once more with a verified NFT

// --- header -------------------------------------------------------------------
inline constexpr auto kBalanceCount = 1000ms;  // the shown balance counts to its target
inline constexpr auto kReminderDelay = 500ms;  // game: before a reminder toast shows
inline constexpr auto kReminderShow = 3000ms;  // the toast's one-shot animation

// --- coins --------------------------------------------------------------------
inline constexpr int kCoinsPerFlight = 10;
inline constexpr int kMaxSpawns = 50;
inline constexpr auto kHeaderPulse = 200ms;  // header to 1.2 and glows in
inline constexpr float kHeaderPulseScale = 1.2f;
inline constexpr auto kCoinSpawnGap = 50ms;      // game: between two coins
inline constexpr auto kFlightTail = 1200ms;      // real: after the last coin, then the glows go
inline constexpr auto kCoinScatter = 200ms;      // move out and fade in
inline constexpr auto kCoinScatterHold = 500ms;  // game
inline constexpr auto kCoinToHeader = 500ms;
inline constexpr auto kCoinArrivalHold = 300ms;  // game
inline constexpr auto kIconGlowIn = 200ms;
inline constexpr auto kCoinGlowHold = 200ms;  // game
inline constexpr auto kCoinFadeOut = 200ms;
inline constexpr float kCoinScatterMin = 0.3f;  // units of the coin layer: each axis at least this far
inline constexpr float kCoinScatterMax = 0.6f;

// --- withdrawal ---------------------------------------------------------------
inline constexpr auto kCelebration = 2000ms;      // the particles' duration; the count-down takes half
inline constexpr auto kAfterCelebration = 800ms;  // game: then back to the previous screen

// --- NFT bonus ----------------------------------------------------------------
inline constexpr auto kWalletAppResumeWait = 2s;  // real: back from the wallet without an address = failed
inline constexpr auto kNftLabelFade = 200ms;      // a display's label to full or to kNftLabelDimmed
inline constexpr float kNftLabelDimmed = 0.2f;
inline constexpr auto kChooserFade = 300ms;  // chooser items: the picked one to full, the others to kChooserDimmed
inline constexpr float kChooserDimmed = 0.5f;
inline constexpr double kSessionPollSeconds = 1.0;    // real: how often a browser sign-in is asked after
inline constexpr double kSessionGiveUpSeconds = 180;  // real: a sign-in not finished by then failed

}  // namespace wallet::timing
