#pragma once
// The player's lifetime statistics as the statistics service ("Vozeruzaz-Core")
// keeps them, and the three requests it answers. JSON keys are the field names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"

namespace game::stats {

struct BestTime {
    std::int64_t time = 0;  // seconds
    std::string date;
};
BOOST_DESCRIBE_STRUCT(BestTime, (), (time, date))

struct Core {
    int played = 0;
    int won = 0;
    float winRatio = 0;  // won / played as a fraction
    std::optional<BestTime> bestTime;
    std::int64_t averagetime = 0;  // seconds
    float averageMoves = 0;
    int currentStreak = 0;
    int bestStreak = 0;
    std::vector<BestTime> bestTimes;
    std::string serverDate;
    std::string displayName;
};
BOOST_DESCRIBE_STRUCT(Core, (),
                      (played, won, winRatio, bestTime, averagetime, averageMoves, currentStreak, bestStreak,
                       bestTimes, serverDate, displayName))

struct CoreGetPayload : Ostrel::BasePayload {
    std::string requestType = "get";
};
BOOST_DESCRIBE_STRUCT(CoreGetPayload, (Ostrel::BasePayload), (requestType))

struct CoreSubmitPayload : Ostrel::BasePayload {
    std::string requestType = "submit";
    bool gameWon = false;
    int moves = 0;
    int gameTime = 0;  // seconds
    // The same for every send of one game (the deal's id), so a resend after a
    // lost reply counts once; servers without it ignore the field.
    std::optional<std::string> requestId;
};
BOOST_DESCRIBE_STRUCT(CoreSubmitPayload, (Ostrel::BasePayload), (requestType, gameWon, moves, gameTime, requestId))

struct CoreSetNamePayload : Ostrel::BasePayload {
    std::string requestType = "setDisplayName";
    std::string name;
};
BOOST_DESCRIBE_STRUCT(CoreSetNamePayload, (Ostrel::BasePayload), (requestType, name))

// Reads a reply of "get" or "submit". A reply that is empty, null, not a JSON
// object or holds a field of the wrong type is refused with a message, so a
// damaged answer never passes for a player with no games.
struct CoreParse {
    std::optional<Core> core;
    std::string error;
};
CoreParse ParseCore(std::string_view reply);

}  // namespace game::stats
