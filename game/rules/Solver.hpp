// A Klondike solver over the rules model: for a position and a draw rule it
// answers winnable (with a line of driver-style steps that replays to a win),
// unwinnable (the whole reachable game was searched), or unknown (the node or
// time budget ran out). Also the helpers built on it: a generator of deals
// proven winnable and a hint that gives the first step of a winning line.
//
// Search: depth-first over positions, with safe moves to the foundations
// played at once, stock/waste treated as a cycle of reachable cards (a stock
// move is "tap k times, then play the waste top"), move ordering, moves that
// only prepare another one required to be followed by it, a dead-end test
// (some card can never reach its foundation), and a bounded transposition
// table keyed on a canonical form of the position (tableau and foundation
// piles taken in any order). Winning lines are rare and lie far apart, so the
// search starts again from the top in another move order after budgets that
// double each time; the table keeps every position whose search completed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/rules/Deal.hpp"
#include "game/rules/Position.hpp"
#include "game/rules/Result.hpp"

namespace rules {

// One step of a line, as the automation driver's commands take them:
// {"do":"move","card":N,"to":P} or {"do":"stock"}.
struct SolverStep {
    enum class Kind : std::uint8_t { Move, Stock };
    Kind kind = Kind::Stock;
    int card = 0;    // Move: the card to drag (with the cards on it)
    int toPile = 0;  // Move: the destination pile
    static SolverStep stock() { return {}; }
    static SolverStep move(int card, int toPile) { return {Kind::Move, card, toPile}; }
    bool operator==(const SolverStep&) const = default;
};

enum class Verdict { Winnable, Unwinnable, Unknown };
const char* verdictName(Verdict verdict);  // "winnable", "unwinnable", "unknown"

// A monotonic time source supplied by the caller; the library reads no clock
// of its own.
using ElapsedClock = std::function<std::chrono::nanoseconds()>;

struct SolverBudget {
    std::uint64_t maxNodes = 5'000'000;     // positions expanded; 0 = no limit
    std::chrono::nanoseconds maxTime{0};    // 0 = no limit; needs `clock`
    ElapsedClock clock;
};

struct SolveResult {
    Verdict verdict = Verdict::Unknown;
    std::vector<SolverStep> line;  // Winnable: replays from the position to a win
    std::uint64_t nodes = 0;
    std::chrono::nanoseconds elapsed{0};  // measured with the budget's clock, if any
    // Set when the search found a line that the rules then refused to play
    // to a win (a solver fault); the verdict is then Unknown, never Winnable.
    std::string fault;
};

// The search's pruning, on by default. Switching a part off never changes a
// verdict, only the time to reach it (tests compare both ways).
struct SolverPruning {
    bool safeFoundationMoves = true;  // play cards nothing can still need at once
    bool relevance = true;            // a stock card put out is built on next, a split run's pile used next, ...
    bool deadEnds = true;             // drop positions where some card can never reach its foundation
    bool returnsBuiltOn = true;       // a card taken back from a foundation is built on next
    bool restarts = true;             // start again now and then in another move order, keeping what is proven
};

class Solver {
public:
    // 8 MB of keys: a larger table misses the cache more often than it saves
    // a repeated search within a one-second budget.
    static constexpr std::size_t kDefaultTableEntries = std::size_t{1} << 20;

    // `tableEntries` caps the transposition table (rounded up to a power of
    // two); it is allocated once and reused by every solve.
    explicit Solver(std::size_t tableEntries = kDefaultTableEntries, SolverPruning pruning = {});
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    SolveResult solve(const Position& pos, DeckRule rule, const SolverBudget& budget);

    // Bytes held by the transposition table (the solver's main memory).
    std::size_t tableBytes() const;

private:
    struct Impl;
    Impl* impl_;
};

// Plays a line through the rules from `pos`; errors name the first step that
// the rules refuse.
Result<Position> replayLine(Position pos, DeckRule rule, std::span<const SolverStep> line);

struct WinnableDeal {
    DealOrder order{};
    int attempts = 0;      // deals generated, including this one
    SolveResult solution;  // its winning line from the dealt position
};

// New random deals (GenerateRandomCardNums) until one is proven winnable
// within `perDeal`; an error after `maxAttempts` deals without one.
Result<WinnableDeal> generateWinnableDeal(RandomSource& random, DeckRule rule, Solver& solver,
                                          const SolverBudget& perDeal, int maxAttempts);

// The first step of a winning line from the position, when the solver finds
// one within the budget.
std::optional<SolverStep> solverHint(Solver& solver, const Position& pos, DeckRule rule, const SolverBudget& budget);

}  // namespace rules
