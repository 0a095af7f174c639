// The hint search and what hangs on it: the hint list (moves worth
// suggesting) and the automatic-move list (double tap, auto-complete) of a
// position, the out-of-moves verdict under draw one and draw three, the
// auto-complete offer and the order in which auto-complete plays the cards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/rules/Deal.hpp"
#include "game/rules/Position.hpp"

namespace rules {

// The card number held by each of the table's card objects, in the table's
// card-array order. It is the first tie-break of the hint lists: after a deal
// it is the deal order; after an undo or a restore the card objects take new
// identities in pile order (pile 0 bottom first ... stock top last).
struct CardOrder {
    std::array<std::uint8_t, CARD_NUMS> numbers{};
    int count = 0;

    static CardOrder fromDealOrder(const DealOrder& order);
    static CardOrder pileOrderOf(const Position& pos);
};

struct HintElement {
    int card = 0;       // card number of the card to move (with the cards on it)
    CardPlace from;     // where it lies
    int toPile = 0;     // the destination pile (foundation or tableau)
    DeckType DestinationPack() const { return deckTypeOf(toPile); }
    bool operator==(const HintElement&) const = default;
};

struct HintLists {
    std::vector<HintElement> Hints;              // the hint button's list, cleaned
    std::vector<HintElement> AutoCompleteHints;  // double tap and auto-complete
    void clear()
    {
        Hints.clear();
        AutoCompleteHints.clear();
    }
};

enum class HintMode {
    Play,          // UpdateAvailableForDragCards(false)
    AutoComplete,  // UpdateAvailableForAutoCompleteCards
};

// Rebuilds both lists for the position. For each candidate card in `order`
// (draggable cards not on a foundation), for each foundation then tableau pile
// in index order: moves onto an empty pile of a card with nothing under it and
// moves between two tops of the same rank are automatic only for a waste card
// (and are skipped during auto-complete); every accepted move goes to the hint
// list, which is then cleaned of moves that uncover and empty nothing.
void generateHints(const Position& pos, const CardOrder& order, HintMode mode, HintLists& out);
HintLists generateHints(const Position& pos, const CardOrder& order, HintMode mode);

// Whether a useful move is left (the out-of-moves check).
// ONE_RULE: a hint, or a waste or stock card that could go somewhere.
// THREE_RULE: a hint for a tableau card, the waste top, a card the next
// turn-over's draws would show, or a card the coming draws would show.
bool thereArePossibleMoves(const Position& pos, DeckRule rule, const HintLists& playHints);

// No useful move left and the game not won: the out-of-moves popup is due
// (the table still shows it at most once per deal).
bool isOutOfMoves(const Position& pos, DeckRule rule, const HintLists& playHints);

// Where a double tap on `cardNumber` sends it: the first automatic move of
// that card. None (the card shakes) when the hint list is empty or the card
// has no automatic move.
std::optional<HintElement> doubleTapMove(const HintLists& playHints, int cardNumber);

// The auto-complete offer: a hint exists, every card is face up, the stock is
// empty and the waste holds at most one card (the table shows it once a deal).
bool autoCompleteOffered(const Position& pos, const HintLists& playHints);

// Plays an auto-complete run on `pos`: rebuilds the lists for auto-complete
// and plays the first automatic move, until the hint list is empty or no
// automatic move is left. Returns the moves in the order they were played.
std::vector<HintElement> playAutoComplete(Position& pos, const CardOrder& order);

}  // namespace rules
