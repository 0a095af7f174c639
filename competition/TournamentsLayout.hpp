#pragma once
// Layout numbers of the tournament screens and popups, in the phone canvas's
// reference units (1080 x 1920), from the top-left of the parent named beside each.

namespace competition::tournaments_layout {

// The list screen (from the screen's top).
inline constexpr float kTitleTop = 220;
inline constexpr float kListTop = 360;
inline constexpr float kEntryH = 240;
inline constexpr float kEntryGap = 40;
inline constexpr float kEditTop = 1700;

// A list entry (from the entry's top-left).
inline constexpr float kIcon = 170;
inline constexpr float kIconX = 35;
inline constexpr float kLabelX = 240;
inline constexpr float kLabelTop = 40;
inline constexpr float kEndsTop = 140;

// The rules screen.
inline constexpr float kRulesTop = 300;
inline constexpr float kRulesH = 1000;
inline constexpr float kPrizeTextTop = 1340;

// Popups: panel heights.
inline constexpr float kPrizeH = 1000;
inline constexpr float kDetailsH = 900;
inline constexpr float kSummaryH = 1200;
inline constexpr float kEndedH = 560;

// The header countdown and ticket counter (from the header's top-left).
inline constexpr float kCountdownX = 300;
inline constexpr float kCountdownW = 480;
inline constexpr float kTicketsX = 800;

// The lobby's way in, from the top of the lobby's logo block.
inline constexpr float kLobbyButtonTop = 615;

}  // namespace competition::tournaments_layout
