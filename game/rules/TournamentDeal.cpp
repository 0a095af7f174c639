/*
 * Derives the deal that belongs to a seed and checks a claimed win against it. The verifier runs
 * its cheap checks first (seed range, record size), then compares the starting position, replays
 * the moves and finally holds the claimed move count and time against the replay. The first check
 * that fails returns its reason.
 */
#include "game/rules/TournamentDeal.hpp"

#include <string>

#include "game/rules/Rules.hpp"

namespace rules {

Result<DealOrder> tournamentDealOrder(std::int64_t seed)
{
    SineSeedRandom random(seed);
    return GenerateRandomCardNums(random);
}

Result<VerifiedWin> verifyTournamentWin(const TournamentClaim& claim, const GameRecord& record, std::size_t maxEntries)
{
    if (claim.seed < kTournamentSeedMin || claim.seed > kTournamentSeedMax) return fail("no issued seed");
    // Checked before the replay, so an oversized record costs no replay work.
    if (record.moves.size() > maxEntries) {
        return fail("the record holds " + std::to_string(record.moves.size()) + " entries, more than " +
                    std::to_string(maxEntries));
    }
    auto order = tournamentDealOrder(claim.seed);
    if (!order) return fail("the seed gives no deal: " + order.error());
    auto initial = positionOf(record.initialState);
    if (!initial) return fail("initial state: " + initial.error());
    // Card values and face-up flags must be the deal's; drawing-order data is the view's own.
    if (!(*initial == dealPosition(*order))) return fail("the initial state is not the deal of the seed");

    auto replay = replayGameRecord(record, true, true);
    if (!replay) return fail(replay.error());
    if (!replay->won) return fail("the record does not end with four full foundations");
    const int counted = replay->movesApplied - replay->turnOvers;
    if (claim.moves < counted) {
        return fail("moves " + std::to_string(claim.moves) + " is fewer than the " + std::to_string(counted) +
                    " moves replayed");
    }
    // With 130 moves applied, 20 of them turn-overs, 110 count and need 110 × 200 ms = 22 s; a
    // claim of 22 s passes, 21 s fails.
    const auto needed = kMinTimePerMove * counted;
    if (std::chrono::seconds(claim.seconds) < needed) {
        return fail("time " + std::to_string(claim.seconds) + " s is too short for " + std::to_string(counted) +
                    " moves");
    }
    return VerifiedWin{counted};
}

}  // namespace rules
