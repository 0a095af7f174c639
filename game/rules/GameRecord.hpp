// Snapshots of the 13 piles and the move record of a deal (the structures of
// the saved game and of a tournament submission), the conversion between a
// snapshot and a Position, the derivation of a recorded move from two
// consecutive snapshots, and the replay of a move record.
//
// Field names and declaration order are those of the stored JSON records; the
// JSON text itself is written elsewhere.
#pragma once

#include <optional>
#include <vector>

#include "game/rules/Position.hpp"
#include "game/rules/Result.hpp"
#include "game/rules/Rules.hpp"

namespace rules {

struct CardRecord {
    int CardType = 0;
    int CardNumber = 0;
    int Number = 0;
    int CardStatus = 0;
    int CardColor = 0;
    bool IsDraggable = false;
    int IndexZ = 0;
    int SiblingIndex = 0;
    bool operator==(const CardRecord&) const = default;
};

struct DeckRecord {
    std::vector<CardRecord> CardsRecord;  // bottom first
    bool operator==(const DeckRecord&) const = default;
};

// One snapshot: one DeckRecord per pile, in pile order (normally 13).
struct UndoStates {
    std::vector<DeckRecord> DecksRecord;
    bool operator==(const UndoStates&) const = default;
};

struct GameRecordMove {
    CardRecord card;          // first card that left the source, as it was before the move
    int sourceDeck = 0;       // pile index 0..12
    int sourceDeckIndex = 0;  // where the cards left = the source's new count
    int targetDeck = 0;       // pile index 0..12
    int targetDeckIndex = 0;  // where they arrived = the target's old count
    bool operator==(const GameRecordMove&) const = default;
};

struct GameRecord {
    std::vector<GameRecordMove> moves;
    UndoStates initialState;
    bool operator==(const GameRecord&) const = default;
};

// --- snapshots and positions ------------------------------------------------

CardRecord toCardRecord(const Position& pos, CardPlace place);

// A snapshot of the position. IsDraggable follows the table's rule (see
// isDraggable); IndexZ and SiblingIndex are drawing-order data of the table
// view and are left 0 here, for the view to fill in.
UndoStates snapshotOf(const Position& pos);

// The position a snapshot holds. Refuses a snapshot without 13 pile records,
// with values out of range or with more than 52 cards. It does not require
// all 52 cards; allCardsAreThere() tells whether the table is complete.
Result<Position> positionOf(const UndoStates& snapshot);

// --- the move record --------------------------------------------------------

// The move between two consecutive snapshots: the last pile (in index order)
// whose count fell is the source, the last whose count rose the target. None
// when either is missing.
std::optional<GameRecordMove> deriveMove(const UndoStates& older, const UndoStates& newer);

// Same four indices and a card with equal number, colour, status and suit.
bool sameMove(const GameRecordMove& a, const GameRecordMove& b);

// The record update after a snapshot was appended to `history` (which holds
// every snapshot of the deal, oldest first): the first becomes the initial
// state; each later one appends the move derived from it and the one before,
// or an empty entry (all fields zero) when none can be derived, so that entry
// i is always the action between snapshots i and i + 1 (undo drops both).
void updateGameRecord(GameRecord& record, const std::vector<UndoStates>& history);

// The record of a whole history, as updateGameRecord builds it one snapshot at
// a time (for a history restored from a saved game).
GameRecord recordOf(const std::vector<UndoStates>& history);

// For undo and resume, which drop the last snapshot: drops the last move.
void removeLastMove(GameRecord& record);

// An empty entry, as appended for an action that moved nothing.
bool isEmptyMove(const GameRecordMove& move);

// Applies one record entry to `pos` through the rules: a drag, a draw of one
// (`allowDrawOne`) or up to three cards (`allowDrawThree`), or a turn-over. An
// empty entry changes nothing. Leaves `pos` unchanged when the entry is no
// legal move of the card it names.
Result<MoveResult> applyRecordedMove(Position& pos, const GameRecordMove& move, bool allowDrawOne, bool allowDrawThree);

struct ReplayOutcome {
    Position position;   // after the last move
    int movesApplied = 0;  // entries replayed, empty ones not counted
    int turnOvers = 0;     // of them, waste turned over (the session counts no move for these)
    bool won = false;
};

// Replays a record from its initial state through the rules: every entry must
// be a legal move of the card it names (a drag, a draw of one or three from
// the stock, or a turn-over). A draw must take one card (`allowDrawOne`) or
// up to three (`allowDrawThree`); both may be allowed, since a player may
// switch the rule in the middle of a deal.
Result<ReplayOutcome> replayGameRecord(const GameRecord& record, bool allowDrawOne, bool allowDrawThree);

}  // namespace rules
