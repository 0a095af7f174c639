#include "game/rules/Hints.hpp"

#include <bitset>

#include "game/rules/Rules.hpp"

namespace rules {

CardOrder CardOrder::fromDealOrder(const DealOrder& order)
{
    CardOrder o;
    o.numbers = order;
    o.count = CARD_NUMS;
    return o;
}

CardOrder CardOrder::pileOrderOf(const Position& pos)
{
    CardOrder o;
    for (int p = 0; p < kPileCount; ++p) {
        for (Card c : pos.pile(p)) {
            if (o.count == CARD_NUMS) return o;
            o.numbers[static_cast<std::size_t>(o.count++)] = static_cast<std::uint8_t>(c.CardNumber());
        }
    }
    return o;
}

namespace {

constexpr int kNumberSlots = 64;  // card numbers are six bits wide

// A move is worth suggesting when it takes a card off the waste or a
// foundation, goes to a foundation, uncovers a face-down card, or empties a
// tableau pile that is not just a king moving about.
bool worthSuggesting(const Position& pos, const HintElement& h)
{
    if (h.from.pile == kWaste || isFoundation(h.from.pile) || isFoundation(h.toPile)) return true;
    if (h.from.index > 0) return !pos.at(h.from.pile, h.from.index - 1).faceUp();
    return pos.at(h.from.pile, h.from.index).Number() != 13;
}

}  // namespace

void generateHints(const Position& pos, const CardOrder& order, HintMode mode, HintLists& out)
{
    out.clear();
    const bool autoComplete = mode == HintMode::AutoComplete;

    std::array<CardPlace, kNumberSlots> where{};
    std::bitset<kNumberSlots> present;
    for (int p = 0; p < kPileCount; ++p) {
        for (int i = 0; i < pos.count(p); ++i) {
            const auto n = static_cast<std::size_t>(pos.at(p, i).CardNumber());
            if (present.test(n)) continue;  // a damaged table; the first one counts
            present.set(n);
            where[n] = {p, i};
        }
    }

    std::bitset<kNumberSlots> visited;
    for (int k = 0; k < order.count; ++k) {
        const auto n = static_cast<std::size_t>(order.numbers[static_cast<std::size_t>(k)]);
        if (!present.test(n) || visited.test(n)) continue;
        visited.set(n);
        const CardPlace place = where[n];
        if (isFoundation(place.pile) || !isDraggable(pos, place)) continue;
        const Card card = pos.at(place.pile, place.index);
        if (!card.faceUp()) continue;

        const bool fromWaste = place.pile == kWaste;
        const bool hasBelow = place.index > 0;
        const Card below = hasBelow ? pos.at(place.pile, place.index - 1) : Card{};

        for (int dest = kFirstFoundation; dest < kWaste; ++dest) {
            // A drop never lands on the card's own pile.
            if (dest == place.pile) continue;
            const bool hasTop = !pos.empty(dest);
            const Card top = hasTop ? pos.top(dest) : Card{};
            bool automatic = true;
            if (!hasBelow && isTableau(dest) && !hasTop) {
                // A card with nothing under it gains nothing on an empty pile.
                if (autoComplete && !fromWaste) continue;
                automatic = fromWaste;
            }
            if (hasBelow && hasTop && below.faceUp() && below.Number() == top.Number()) {
                // From one top of a rank to another of the same rank.
                if (autoComplete && !fromWaste) continue;
                automatic = fromWaste;
            }
            if (!acceptCard(pos, dest, place, false)) continue;
            const HintElement h{static_cast<int>(n), place, dest};
            if (automatic) out.AutoCompleteHints.push_back(h);
            out.Hints.push_back(h);
        }
    }

    std::erase_if(out.Hints, [&](const HintElement& h) { return !worthSuggesting(pos, h); });
}

HintLists generateHints(const Position& pos, const CardOrder& order, HintMode mode)
{
    HintLists lists;
    generateHints(pos, order, mode, lists);
    return lists;
}

bool thereArePossibleMoves(const Position& pos, DeckRule rule, const HintLists& playHints)
{
    const auto canGo = [&](Card c) { return canCardMoveToAPosition(pos, c); };
    const int w = pos.count(kWaste);
    const int n = pos.count(kStock);

    if (rule == DeckRule::ONE_RULE) {
        if (!playHints.Hints.empty()) return true;
        for (Card c : pos.pile(kWaste)) {
            if (canGo(c)) return true;
        }
        for (Card c : pos.pile(kStock)) {
            if (canGo(c)) return true;
        }
        return false;
    }

    for (const HintElement& h : playHints.Hints) {
        if (isTableau(h.from.pile)) return true;
    }
    if (w > 0 && canGo(pos.top(kWaste))) return true;

    // After the next turn-over the stock deals the waste bottom to top, then
    // the present stock top to bottom; every third card and the last one show.
    const int total = w + n;
    const auto cardOfNextPass = [&](int i) { return i < w ? pos.at(kWaste, i) : pos.at(kStock, n - 1 - (i - w)); };
    for (int i = 2; i < total; i += 3) {
        if (canGo(cardOfNextPass(i))) return true;
    }
    if (total > 0 && canGo(cardOfNextPass(total - 1))) return true;

    // The coming draws of three from the present stock.
    for (int k = 0; 2 + 3 * k < n; ++k) {
        if (canGo(pos.at(kStock, n - 3 - 3 * k))) return true;
    }
    if (n > 0 && canGo(pos.at(kStock, 0))) return true;
    return false;
}

bool isOutOfMoves(const Position& pos, DeckRule rule, const HintLists& playHints)
{
    return !thereArePossibleMoves(pos, rule, playHints) && !isWon(pos);
}

std::optional<HintElement> doubleTapMove(const HintLists& playHints, int cardNumber)
{
    if (playHints.Hints.empty()) return std::nullopt;
    for (const HintElement& h : playHints.AutoCompleteHints) {
        if (h.card == cardNumber) return h;
    }
    return std::nullopt;
}

bool autoCompleteOffered(const Position& pos, const HintLists& playHints)
{
    return !playHints.Hints.empty() && allFaceUp(pos) && pos.empty(kStock) && pos.count(kWaste) <= 1;
}

std::vector<HintElement> playAutoComplete(Position& pos, const CardOrder& order)
{
    std::vector<HintElement> played;
    HintLists lists;
    // A run cannot take more moves than this on any table; the cap only
    // guards against a damaged position cycling.
    constexpr std::size_t kMaxMoves = 4 * CARD_NUMS * kPileCount;
    while (played.size() < kMaxMoves) {
        generateHints(pos, order, HintMode::AutoComplete, lists);
        if (lists.Hints.empty() || lists.AutoCompleteHints.empty()) break;
        const HintElement h = lists.AutoCompleteHints.front();
        moveCards(pos, h.from, h.toPile);
        played.push_back(h);
    }
    return played;
}

}  // namespace rules
