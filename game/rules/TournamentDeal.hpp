// What a tournament deal is and what makes a submitted win believable,
// shared by the client (which deals from the seed) and the server (which
// replays the record): the range of issued seeds, the deal of a seed, the
// end-of-tournament grace and the checks on a submitted record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "game/rules/Deal.hpp"
#include "game/rules/GameRecord.hpp"
#include "game/rules/Result.hpp"

namespace rules {

// Issued seeds lie in [kTournamentSeedMin, kTournamentSeedMax]: never 0 (which
// means "no seed") and far enough below 2^31 that a deal's draws stay positive.
inline constexpr std::int32_t kTournamentSeedMin = 1;
inline constexpr std::int32_t kTournamentSeedMax = 2147483647 - 100000;

// A win finished this long after the end instant still counts: the client
// submits it, the server accepts it.
inline constexpr std::chrono::seconds kTournamentEndGrace{30};

// No player makes more than five counted moves a second.
inline constexpr std::chrono::milliseconds kMinTimePerMove{200};

// The deal order and the dealt position of a seed, drawn as the table draws
// them (RandomIntegerBetween(0, 52) from the seeded sine generator).
Result<DealOrder> tournamentDealOrder(std::int64_t seed);

struct TournamentClaim {
    std::int64_t seed = 0;
    int moves = 0;    // the session's move count (undos count too)
    int seconds = 0;  // the session's time
};

struct VerifiedWin {
    int countedMoves = 0;  // draws and card moves replayed (turn-overs count none)
};

// Replays a submitted win: the record's initial state must be the seed's deal,
// every entry a legal move (empty entries skipped, draws of one to three,
// turn-overs), the end four full foundations, `moves` at least the counted
// moves, and `seconds` at least kMinTimePerMove per counted move. At most
// `maxEntries` entries are looked at.
Result<VerifiedWin> verifyTournamentWin(const TournamentClaim& claim, const GameRecord& record, std::size_t maxEntries);

}  // namespace rules
