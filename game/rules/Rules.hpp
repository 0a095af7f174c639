// The Klondike rulebook over a Position: which pile accepts which card, which
// cards a player may pick up, moving a card with the cards on it, the stock
// tap under draw one and draw three, turning the waste over, the win check and
// the check that all 52 cards are on the table.
#pragma once

#include <optional>

#include "game/rules/Card.hpp"
#include "game/rules/Position.hpp"

namespace rules {

// --- acceptance, one rule per function -------------------------------------

// An empty foundation is started with an ace.
constexpr bool canStartFoundation(Card card) { return card.Number() == 1; }
// A foundation is built up in suit, one rank at a time.
constexpr bool canBuildFoundation(Card card, Card top)
{
    return card.CardType() == top.CardType() && card.Number() == top.Number() + 1;
}
// An empty tableau pile is started with a king.
constexpr bool canStartEmptyTableau(Card card) { return card.Number() == 13; }
// A tableau pile is built down in alternating colours.
constexpr bool canStackAlternatingDescending(Card card, Card top)
{
    return card.CardColor() != top.CardColor() && card.Number() == top.Number() - 1;
}

// Whether pile `target` takes `card`. A foundation takes only a single card:
// unless `justChecking`, a card that has cards on it (`isTopOfItsPile` false)
// is refused there. `justChecking` asks whether the card could go at all,
// whatever lies on it. The stock and the waste never accept.
bool acceptCard(const Position& pos, int target, Card card, bool isTopOfItsPile, bool justChecking);
// The same for the card lying at `place`.
bool acceptCard(const Position& pos, int target, CardPlace place, bool justChecking);

// Some foundation or tableau pile takes the card, whatever lies on it.
bool canCardMoveToAPosition(const Position& pos, Card card);

// The cards a player can take hold of: face-up tableau cards (with the cards
// on them), the waste's top card and a foundation's top card.
bool canPickUp(const Position& pos, CardPlace place);

// The draggable flag the table shows for a card (stock cards never, tableau
// cards when face up, only the top of the waste, every foundation card).
bool isDraggable(const Position& pos, CardPlace place);

// --- moves ------------------------------------------------------------------

// The one check of a drag, for the table and the server's replay alike: the
// card at `place` can be picked up and `target`, another pile, takes it.
bool canMoveCards(const Position& pos, CardPlace place, int target);

struct MoveResult {
    int moved = 0;          // cards that changed pile
    bool flipped = false;   // a face-down card was turned up on the source
};

// Moves the card at `place` and every card above it onto `target`, then turns
// the source pile's new top card face up (every pile but the stock shows its
// top card). No rule is checked.
MoveResult moveCards(Position& pos, CardPlace place, int target);

enum class MoveRefusal {
    None,
    NoSuchCard,    // the card number is not on the table
    BadPile,       // the target is not a foundation or tableau pile
    NotPickable,   // the card cannot be picked up (face down, under the waste top, ...)
    SamePile,      // dropped back on its own pile
    NotAccepted,   // the target refuses it
};

// A player's drag of `cardNumber` (with the cards on it) onto `target`: the
// checks of a drop, then the move. Leaves `pos` unchanged when refused.
MoveRefusal tryMove(Position& pos, int cardNumber, int target, MoveResult* result = nullptr);

// --- the stock --------------------------------------------------------------

enum class StockTapKind {
    Nothing,     // stock and waste both empty
    Drew,        // one to three cards went from the stock to the waste
    TurnedOver,  // the stock was empty: the waste went back onto it
};

struct StockTap {
    StockTapKind kind = StockTapKind::Nothing;
    int cards = 0;  // cards drawn or turned over
    constexpr bool operator==(const StockTap&) const = default;
};

// Draws up to `count` cards, one at a time, from the stock's top onto the
// waste, face up. Returns how many were drawn.
int drawToWaste(Position& pos, int count);

// Puts the waste back onto the stock, face down, so that the stock deals the
// cards again in the order they were first drawn.
int turnWasteOver(Position& pos);

// A tap on the stock: draws one (ONE_RULE) or up to three (THREE_RULE) cards;
// with an empty stock the waste is turned over. Only a draw counts a move.
StockTap tapStock(Position& pos, DeckRule rule);

// How the table lays out a position it is given (a restored snapshot): the
// stock face down, the top card of every other pile face up.
void layOut(Position& pos);

// --- whole-table checks -----------------------------------------------------

// All four foundations hold 13 cards.
bool isWon(const Position& pos);

// The 13 piles hold exactly 52 cards with 52 distinct card numbers.
bool allCardsAreThere(const Position& pos);

// Every card on the table is face up.
bool allFaceUp(const Position& pos);

}  // namespace rules
