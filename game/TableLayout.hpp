#pragma once
// Layout numbers of the game screen, in the canvas's reference units
// (a 1080 x 1920 phone in portrait). The table fits itself to the screen
// rectangle it gets, so a landscape desktop window works too.

#include <algorithm>

#include "engine/core/Math.hpp"

namespace game::layout {

inline constexpr float kTopBar = 150;        // labels row
inline constexpr float kBottomBar = 190;     // button row
inline constexpr float kSideMargin = 14;
inline constexpr float kColumnGap = 10;
inline constexpr float kRowGap = 36;         // between the top row and the tableau
inline constexpr float kCardAspect = 1.4f;   // height / width
inline constexpr float kVerticalStepDiv = 3.5f;  // tableau step = card height / 3.5
inline constexpr float kWasteStepDiv = 3.0f;     // waste fan step = card width / 3
// Height the table must hold: the top row plus a tableau pile of 13 cards.
inline constexpr float kTableRows = 1.0f + 13.0f / 3.5f + 1.0f;

inline constexpr float kOutlineGrow = 10;    // the error-shake outline around the card
inline constexpr float kShakeUnit = 3;       // the shake's smallest step
// A drop needs this share of the card's width to lie over the pile.
inline constexpr float kOverlapShare = 0.35f;
inline constexpr float kButtonHeight = 120;
inline constexpr float kLabelFont = 46;

// Where the piles go for a screen rectangle of size `screen`.
struct TableGeometry {
    engine::Vec2 card{140, 196};
    float columnPitch = 150;
    float left = kSideMargin;  // x of the first column's left edge
    float topRowY = kTopBar;   // top edge of the top row
    float tableauY = kTopBar;  // top edge of the tableau row

    // Centre of a card in column c (0..6) at the top row / the tableau.
    engine::Vec2 TopRow(int column) const
    {
        return {left + column * columnPitch + card.x / 2, topRowY + card.y / 2};
    }
    engine::Vec2 Tableau(int column) const
    {
        return {left + column * columnPitch + card.x / 2, tableauY + card.y / 2};
    }
};

inline TableGeometry ComputeGeometry(engine::Vec2 screen)
{
    TableGeometry g;
    const float availW = std::max(1.0f, screen.x - 2 * kSideMargin);
    const float availH = std::max(1.0f, screen.y - kTopBar - kBottomBar - kRowGap);
    const float byWidth = (availW - 6 * kColumnGap) / 7.0f;
    const float byHeight = availH / (kTableRows * kCardAspect);
    const float w = std::max(20.0f, std::min(byWidth, byHeight));
    g.card = {w, w * kCardAspect};
    g.columnPitch = w + kColumnGap;
    const float tableW = 7 * w + 6 * kColumnGap;
    g.left = (screen.x - tableW) / 2;
    g.topRowY = kTopBar;
    g.tableauY = kTopBar + g.card.y + kRowGap;
    return g;
}

}  // namespace game::layout
