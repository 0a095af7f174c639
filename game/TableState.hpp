#pragma once
// The table's state as the rules model sees it: the position (the truth the
// card objects animate to match), the phase of the deal, and the checks over
// it. Moves and stock taps are applied here first, through the rules, so the
// table accepts exactly what the server's replay accepts.

#include <optional>

#include "game/rules/Card.hpp"
#include "game/rules/Hints.hpp"
#include "game/rules/Position.hpp"
#include "game/rules/Rules.hpp"

namespace game {

// Where the deal stands. Drawing: a stock or waste animation holds the stock,
// double taps and undo back (the position has changed already).
enum class TablePhase { NoDeal, Dealing, Collecting, Playing, Drawing, Won };

class TableState {
public:
    const rules::Position& position() const { return position_; }
    TablePhase phase() const { return phase_; }
    void setPhase(TablePhase p) { phase_ = p; }

    // A new position (a deal, an undo, a restore): the notices of the last
    // one are kept only for an undo, which leaves them showing.
    void reset(const rules::Position& pos) { position_ = pos; }
    // A new deal starts with nothing offered yet.
    void beginDeal(const rules::Position& dealt);

    // The drop of the card at `place` onto `target`, if the rules take it.
    bool accepts(rules::CardPlace place, int target) const;
    std::optional<rules::MoveResult> move(rules::CardPlace place, int target);
    rules::StockTap tapStock(rules::DeckRule rule) { return rules::tapStock(position_, rule); }

    bool draggable(rules::CardPlace place) const;
    bool won() const { return rules::isWon(position_); }
    bool complete() const { return rules::allCardsAreThere(position_); }
    bool outOfMoves(rules::DeckRule rule, const rules::HintLists& playHints) const;
    bool offersAutoComplete(const rules::HintLists& playHints) const;

    // What was already shown this deal (each at most once).
    bool outOfMovesShown = false;
    bool autoCompleteShown = false;

private:
    rules::Position position_;
    TablePhase phase_ = TablePhase::NoDeal;
};

}  // namespace game
