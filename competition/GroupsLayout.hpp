#pragma once
// Layout numbers of the group screens, in the phone canvas's reference units
// (1080 x 1920), measured from the top-left of the parent named beside each.

namespace competition::groups_layout {

inline constexpr float kWidth = 960;   // content column, inside the side margins
inline constexpr float kFieldH = 130;  // text fields

// Play with friends (from the screen's top).
inline constexpr float kNameTop = 340;
inline constexpr float kTabTop = 590;
inline constexpr float kTabH = 420;
inline constexpr float kLowerTop = 1040;  // the prompt button or the group scroller
inline constexpr float kScrollerH = 600;

// My groups.
inline constexpr float kInfoTop = 340;     // the member area, from the screen's top
inline constexpr float kHeadingTop = 240;  // the table's heading, from the member area's top
inline constexpr float kRowsH = 800;       // ten rows
inline constexpr float kMembersH = 1160;
inline constexpr float kActionsTop = 1560;
inline constexpr float kRowText = 36;
// Columns of a member row.
inline constexpr float kColNumber = 20;
inline constexpr float kColName = 100;
inline constexpr float kColBest = 470;
inline constexpr float kColMoves = 650;
inline constexpr float kColWins = 820;

// Pips under a group: one per group.
inline constexpr float kPip = 28;
inline constexpr float kPipGap = 18;

// The lobby's entry, from the top of the lobby's button block.
inline constexpr float kLobbyButtonTop = 440;

}  // namespace competition::groups_layout
