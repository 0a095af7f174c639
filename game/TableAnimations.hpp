#pragma once
// The card objects catching up with the table's state after a deal, a
// collect, a draw of three and a turn-over of the waste. The position has
// changed before each of these starts; they move, turn and re-parent the
// objects over time (run as routines of the table's CardLogic).

#include "engine/routine/Routine.hpp"
#include "game/rules/Rules.hpp"

namespace game {

class CardLogic;

class TableAnimations {
public:
    explicit TableAnimations(CardLogic& logic) : logic_(logic) {}

    // The 28 tableau cards fly from the stock, row by row.
    engine::Routine Deal();
    // Every card back to the stock, then a new deal.
    engine::Routine Collect();
    // The cards of a tap under draw three, one after the other (or the
    // turn-over when the tap found the stock empty).
    engine::Routine DrawThree(rules::StockTap tap);
    // The waste goes back onto the stock.
    engine::Routine TurnOver();

private:
    CardLogic& logic_;
};

}  // namespace game
