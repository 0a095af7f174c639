#pragma once
// The rules' snapshot and move records described for the JSON layer, once
// for every reader: the table's saved game, the tournament submission and
// the server's replay of it. Declaration order is the key order of the texts.

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>

#include "game/rules/GameRecord.hpp"

namespace rules {
BOOST_DESCRIBE_STRUCT(CardRecord, (),
                      (CardType, CardNumber, Number, CardStatus, CardColor, IsDraggable, IndexZ, SiblingIndex))
BOOST_DESCRIBE_STRUCT(DeckRecord, (), (CardsRecord))
BOOST_DESCRIBE_STRUCT(UndoStates, (), (DecksRecord))
BOOST_DESCRIBE_STRUCT(GameRecordMove, (), (card, sourceDeck, sourceDeckIndex, targetDeck, targetDeckIndex))
BOOST_DESCRIBE_STRUCT(GameRecord, (), (moves, initialState))

// The record as JSON text (the `gameData` of a submission).
std::string GameRecordJson(const GameRecord& record);
// Reads a record; the reason when the value is not one.
std::optional<std::string> ReadGameRecord(const boost::json::value& value, GameRecord& out);
}  // namespace rules
