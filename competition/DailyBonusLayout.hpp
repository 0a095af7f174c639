#pragma once
// Layout numbers of the daily bonus screen and its lobby button, in the phone
// canvas's reference units (1080 x 1920), from the top-left of the parent.

namespace competition::bonus_layout {

// The screen.
inline constexpr float kSubtitleTop = 330;
inline constexpr float kCardW = 280;
inline constexpr float kCardH = 400;
inline constexpr float kRowTop = 480;  // first row of cards (three), the second (two) below
inline constexpr float kRowGap = 40;
inline constexpr float kStackX = 400;  // the stack the row is dealt from
inline constexpr float kStackY = 1420;
inline constexpr float kButtonsTop = 1420;
inline constexpr float kButtonW = 460;
inline constexpr float kButtonH = 150;

// The lobby button, over the logo's left corner (from the lobby's top).
inline constexpr float kLobbyX = 40;
inline constexpr float kLobbyY = 190;
inline constexpr float kLobbyW = 250;
inline constexpr float kLobbyH = 250;

}  // namespace competition::bonus_layout
