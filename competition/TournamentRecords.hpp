/*
 * Plain records with default values, each followed by a Boost.Describe line that names its
 * members, so generic code can walk them by name at compile time. They nest: a response holds a
 * list of tournaments, and a tournament holds its prize and perhaps the player's figures. A member
 * added to a struct but left out of its describe line stays invisible to that walk.
 */
#pragma once
// The records of "Vozeruzaz-Tournaments" as they travel (field names are the
// JSON keys), and the configuration switch the controller reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"
#include "game/rules/json/RulesJson.hpp"

namespace competition {

struct TournamentStats {
    std::int32_t bestTime = 0;  // seconds
    std::int32_t leastMoves = 0;
    std::int32_t wins = 0;
    std::int32_t gamesPlayed = 0;
};
BOOST_DESCRIBE_STRUCT(TournamentStats, (), (bestTime, leastMoves, wins, gamesPlayed))

struct TournamentPrize {
    std::string image;
    std::string name;
    std::string buttonText;
    std::string buttonImage;
    std::string rulesPrize;
};
BOOST_DESCRIBE_STRUCT(TournamentPrize, (), (image, name, buttonText, buttonImage, rulesPrize))

struct TournamentInfo {
    std::string type;
    std::int64_t startDate = 0;  // Unix milliseconds, UTC
    // Same unit as startDate: EndsText divides it by 1000 before turning it into a calendar time.
    std::int64_t endDate = 0;
    TournamentPrize prize;
    std::string rules;
    std::string cardBack;
    // Empty means that no figures came along, which differs from a record whose figures are all
    // zero.
    std::optional<TournamentStats> userStats;
};
BOOST_DESCRIBE_STRUCT(TournamentInfo, (), (type, startDate, endDate, prize, rules, cardBack, userStats))

struct TournamentsResponse {
    std::vector<TournamentInfo> tournaments;
    bool userInfoCollected = false;
    std::int32_t seed = 0;
};
BOOST_DESCRIBE_STRUCT(TournamentsResponse, (), (tournaments, userInfoCollected, seed))

struct TournamentsRequest : Ostrel::BasePayload {
    std::string action;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> type;
    std::int64_t startDate = 0;
    std::int32_t moves = 0;
    std::int32_t time = 0;
    bool won = false;
    std::optional<rules::GameRecord> gameData;
    std::int32_t seed = 0;
};
// The base goes in the second argument, so a walk that includes bases can reach its described
// members too.
BOOST_DESCRIBE_STRUCT(TournamentsRequest, (Ostrel::BasePayload),
                      (action, name, email, type, startDate, moves, time, won, gameData, seed))

struct ConfigTournaments {
    bool showTournaments = true;
};
BOOST_DESCRIBE_STRUCT(ConfigTournaments, (), (showTournaments))

}  // namespace competition
