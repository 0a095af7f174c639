/*
 * Keeps the table's position and phase and puts questions and moves to the rules functions.
 * Dealing replaces the position and clears both shown flags, which reset() leaves alone.
 */
#include "game/TableState.hpp"

namespace game {

void TableState::beginDeal(const rules::Position& dealt)
{
    position_ = dealt;
    phase_ = TablePhase::Dealing;
    outOfMovesShown = false;
    autoCompleteShown = false;
}

bool TableState::accepts(rules::CardPlace place, int target) const
{
    return rules::canMoveCards(position_, place, target);
}

std::optional<rules::MoveResult> TableState::move(rules::CardPlace place, int target)
{
    // A refused drop returns before moveCards, leaving the position unchanged.
    if (!accepts(place, target)) return std::nullopt;
    return rules::moveCards(position_, place, target);
}

bool TableState::draggable(rules::CardPlace place) const
{
    // The pile is checked before count() uses it; a pile of three takes indexes 0 to 2.
    if (!rules::isValidPile(place.pile) || place.index < 0 || place.index >= position_.count(place.pile)) return false;
    return rules::isDraggable(position_, place);
}

bool TableState::outOfMoves(rules::DeckRule rule, const rules::HintLists& playHints) const
{
    return !rules::thereArePossibleMoves(position_, rule, playHints) && !rules::isWon(position_);
}

bool TableState::offersAutoComplete(const rules::HintLists& playHints) const
{
    return rules::autoCompleteOffered(position_, playHints);
}

}  // namespace game
