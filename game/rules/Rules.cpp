/*
 * Answers rule questions by reading piles, and carries out moves by turning cards and shifting
 * them between piles. A drag goes through tryMove, which finds the card, consults canPickUp and
 * acceptCard, and lets moveCards change the position only when both agree. Stock taps take a
 * separate path through drawToWaste and turnWasteOver, since acceptCard refuses the stock and
 * waste as targets.
 */
#include "game/rules/Rules.hpp"

#include <bitset>

namespace rules {

bool acceptCard(const Position& pos, int target, Card card, bool isTopOfItsPile, bool justChecking)
{
    if (isFoundation(target)) {
        if (!justChecking && !isTopOfItsPile) return false;
        if (pos.empty(target)) return canStartFoundation(card);
        return canBuildFoundation(card, pos.top(target));
    }
    if (isTableau(target)) {
        if (pos.empty(target)) return canStartEmptyTableau(card);
        return canStackAlternatingDescending(card, pos.top(target));
    }
    return false;
}

bool acceptCard(const Position& pos, int target, CardPlace place, bool justChecking)
{
    const bool isTop = place.index == pos.count(place.pile) - 1;
    return acceptCard(pos, target, pos.at(place.pile, place.index), isTop, justChecking);
}

bool canCardMoveToAPosition(const Position& pos, Card card)
{
    for (int p = kFirstFoundation; p < kWaste; ++p) {
        if (acceptCard(pos, p, card, true, true)) return true;
    }
    return false;
}

bool canPickUp(const Position& pos, CardPlace place)
{
    // Bounds are tested first because `at` does not check them; canMoveCards and tryMove rely on
    // this before acceptCard reads the card.
    if (!isValidPile(place.pile) || place.index < 0 || place.index >= pos.count(place.pile)) return false;
    const bool isTop = place.index == pos.count(place.pile) - 1;
    if (isTableau(place.pile)) return pos.at(place.pile, place.index).faceUp();
    if (place.pile == kWaste || isFoundation(place.pile)) return isTop;
    return false;
}

// Makes no bounds check on tableau places, so `place` must exist there. A foundation card below
// the top is draggable here, yet canPickUp refuses it.
bool isDraggable(const Position& pos, CardPlace place)
{
    if (isTableau(place.pile)) return pos.at(place.pile, place.index).faceUp();
    if (place.pile == kWaste) return place.index == pos.count(kWaste) - 1;
    return isFoundation(place.pile);
}

bool canMoveCards(const Position& pos, CardPlace place, int target)
{
    return canPickUp(pos, place) && place.pile != target && acceptCard(pos, target, place, false);
}

MoveResult moveCards(Position& pos, CardPlace place, int target)
{
    MoveResult result;
    result.moved = pos.count(place.pile) - place.index;
    // Cards that arrive on a foundation or tableau pile lie face up.
    for (int i = place.index; i < pos.count(place.pile); ++i) pos.turn(place.pile, i, true);
    // Counting and turning the group must come before this step: afterwards it lies on `target`
    // and `place` no longer addresses it.
    pos.moveGroup(place.pile, place.index, target);
    if (place.pile != kStock && !pos.empty(place.pile)) {
        const int top = pos.count(place.pile) - 1;
        if (!pos.at(place.pile, top).faceUp()) {
            pos.turn(place.pile, top, true);
            result.flipped = true;
        }
    }
    return result;
}

MoveRefusal tryMove(Position& pos, int cardNumber, int target, MoveResult* result)
{
    const auto place = pos.find(cardNumber);
    if (!place) return MoveRefusal::NoSuchCard;
    if (!isFoundation(target) && !isTableau(target)) return MoveRefusal::BadPile;
    if (!canPickUp(pos, *place)) return MoveRefusal::NotPickable;
    if (place->pile == target) return MoveRefusal::SamePile;
    if (!acceptCard(pos, target, *place, false)) return MoveRefusal::NotAccepted;
    // Reached only once every check has passed, so after a refusal `result` keeps the caller's
    // value.
    const MoveResult done = moveCards(pos, *place, target);
    if (result) *result = done;
    return MoveRefusal::None;
}

int drawToWaste(Position& pos, int count)
{
    int drawn = 0;
    // Each pop frees the slot its push needs, so this works with all 52 cards present. From stock
    // [a b c d], bottom first, drawing three leaves waste [d c b] with b on top.
    while (drawn < count && !pos.empty(kStock)) {
        pos.push(kWaste, pos.pop(kStock).turned(true));
        ++drawn;
    }
    return drawn;
}

int turnWasteOver(Position& pos)
{
    // Taken before the loop because the waste shrinks with each pop. Waste [d c b] goes back as [b
    // c d], so d is drawn first again.
    const int n = pos.count(kWaste);
    for (int i = 0; i < n; ++i) pos.push(kStock, pos.pop(kWaste).turned(false));
    return n;
}

StockTap tapStock(Position& pos, DeckRule rule)
{
    if (pos.empty(kStock)) {
        if (pos.empty(kWaste)) return {};
        return {StockTapKind::TurnedOver, turnWasteOver(pos)};
    }
    const int drawn = drawToWaste(pos, rule == DeckRule::THREE_RULE ? 3 : 1);
    return {StockTapKind::Drew, drawn};
}

void layOut(Position& pos)
{
    for (int i = 0; i < pos.count(kStock); ++i) pos.turn(kStock, i, false);
    for (int p = 0; p < kPileCount; ++p) {
        // Cards below the top keep the face they came with, so hidden tableau cards stay hidden.
        if (p != kStock && !pos.empty(p)) pos.turn(p, pos.count(p) - 1, true);
    }
}

bool isWon(const Position& pos)
{
    // Compares counts alone; that the suits and ranks are right rests on how the piles were built.
    for (int p = kFirstFoundation; p < kFirstTableau; ++p) {
        if (pos.count(p) != 13) return false;
    }
    return true;
}

bool allCardsAreThere(const Position& pos)
{
    // With exactly 52 cards, a repeated number must leave some other bit clear, so a full set also
    // rules out duplicates. A number outside 0-51 makes `set` throw std::out_of_range.
    if (pos.total() != CARD_NUMS) return false;
    std::bitset<CARD_NUMS> seen;
    for (int p = 0; p < kPileCount; ++p) {
        for (Card c : pos.pile(p)) seen.set(static_cast<std::size_t>(c.CardNumber()));
    }
    return seen.all();
}

bool allFaceUp(const Position& pos)
{
    for (int p = 0; p < kPileCount; ++p) {
        for (Card c : pos.pile(p)) {
            if (!c.faceUp()) return false;
        }
    }
    return true;
}

}  // namespace rules
