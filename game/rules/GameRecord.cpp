#include "game/rules/GameRecord.hpp"

#include <string>

#include "game/rules/Rules.hpp"

namespace rules {

CardRecord toCardRecord(const Position& pos, CardPlace place)
{
    const Card c = pos.at(place.pile, place.index);
    CardRecord r;
    r.CardType = c.CardType();
    r.CardNumber = c.CardNumber();
    r.Number = c.Number();
    r.CardStatus = c.CardStatus();
    r.CardColor = c.CardColor();
    r.IsDraggable = isDraggable(pos, place);
    return r;
}

UndoStates snapshotOf(const Position& pos)
{
    UndoStates s;
    s.DecksRecord.resize(kPileCount);
    for (int p = 0; p < kPileCount; ++p) {
        auto& cards = s.DecksRecord[static_cast<std::size_t>(p)].CardsRecord;
        cards.reserve(static_cast<std::size_t>(pos.count(p)));
        for (int i = 0; i < pos.count(p); ++i) cards.push_back(toCardRecord(pos, {p, i}));
    }
    return s;
}

Result<Position> positionOf(const UndoStates& snapshot)
{
    if (snapshot.DecksRecord.size() != kPileCount) {
        return fail("a snapshot needs 13 piles, got " + std::to_string(snapshot.DecksRecord.size()));
    }
    Position pos;
    for (int p = 0; p < kPileCount; ++p) {
        for (const CardRecord& r : snapshot.DecksRecord[static_cast<std::size_t>(p)].CardsRecord) {
            if (!Card::isValidFace(r.CardNumber, r.CardType, r.Number, r.CardColor) ||
                (r.CardStatus != 0 && r.CardStatus != 1)) {
                return fail("pile " + std::to_string(p) + " holds a card with values out of range (number " +
                            std::to_string(r.CardNumber) + ")");
            }
            if (!pos.push(p, Card::withFace(r.CardNumber, r.CardType, r.Number, r.CardColor, r.CardStatus == 1))) {
                return fail("a snapshot holds more than 52 cards");
            }
        }
    }
    return pos;
}

std::optional<GameRecordMove> deriveMove(const UndoStates& older, const UndoStates& newer)
{
    const std::size_t piles = std::min(older.DecksRecord.size(), newer.DecksRecord.size());
    int source = -1;
    int target = -1;
    for (std::size_t p = 0; p < piles; ++p) {
        const auto before = older.DecksRecord[p].CardsRecord.size();
        const auto after = newer.DecksRecord[p].CardsRecord.size();
        if (after < before) source = static_cast<int>(p);
        if (after > before) target = static_cast<int>(p);
    }
    if (source < 0 || target < 0) return std::nullopt;
    GameRecordMove m;
    m.sourceDeck = source;
    m.targetDeck = target;
    m.sourceDeckIndex = static_cast<int>(newer.DecksRecord[static_cast<std::size_t>(source)].CardsRecord.size());
    m.targetDeckIndex = static_cast<int>(older.DecksRecord[static_cast<std::size_t>(target)].CardsRecord.size());
    m.card = older.DecksRecord[static_cast<std::size_t>(source)].CardsRecord[static_cast<std::size_t>(m.sourceDeckIndex)];
    return m;
}

bool sameMove(const GameRecordMove& a, const GameRecordMove& b)
{
    return a.sourceDeck == b.sourceDeck && a.sourceDeckIndex == b.sourceDeckIndex && a.targetDeck == b.targetDeck &&
           a.targetDeckIndex == b.targetDeckIndex && a.card.CardNumber == b.card.CardNumber &&
           a.card.CardColor == b.card.CardColor && a.card.CardStatus == b.card.CardStatus &&
           a.card.CardType == b.card.CardType;
}

void updateGameRecord(GameRecord& record, const std::vector<UndoStates>& history)
{
    const std::size_t n = history.size();
    if (n == 0) return;
    if (n == 1) {
        record.initialState = history.front();
        return;
    }
    const GameRecordMove move = deriveMove(history[n - 2], history[n - 1]).value_or(GameRecordMove{});
    if (!record.moves.empty() && sameMove(record.moves.back(), move)) return;
    record.moves.push_back(move);
}

void removeLastMove(GameRecord& record)
{
    if (!record.moves.empty()) record.moves.pop_back();
}

bool isEmptyMove(const GameRecordMove& move) { return move == GameRecordMove{}; }

namespace {

std::string describe(std::size_t index, const std::string& what)
{
    return "move " + std::to_string(index) + ": " + what;
}

}  // namespace

Result<ReplayOutcome> replayGameRecord(const GameRecord& record, bool allowDrawOne, bool allowDrawThree)
{
    auto start = positionOf(record.initialState);
    if (!start) return fail("initial state: " + start.error());
    ReplayOutcome out{*start, 0, false};
    Position& pos = out.position;

    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        const GameRecordMove& m = record.moves[i];
        if (isEmptyMove(m)) continue;
        if (!isValidPile(m.sourceDeck) || !isValidPile(m.targetDeck)) return fail(describe(i, "pile out of range"));
        const int sourceCount = pos.count(m.sourceDeck);
        if (m.sourceDeckIndex < 0 || m.sourceDeckIndex >= sourceCount) {
            return fail(describe(i, "no card at index " + std::to_string(m.sourceDeckIndex) + " of pile " +
                                        std::to_string(m.sourceDeck)));
        }
        if (m.targetDeckIndex != pos.count(m.targetDeck)) {
            return fail(describe(i, "target index does not match the target pile"));
        }
        const Card c = pos.at(m.sourceDeck, m.sourceDeckIndex);
        if (c.CardNumber() != m.card.CardNumber) {
            return fail(describe(i, "card " + std::to_string(m.card.CardNumber) + " is not where the record says"));
        }

        if (m.sourceDeck == kStock && m.targetDeck == kWaste) {
            const int drawn = sourceCount - m.sourceDeckIndex;
            const bool asOne = allowDrawOne && drawn == 1;
            const bool asThree = allowDrawThree && drawn == std::min(3, sourceCount);
            if (!asOne && !asThree) return fail(describe(i, "a draw of " + std::to_string(drawn) + " cards"));
            drawToWaste(pos, drawn);
        } else if (m.sourceDeck == kWaste && m.targetDeck == kStock) {
            if (m.sourceDeckIndex != 0 || !pos.empty(kStock)) {
                return fail(describe(i, "the waste is turned over only whole and onto an empty stock"));
            }
            turnWasteOver(pos);
        } else {
            const CardPlace place{m.sourceDeck, m.sourceDeckIndex};
            if (!isFoundation(m.targetDeck) && !isTableau(m.targetDeck)) {
                return fail(describe(i, "cards go only to a foundation or a tableau pile"));
            }
            if (!canPickUp(pos, place) || m.sourceDeck == m.targetDeck || !acceptCard(pos, m.targetDeck, place, false)) {
                return fail(describe(i, "the rules refuse card " + std::to_string(m.card.CardNumber) + " onto pile " +
                                            std::to_string(m.targetDeck)));
            }
            moveCards(pos, place, m.targetDeck);
        }
        ++out.movesApplied;
    }
    out.won = isWon(pos);
    return out;
}

}  // namespace rules
