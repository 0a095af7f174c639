/*
 * Turns positions into snapshots and back, works out from the card counts of neighbouring
 * snapshots which move was made, and plays such moves again under the rules. During a deal the
 * history grows by one snapshot at a time and the record gains one entry with it, empty or not, so
 * both can be cut back together. A replay goes the other way: it rebuilds the initial position,
 * then checks each entry against the position reached so far before changing it. The functions
 * keep no state of their own, and expected failures come back as error results.
 */
#include "game/rules/GameRecord.hpp"

#include <algorithm>
#include <string>

#include "game/rules/Rules.hpp"

namespace rules {

// IsDraggable is worked out from the whole position, not from the card alone. positionOf never
// reads it back, so a stored value has no effect on the rebuilt position.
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
    // Empty piles get a record too, because a pile is known only by its place in the list and
    // positionOf insists on 13 entries.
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
            // The check must come before withFace, which masks its arguments to their bit widths:
            // card number 64 would silently become card 0. A status such as 2 would likewise pass
            // for face down.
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

// Only counts are compared. If a draw of three takes the stock from 24 cards to 21 and the waste
// from 0 to 3, the source is pile 12 at index 21, the target pile 11 at index 0, and the card is
// the old stock's element 21.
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
    // An action that only turns a card face up changes no count and ends here.
    if (source < 0 || target < 0) return std::nullopt;
    GameRecordMove m;
    m.sourceDeck = source;
    m.targetDeck = target;
    m.sourceDeckIndex = static_cast<int>(newer.DecksRecord[static_cast<std::size_t>(source)].CardsRecord.size());
    m.targetDeckIndex = static_cast<int>(older.DecksRecord[static_cast<std::size_t>(target)].CardsRecord.size());
    // The index is in range because the source's new count is smaller than its old one.
    m.card = older.DecksRecord[static_cast<std::size_t>(source)].CardsRecord[static_cast<std::size_t>(m.sourceDeckIndex)];
    return m;
}

bool sameMove(const GameRecordMove& a, const GameRecordMove& b)
{
    // Rank, IsDraggable and the two drawing-order fields are left out, so records that differ only
    // in view data still match, which operator== would not allow.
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
        // Only the initial state is replaced; entries already in moves stay.
        record.initialState = history.front();
        return;
    }
    record.moves.push_back(deriveMove(history[n - 2], history[n - 1]).value_or(GameRecordMove{}));
}

GameRecord recordOf(const std::vector<UndoStates>& history)
{
    GameRecord record;
    if (history.empty()) return record;
    record.initialState = history.front();
    record.moves.reserve(history.size() - 1);
    for (std::size_t i = 1; i < history.size(); ++i)
        record.moves.push_back(deriveMove(history[i - 1], history[i]).value_or(GameRecordMove{}));
    return record;
}

void removeLastMove(GameRecord& record)
{
    // With only the initial state recorded there is no move to drop, and pop_back on an empty
    // vector is undefined.
    if (!record.moves.empty()) record.moves.pop_back();
}

bool isEmptyMove(const GameRecordMove& move) { return move == GameRecordMove{}; }

Result<MoveResult> applyRecordedMove(Position& pos, const GameRecordMove& m, bool allowDrawOne, bool allowDrawThree)
{
    // This has to come first: an all-zero entry would otherwise read as a move from pile 0 to pile
    // 0.
    if (isEmptyMove(m)) return MoveResult{};
    if (!isValidPile(m.sourceDeck) || !isValidPile(m.targetDeck)) return fail("pile out of range");
    const int sourceCount = pos.count(m.sourceDeck);
    if (m.sourceDeckIndex < 0 || m.sourceDeckIndex >= sourceCount) {
        return fail("no card at index " + std::to_string(m.sourceDeckIndex) + " of pile " +
                    std::to_string(m.sourceDeck));
    }
    // deriveMove stores the target's old count, so any other value means the replay has drifted
    // from the recorded deal.
    if (m.targetDeckIndex != pos.count(m.targetDeck)) return fail("target index does not match the target pile");
    const Card c = pos.at(m.sourceDeck, m.sourceDeckIndex);
    if (c.CardNumber() != m.card.CardNumber) {
        return fail("card " + std::to_string(m.card.CardNumber) + " is not where the record says");
    }

    MoveResult done;
    if (m.sourceDeck == kStock && m.targetDeck == kWaste) {
        const int drawn = sourceCount - m.sourceDeckIndex;
        const bool asOne = allowDrawOne && drawn == 1;
        // A short stock gives up all it has: with 2 cards left, a draw of three must take exactly
        // 2, so the source index is 0.
        const bool asThree = allowDrawThree && drawn == std::min(3, sourceCount);
        if (!asOne && !asThree) return fail("a draw of " + std::to_string(drawn) + " cards");
        done.moved = drawToWaste(pos, drawn);
    } else if (m.sourceDeck == kWaste && m.targetDeck == kStock) {
        // Index 0 means that every waste card left, since the index is the waste's count after the
        // move.
        if (m.sourceDeckIndex != 0 || !pos.empty(kStock)) {
            return fail("the waste is turned over only whole and onto an empty stock");
        }
        done.moved = turnWasteOver(pos);
    } else {
        const CardPlace place{m.sourceDeck, m.sourceDeckIndex};
        if (!isFoundation(m.targetDeck) && !isTableau(m.targetDeck)) {
            return fail("cards go only to a foundation or a tableau pile");
        }
        if (!canMoveCards(pos, place, m.targetDeck)) {
            return fail("the rules refuse card " + std::to_string(m.card.CardNumber) + " onto pile " +
                        std::to_string(m.targetDeck));
        }
        done = moveCards(pos, place, m.targetDeck);
    }
    return done;
}

Result<ReplayOutcome> replayGameRecord(const GameRecord& record, bool allowDrawOne, bool allowDrawThree)
{
    auto start = positionOf(record.initialState);
    if (!start) return fail("initial state: " + start.error());
    // The replay works on its own copy of the position, and a failing entry discards that copy, so
    // the caller gets an error and no half-played result.
    ReplayOutcome out{*start, 0, 0, false};
    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        if (isEmptyMove(record.moves[i])) continue;
        const auto applied = applyRecordedMove(out.position, record.moves[i], allowDrawOne, allowDrawThree);
        // The number in the message is the entry's index in the record, with empty entries
        // counted, unlike movesApplied.
        if (!applied) return fail("move " + std::to_string(i) + ": " + applied.error());
        if (record.moves[i].sourceDeck == kWaste && record.moves[i].targetDeck == kStock) ++out.turnOvers;
        ++out.movesApplied;
    }
    out.won = isWon(out.position);
    return out;
}

}  // namespace rules
