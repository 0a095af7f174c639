#pragma once
// The saved game as JSON records: the snapshot records of the rules model
// described for the JSON layer, and `UndoData`, the stored text under
// "LastGameKey". Declaration order is the key order of the stored text.
//
// Encoding and decoding live here too, with the checks that decide whether a
// stored text is a usable game: it must parse, have the right shape, and
// every snapshot must hold exactly 52 cards over 13 piles.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "game/rules/GameRecord.hpp"
#include "game/rules/json/RulesJson.hpp"

namespace game {

struct UndoData {
    bool IsCountable = false;
    int AvailableUndoCounts = 0;
    int Score = 0;
    int Steps = 0;
    int Time = 0;
    std::vector<rules::UndoStates> States;
    std::vector<int> CardsNums;
};
BOOST_DESCRIBE_STRUCT(UndoData, (), (IsCountable, AvailableUndoCounts, Score, Steps, Time, States, CardsNums))

// Appends the stored text of `data` to `out` in one pass.
void EncodeUndoData(const UndoData& data, std::string& out);
std::string EncodeUndoData(const UndoData& data);

// Why a snapshot cannot stand for the table (empty when it can): it needs
// 13 pile records holding 52 card records with values in range.
std::string CheckSnapshotShape(const rules::UndoStates& snapshot);
// Why a well-shaped snapshot does not hold the 52 cards (empty when it does):
// every card number must occur once.
std::string CheckSnapshotCards(const rules::UndoStates& snapshot);

enum class SaveDamage {
    None,
    Unreadable,  // not JSON, or not the record's shape
    NoPosition,  // no snapshot, or the last one is not 13 piles of 52 cards
    History,     // an earlier snapshot or the deal order is unusable
    CardSet,     // a snapshot does not hold 52 distinct cards
};

struct DecodedGame {
    UndoData data;
    SaveDamage damage = SaveDamage::None;
    std::string reason;  // what was wrong, for the log
    bool usable() const { return damage == SaveDamage::None; }
    // A game worth offering: the current position can be put on the table.
    bool offerable() const { return damage == SaveDamage::None || damage == SaveDamage::History ||
                                    damage == SaveDamage::CardSet; }
};

// Parses a stored text and checks every part a restore and a later undo rely
// on: the snapshots (undo may return to any of them), the deal order (a replay
// deals it) and the counters.
DecodedGame DecodeUndoData(std::string_view text);

// A damaged game whose current position is still sound (52 distinct cards
// over 13 piles): that position alone, with no history, the counters raised
// to 0 where they went negative and, when the deal order is unusable, the
// position's own cards in pile order as the order a replay deals. None when
// the position itself is damaged.
std::optional<UndoData> LastPositionOnly(const DecodedGame& damaged);

}  // namespace game
