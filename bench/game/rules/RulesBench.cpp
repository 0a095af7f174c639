// Costs of the rules model on the paths the table runs after every action:
// hint rebuild, out-of-moves check, snapshot and move record, deal generation.
#include <benchmark/benchmark.h>

#include "game/rules/Deal.hpp"
#include "game/rules/GameRecord.hpp"
#include "game/rules/Hints.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"

namespace {

using namespace rules;

struct MidGame {
    Position pos;
    CardOrder order;
};

// A deal played about halfway along a winning line: some cards up, some
// still face down, the stock partly drawn; a typical position mid-game.
MidGame midGame(std::uint64_t seed)
{
    SeededRandom random(seed);
    const DealOrder deal = *GenerateRandomCardNums(random);
    MidGame g{dealPosition(deal), CardOrder::fromDealOrder(deal)};
    Solver solver(std::size_t{1} << 18);
    SolverBudget budget;
    budget.maxNodes = 200'000;
    const SolveResult solved = solver.solve(g.pos, DeckRule::ONE_RULE, budget);
    // The first position past half way that offers a choice of hints.
    const std::span<const SolverStep> line(solved.line);
    const Position dealt = g.pos;
    for (std::size_t k = line.size() / 2; k < line.size(); ++k) {
        g.pos = *replayLine(dealt, DeckRule::ONE_RULE, line.first(k));
        if (generateHints(g.pos, g.order, HintMode::Play).Hints.size() >= 2) break;
    }
    return g;
}

const MidGame& position()
{
    static const MidGame g = midGame(6);
    return g;
}

void BM_HintRebuild(benchmark::State& state)
{
    const MidGame& g = position();
    HintLists lists;
    for (auto _ : state) {
        generateHints(g.pos, g.order, HintMode::Play, lists);
        benchmark::DoNotOptimize(lists.Hints.data());
    }
    state.counters["hints"] = static_cast<double>(lists.Hints.size());
    state.counters["automatic"] = static_cast<double>(lists.AutoCompleteHints.size());
}
BENCHMARK(BM_HintRebuild);

// A position with no useful move, where the check has to look at every card:
// every ace under a nine or a five, nothing in the stock fits anywhere.
Position stuckPosition()
{
    Position pos;
    const int piles[7][6] = {{0, 3, 7, 13, 16, 8},     {18, 19, 20, 22, 23, 34}, {24, 25, 26, 27, 28, 21},
                             {29, 31, 32, 33, 35, 47}, {36, 37, 38, 39, 40, 4},  {41, 42, 43, 44, 45, 30},
                             {46, 48, 49, 50, 51, 17}};
    for (int t = 0; t < 7; ++t) {
        for (int i = 0; i < 6; ++i) pos.push(kFirstTableau + t, Card::fromNumber(piles[t][i], i == 5));
    }
    for (int c : {1, 2, 5, 6, 9, 10, 11, 12, 14, 15}) pos.push(kStock, Card::fromNumber(c));
    return pos;
}

// The out-of-moves check as the table runs it after an action: hint lists
// rebuilt, then the verdict.
void BM_OutOfMovesCheck(benchmark::State& state)
{
    const auto rule = static_cast<DeckRule>(state.range(0));
    const Position pos = stuckPosition();
    const CardOrder order = CardOrder::pileOrderOf(pos);
    HintLists lists;
    bool out = false;
    for (auto _ : state) {
        generateHints(pos, order, HintMode::Play, lists);
        out = isOutOfMoves(pos, rule, lists);
        benchmark::DoNotOptimize(out);
    }
    state.counters["outOfMoves"] = out ? 1 : 0;
}
BENCHMARK(BM_OutOfMovesCheck)->Arg(0)->Arg(1)->ArgNames({"threeRule"});

void BM_OutOfMovesCheckMidGame(benchmark::State& state)
{
    const MidGame& g = position();
    const auto rule = static_cast<DeckRule>(state.range(0));
    HintLists lists;
    for (auto _ : state) {
        generateHints(g.pos, g.order, HintMode::Play, lists);
        benchmark::DoNotOptimize(isOutOfMoves(g.pos, rule, lists));
    }
}
BENCHMARK(BM_OutOfMovesCheckMidGame)->Arg(0)->Arg(1)->ArgNames({"threeRule"});

void BM_DealGeneration(benchmark::State& state)
{
    SeededRandom random(1);
    for (auto _ : state) {
        const auto order = GenerateRandomCardNums(random);
        benchmark::DoNotOptimize(dealPosition(*order));
    }
}
BENCHMARK(BM_DealGeneration);

void BM_TournamentDealGeneration(benchmark::State& state)
{
    SineSeedRandom random(123456);
    for (auto _ : state) {
        const auto order = GenerateRandomCardNums(random);
        benchmark::DoNotOptimize(dealPosition(*order));
    }
}
BENCHMARK(BM_TournamentDealGeneration);

// What the undo performer does per action: a snapshot and the record update.
void BM_SnapshotAndRecordUpdate(benchmark::State& state)
{
    const MidGame& g = position();
    Position next = g.pos;
    tapStock(next, DeckRule::ONE_RULE);
    std::vector<UndoStates> history = {snapshotOf(g.pos), snapshotOf(next)};
    for (auto _ : state) {
        history[1] = snapshotOf(next);
        GameRecord record;
        updateGameRecord(record, history);
        benchmark::DoNotOptimize(record.moves.data());
    }
}
BENCHMARK(BM_SnapshotAndRecordUpdate);

void BM_PositionCopyMoveAndTap(benchmark::State& state)
{
    const MidGame& g = position();
    HintLists lists;
    generateHints(g.pos, g.order, HintMode::Play, lists);
    for (auto _ : state) {
        Position p = g.pos;
        if (!lists.Hints.empty()) moveCards(p, lists.Hints.front().from, lists.Hints.front().toPile);
        tapStock(p, DeckRule::THREE_RULE);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PositionCopyMoveAndTap);

}  // namespace
