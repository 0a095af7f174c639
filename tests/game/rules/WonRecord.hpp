#pragma once
// A won tournament deal played through the rules as the table plays it (a
// snapshot before every action and one before the submission), from the
// solver's line: the honest record the server's replay must accept.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/rules/GameRecord.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"
#include "game/rules/TournamentDeal.hpp"

namespace golden {

struct WonDeal {
    std::int64_t seed = 0;
    rules::GameRecord record;
    int countedMoves = 0;  // draws and drags (turn-overs count none)
};

// The deal of `seed` won along the solver's line under `rule`, when the solver
// proves it winnable within its budget.
inline std::optional<WonDeal> WinSeed(std::int64_t seed, rules::DeckRule rule = rules::DeckRule::ONE_RULE)
{
    static rules::Solver solver(std::size_t{1} << 18);
    rules::SolverBudget budget;
    budget.maxNodes = 300'000;
    auto order = rules::tournamentDealOrder(seed);
    if (!order) return std::nullopt;
    rules::Position pos = rules::dealPosition(*order);
    const rules::SolveResult solved = solver.solve(pos, rule, budget);
    if (solved.verdict != rules::Verdict::Winnable) return std::nullopt;
    WonDeal won;
    won.seed = seed;
    std::vector<rules::UndoStates> history;
    auto snapshot = [&] {
        history.push_back(rules::snapshotOf(pos));
        rules::updateGameRecord(won.record, history);
    };
    for (const rules::SolverStep& step : solved.line) {
        snapshot();
        if (step.kind == rules::SolverStep::Kind::Stock) {
            const rules::StockTap tap = rules::tapStock(pos, rule);
            if (tap.kind == rules::StockTapKind::Drew) ++won.countedMoves;
        } else {
            if (rules::tryMove(pos, step.card, step.toPile) != rules::MoveRefusal::None) return std::nullopt;
            ++won.countedMoves;
        }
    }
    snapshot();
    if (!rules::isWon(pos)) return std::nullopt;
    return won;
}

// The first seed from `from` on whose deal the solver proves winnable under `rule`.
inline std::optional<WonDeal> WinFirstWinnableSeed(std::int64_t from, rules::DeckRule rule = rules::DeckRule::ONE_RULE,
                                                   int tries = 40)
{
    for (std::int64_t seed = from; seed < from + tries; ++seed)
        if (auto won = WinSeed(seed, rule)) return won;
    return std::nullopt;
}

}  // namespace golden
