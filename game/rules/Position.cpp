/*
 * Edits one packed card array in place and then corrects the pile offsets to match. The cards are
 * shifted or rotated first, because the slot arithmetic reads the old offsets; the offsets after
 * the affected pile change last. The final offset doubles as the card total, so adding, removing
 * or replacing cards adjusts it too, while moving a group leaves it alone.
 */
#include "game/rules/Position.hpp"

#include <algorithm>

namespace rules {

std::optional<CardPlace> Position::find(int cardNumber) const
{
    for (int p = 0; p < kPileCount; ++p) {
        for (int i = begin_[p]; i < begin_[p + 1]; ++i) {
            if (cards_[i].CardNumber() == cardNumber) return CardPlace{p, i - begin_[p]};
        }
    }
    return std::nullopt;
}

// Works from the old total, so the caller must first make sure a slot is free and raise the
// offsets afterwards.
void Position::insertAt(int slot, Card card)
{
    const int end = total();
    std::copy_backward(cards_.begin() + slot, cards_.begin() + end, cards_.begin() + end + 1);
    cards_[slot] = card;
}

bool Position::push(int pile, Card card)
{
    if (total() >= kCapacity) return false;
    insertAt(begin_[pile + 1], card);
    for (int p = pile + 1; p <= kPileCount; ++p) ++begin_[p];
    return true;
}

Card Position::pop(int pile)
{
    const int slot = begin_[pile + 1] - 1;
    const Card card = cards_[slot];
    const int end = total();
    std::copy(cards_.begin() + slot + 1, cards_.begin() + end, cards_.begin() + slot);
    cards_[end - 1] = Card{};  // keep unused slots zero so that == compares piles only
    for (int p = pile + 1; p <= kPileCount; ++p) --begin_[p];
    return card;
}

void Position::moveGroup(int from, int index, int to)
{
    if (from == to) return;
    const int first = begin_[from] + index;
    const int last = begin_[from + 1];
    const int n = last - first;
    if (n <= 0) return;
    if (from < to) {
        // The group travels right: rotate it past the piles in between.
        const int dest = begin_[to + 1];
        // With piles [a b c] and [d], moving index 1 right gives first 1, last 3, dest 4: the
        // array becomes a d b c and the second pile's offset drops from 3 to 1.
        std::rotate(cards_.begin() + first, cards_.begin() + last, cards_.begin() + dest);
        for (int p = from + 1; p <= to; ++p) begin_[p] = static_cast<std::uint8_t>(begin_[p] - n);
    } else {
        const int dest = begin_[to + 1];
        std::rotate(cards_.begin() + dest, cards_.begin() + first, cards_.begin() + last);
        for (int p = to + 1; p <= from; ++p) begin_[p] = static_cast<std::uint8_t>(begin_[p] + n);
    }
}

bool Position::setPile(int pile, std::span<const Card> cards)
{
    const int oldCount = count(pile);
    const int newCount = static_cast<int>(cards.size());
    if (total() - oldCount + newCount > kCapacity) return false;
    const int first = begin_[pile];
    const int end = total();
    // The later piles slide before `cards` is read, so the span must not point into them.
    // Shrinking a pile at slot 5 from 3 cards to 1, with 20 in total, moves slots 8-19 to 6-17 and
    // clears 18 and 19.
    const int tailFrom = first + oldCount;
    const int tailTo = first + newCount;
    if (tailTo > tailFrom) {
        std::copy_backward(cards_.begin() + tailFrom, cards_.begin() + end, cards_.begin() + end + (tailTo - tailFrom));
    } else if (tailTo < tailFrom) {
        std::copy(cards_.begin() + tailFrom, cards_.begin() + end, cards_.begin() + tailTo);
        std::fill(cards_.begin() + end - (tailFrom - tailTo), cards_.begin() + end, Card{});
    }
    std::copy(cards.begin(), cards.end(), cards_.begin() + first);
    for (int p = pile + 1; p <= kPileCount; ++p) begin_[p] = static_cast<std::uint8_t>(begin_[p] + newCount - oldCount);
    return true;
}

}  // namespace rules
