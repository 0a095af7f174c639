// Card identity and the table's fixed numbers: card numbers 0..51, suit, rank,
// colour and face-up flag packed in two bytes, the pile numbering of the table
// and the draw rules. Everything else in the rules library builds on this.
#pragma once

#include <cstdint>

namespace rules {

inline constexpr int CARD_NUMS = 52;
inline constexpr int SCORE_MOVE_TO_ACE = 10;

// Pile kinds, numbered as the table numbers them (there is no 0).
enum class DeckType : std::uint8_t {
    DECK_TYPE_BOTTOM = 1,  // tableau pile
    DECK_TYPE_ACE = 2,     // foundation
    DECK_TYPE_PACK = 3,    // stock
    DECK_TYPE_WASTE = 4,   // waste
};

enum class DeckRule : std::uint8_t {
    ONE_RULE = 0,    // draw one
    THREE_RULE = 1,  // draw three
};

// Pile order of the table, of every snapshot and of the move record.
inline constexpr int kPileCount = 13;
inline constexpr int kFoundationCount = 4;
inline constexpr int kTableauCount = 7;
inline constexpr int kFirstFoundation = 0;  // 0..3
inline constexpr int kFirstTableau = 4;     // 4..10, tableau piles 1..7
inline constexpr int kWaste = 11;
inline constexpr int kStock = 12;

constexpr bool isFoundation(int pile) { return pile >= kFirstFoundation && pile < kFirstTableau; }
constexpr bool isTableau(int pile) { return pile >= kFirstTableau && pile < kWaste; }
constexpr bool isValidPile(int pile) { return pile >= 0 && pile < kPileCount; }

constexpr DeckType deckTypeOf(int pile)
{
    if (isFoundation(pile)) return DeckType::DECK_TYPE_ACE;
    if (isTableau(pile)) return DeckType::DECK_TYPE_BOTTOM;
    return pile == kWaste ? DeckType::DECK_TYPE_WASTE : DeckType::DECK_TYPE_PACK;
}

// One card as the rules see it. The suit, rank and colour are stored rather
// than derived on every read, because a saved position may carry values that
// do not follow from the number (the tutorial's position does) and the rules
// play by the stored values.
class Card {
public:
    constexpr Card() = default;

    // The standard identity of card number n (0..51).
    static constexpr Card fromNumber(int n, bool faceUp = false)
    {
        const int type = n / 13;
        return withFace(n, type, n % 13 + 1, colorOfType(type), faceUp);
    }

    // A card with explicitly given values; callers validate the ranges
    // (see isValidFace).
    static constexpr Card withFace(int number, int type, int rank, int color, bool faceUp)
    {
        Card c;
        c.bits_ = static_cast<std::uint16_t>((number & 0x3f) | ((rank & 0xf) << 6) | ((type & 0x3) << 10) |
                                             ((color & 1) << 12) | (faceUp ? kUpBit : 0));
        return c;
    }

    static constexpr bool isValidFace(int number, int type, int rank, int color)
    {
        return number >= 0 && number < CARD_NUMS && type >= 0 && type < 4 && rank >= 1 && rank <= 13 &&
               (color == 0 || color == 1);
    }

    static constexpr int colorOfType(int type) { return (type == 1 || type == 3) ? 1 : 0; }

    constexpr int CardNumber() const { return bits_ & 0x3f; }
    constexpr int Number() const { return (bits_ >> 6) & 0xf; }  // 1 ace .. 13 king
    constexpr int CardType() const { return (bits_ >> 10) & 0x3; }  // 0 spades, 1 hearts, 2 clubs, 3 diamonds
    constexpr int CardColor() const { return (bits_ >> 12) & 1; }   // 1 red, 0 black
    constexpr int CardStatus() const { return faceUp() ? 1 : 0; }   // 0 face down, 1 face up
    constexpr bool faceUp() const { return (bits_ & kUpBit) != 0; }

    constexpr Card turned(bool up) const
    {
        Card c = *this;
        c.bits_ = static_cast<std::uint16_t>(up ? (bits_ | kUpBit) : (bits_ & ~kUpBit));
        return c;
    }

    // Same card and same face-up state.
    constexpr bool operator==(const Card&) const = default;
    constexpr std::uint16_t bits() const { return bits_; }

private:
    static constexpr std::uint16_t kUpBit = 1u << 13;
    std::uint16_t bits_ = 0;
};

static_assert(sizeof(Card) == 2);

}  // namespace rules
