// The thirteen piles of the table as one small value (about 120 bytes): all
// cards packed bottom first in pile order, with one offset per pile. Copying a
// position is a couple of cache lines, which the hint search, the move record
// replay and the solver rely on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "game/rules/Card.hpp"

namespace rules {

// Where a card lies: its pile and its position in it (0 = bottom).
struct CardPlace {
    int pile = 0;
    int index = 0;
    constexpr bool operator==(const CardPlace&) const = default;
};

class Position {
public:
    static constexpr int kCapacity = CARD_NUMS;

    constexpr Position() = default;

    int count(int pile) const { return begin_[pile + 1] - begin_[pile]; }
    bool empty(int pile) const { return count(pile) == 0; }
    int total() const { return begin_[kPileCount]; }

    // index 0 is the bottom card; the last index is the top card.
    Card at(int pile, int index) const { return cards_[begin_[pile] + index]; }
    Card top(int pile) const { return cards_[begin_[pile + 1] - 1]; }
    std::optional<Card> topOrNone(int pile) const
    {
        if (empty(pile)) return std::nullopt;
        return top(pile);
    }
    std::span<const Card> pile(int pile) const
    {
        return {cards_.data() + begin_[pile], static_cast<std::size_t>(count(pile))};
    }

    // The place of the first card with this number, searched in pile order.
    std::optional<CardPlace> find(int cardNumber) const;

    // Adds a card on top; false when the position already holds 52 cards.
    bool push(int pile, Card card);
    // Removes and returns the top card (the pile must not be empty).
    Card pop(int pile);
    void set(int pile, int index, Card card) { cards_[begin_[pile] + index] = card; }
    void turn(int pile, int index, bool faceUp) { set(pile, index, at(pile, index).turned(faceUp)); }

    // Moves the card at `index` of `from` and every card above it onto `to`,
    // keeping their order. No rule is checked here; see Moves.hpp.
    void moveGroup(int from, int index, int to);

    // Replaces the whole content of one pile; false (and no change) when the
    // position would then hold more than 52 cards.
    bool setPile(int pile, std::span<const Card> cards);

    bool operator==(const Position&) const = default;

private:
    void insertAt(int slot, Card card);

    std::array<Card, kCapacity> cards_{};
    std::array<std::uint8_t, kPileCount + 1> begin_{};
};

}  // namespace rules
