#include "game/rules/Solver.hpp"

#include <gtest/gtest.h>

#include <random>

#include "game/rules/Rules.hpp"
#include "tests/game/rules/TablePositions.hpp"

namespace rules {
namespace {

using testing::F;
using testing::n;
using testing::T;
using testing::table;

constexpr std::size_t kSmallTable = std::size_t{1} << 18;

SolverBudget nodes(std::uint64_t maxNodes)
{
    SolverBudget b;
    b.maxNodes = maxNodes;
    return b;
}

// Plays a line step by step with the table's own operations, as the driver
// would send it, and reports whether it ends in a win.
::testing::AssertionResult replaysToAWin(Position pos, DeckRule rule, const std::vector<SolverStep>& line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const SolverStep& s = line[i];
        if (s.kind == SolverStep::Kind::Stock) {
            if (tapStock(pos, rule).kind == StockTapKind::Nothing) return ::testing::AssertionFailure() << "empty tap at " << i;
        } else {
            if (s.card < 0 || s.card >= CARD_NUMS || !(isFoundation(s.toPile) || isTableau(s.toPile))) {
                return ::testing::AssertionFailure() << "step " << i << " is no driver move";
            }
            if (tryMove(pos, s.card, s.toPile) != MoveRefusal::None) {
                return ::testing::AssertionFailure() << "card " << s.card << " refused onto " << s.toPile << " at " << i;
            }
        }
    }
    if (!isWon(pos)) return ::testing::AssertionFailure() << "the line ends without a win";
    return ::testing::AssertionSuccess();
}

Position dealOf(std::uint64_t seed)
{
    SeededRandom random(seed);
    return dealPosition(*GenerateRandomCardNums(random));
}

// All 52 cards; the red jacks need the black queens, one of which lies under
// a red jack and the other carries the other red jack; the tens they would
// free lie under them, and the red kings are buried.
Position twoJacksDeadlock()
{
    Position pos;
    testing::foundationsUpTo(pos, 11, 9, 11, 9);
    testing::fill(pos, T(1), "#KH #QS #TD JH");
    testing::fill(pos, T(2), "#KD #TH QC JD");
    testing::fill(pos, T(3), "KS QH");
    testing::fill(pos, T(4), "KC QD");
    return pos;
}

TEST(Solver, SolvesADealAndItsLineReplaysToAWin)
{
    Solver solver(kSmallTable);
    for (DeckRule rule : {DeckRule::ONE_RULE, DeckRule::THREE_RULE}) {
        const Position dealt = dealOf(6);
        const SolveResult r = solver.solve(dealt, rule, nodes(200'000));
        ASSERT_EQ(r.verdict, Verdict::Winnable) << static_cast<int>(rule);
        EXPECT_TRUE(r.fault.empty());
        EXPECT_TRUE(replaysToAWin(dealt, rule, r.line));
        EXPECT_TRUE(replayLine(dealt, rule, r.line).ok());
    }
}

TEST(Solver, EndgameLinesTapTheStockAndTurnItOver)
{
    // Everything up to the tens; jacks, queens and kings in the stock, kings drawn first.
    Position pos;
    testing::foundationsUpTo(pos, 10, 10, 10, 10);
    testing::fill(pos, kStock, "#JS #JH #JC #JD #QS #QH #QC #QD #KS #KH #KC #KD");
    for (DeckRule rule : {DeckRule::ONE_RULE, DeckRule::THREE_RULE}) {
        Solver solver(kSmallTable);
        const SolveResult r = solver.solve(pos, rule, nodes(10'000));
        ASSERT_EQ(r.verdict, Verdict::Winnable);
        EXPECT_TRUE(replaysToAWin(pos, rule, r.line));
        EXPECT_EQ(r.line.front(), SolverStep::stock());
    }
}

TEST(Solver, ProvesAConstructedDeadlockUnwinnable)
{
    const Position pos = twoJacksDeadlock();
    ASSERT_TRUE(allCardsAreThere(pos));
    // Cards can still come down from the foundations, so there are moves to search.
    Position probe = pos;
    ASSERT_EQ(tryMove(probe, n("JS"), T(3)), MoveRefusal::None);
    for (bool deadEnds : {true, false}) {
        SolverPruning pruning;
        pruning.deadEnds = deadEnds;
        // The duties alone see that a jack taken down has nothing to carry.
        pruning.relevance = deadEnds;
        Solver solver(kSmallTable, pruning);
        for (DeckRule rule : {DeckRule::ONE_RULE, DeckRule::THREE_RULE}) {
            const SolveResult r = solver.solve(pos, rule, nodes(1'000'000));
            EXPECT_EQ(r.verdict, Verdict::Unwinnable) << deadEnds;
            EXPECT_TRUE(r.line.empty());
            // Without either the proof is a search (jacks can come down from the foundations).
            if (!deadEnds) {
                EXPECT_GT(r.nodes, 1u);
            }
        }
    }
}

TEST(Solver, ProvesAPositionWithNoMoveUnwinnable)
{
    // Four nines and three fives on top, every ace buried, stock and waste empty.
    const Position pos = table({{T(1), "#AC #KS #QH #JC #TD 9S"},
                                {T(2), "#AD #KH #QC #JD #TS 9C"},
                                {T(3), "#AH #KC #QD #JS #TH 9H"},
                                {T(4), "#AS #KD #QS #JH #TC 9D"},
                                {T(5), "#2H #2S #3S #4S #6S #7S #8S 5S"},
                                {T(6), "#3H #2C #3C #4C #6C #7C #8C 5C"},
                                {T(7), "#4H #2D #3D #4D #5D #6D #7D #8D #6H #7H #8H 5H"}});
    ASSERT_TRUE(allCardsAreThere(pos));
    Solver solver(kSmallTable);
    EXPECT_EQ(solver.solve(pos, DeckRule::ONE_RULE, nodes(1000)).verdict, Verdict::Unwinnable);
    // A position missing a card can never fill the foundations.
    Position short51 = dealOf(3);
    short51.pop(kStock);
    EXPECT_EQ(solver.solve(short51, DeckRule::ONE_RULE, nodes(1000)).verdict, Verdict::Unwinnable);
}

TEST(Solver, RunsOutOfBudgetAsUnknown)
{
    // A whole deal searched with no pruning takes far more than these
    // budgets, however much faster the pruned search becomes.
    const Position hard = dealOf(41);
    SolverPruning none;
    none.safeFoundationMoves = false;
    none.relevance = false;
    none.deadEnds = false;
    none.returnsBuiltOn = false;
    Solver solver(kSmallTable, none);
    const SolveResult byNodes = solver.solve(hard, DeckRule::ONE_RULE, nodes(1000));
    EXPECT_EQ(byNodes.verdict, Verdict::Unknown);
    EXPECT_EQ(byNodes.nodes, 1000u);
    // A time budget is read from the caller's clock only: here 0.1 ms a reading, 1 ms allowed.
    std::int64_t ticks = 0;
    SolverBudget timed;
    timed.maxNodes = 0;
    timed.maxTime = std::chrono::milliseconds(1);
    timed.clock = [&] { return std::chrono::nanoseconds(ticks += 100'000); };
    const SolveResult byTime = solver.solve(hard, DeckRule::ONE_RULE, timed);
    EXPECT_EQ(byTime.verdict, Verdict::Unknown);
    EXPECT_GE(byTime.elapsed, std::chrono::milliseconds(1));
    EXPECT_LT(byTime.nodes, 100'000u);
}

// Pruning must never change a verdict: random positions (low cards already
// up, the rest thrown into the piles) solved with every pruning and with none.
TEST(Solver, PruningNeverChangesAVerdict)
{
    std::mt19937_64 g(2024);
    SolverPruning none;
    none.safeFoundationMoves = false;
    none.relevance = false;
    none.deadEnds = false;
    none.returnsBuiltOn = false;
    none.restarts = false;
    Solver pruned(kSmallTable);
    Solver plain(std::size_t{1} << 20, none);
    int winnable = 0, unwinnable = 0;
    for (int i = 0; i < 120; ++i) {
        const int low = 5 + i % 3;
        const int stockCards = (i % 2) * 6;
        Position pos;
        std::vector<int> rest;
        for (int s = 0; s < 4; ++s) {
            for (int r = 1; r <= 13; ++r) {
                if (r <= low) pos.push(F(s + 1), Card::fromNumber(s * 13 + r - 1, true));
                else rest.push_back(s * 13 + r - 1);
            }
        }
        std::shuffle(rest.begin(), rest.end(), g);
        for (std::size_t k = 0; k < rest.size(); ++k) {
            if (static_cast<int>(k) < stockCards) pos.push(kStock, Card::fromNumber(rest[k]));
            else pos.push(T(1 + static_cast<int>(g() % 7)), Card::fromNumber(rest[k]));
        }
        for (int t = T(1); t <= T(7); ++t) {
            if (!pos.empty(t)) pos.turn(t, pos.count(t) - 1, true);
        }
        const DeckRule rule = i % 4 < 2 ? DeckRule::ONE_RULE : DeckRule::THREE_RULE;
        const SolveResult a = pruned.solve(pos, rule, nodes(200'000));
        const SolveResult b = plain.solve(pos, rule, nodes(200'000));
        if (a.verdict == Verdict::Unknown || b.verdict == Verdict::Unknown) continue;
        EXPECT_EQ(a.verdict, b.verdict) << "position " << i;
        (a.verdict == Verdict::Winnable ? winnable : unwinnable) += 1;
    }
    // The sample must hold both kinds for the comparison to mean anything.
    EXPECT_GT(winnable, 10);
    EXPECT_GT(unwinnable, 10);
}

// A move is left out when nothing could follow it as its duty asks; here a
// win needs two cards taken back from a foundation, the first of which
// nothing can go on: only the card under it makes it worth taking.
TEST(Solver, ACardTakenBackForTheOneUnderItIsNotLeftOut)
{
    // The four of clubs covers the three, and only a red five can take it:
    // both lie under a six on their foundations.
    Position pos;
    testing::foundationsUpTo(pos, 6, 6, 2, 6);
    testing::fill(pos, T(1), "#5C #3C 4C");
    testing::fill(pos, T(2), "7S");
    testing::fill(pos, T(3), "6C");
    testing::fill(pos, kStock,
                  "#8S #9S #TS #JS #QS #KS #7H #8H #9H #TH #JH #QH #KH #7C #8C #9C #TC #JC #QC #KC "
                  "#7D #8D #9D #TD #JD #QD #KD");
    ASSERT_TRUE(allCardsAreThere(pos));
    Solver solver(kSmallTable);
    for (DeckRule rule : {DeckRule::ONE_RULE, DeckRule::THREE_RULE}) {
        const SolveResult r = solver.solve(pos, rule, nodes(100'000));
        ASSERT_EQ(r.verdict, Verdict::Winnable) << static_cast<int>(rule);
        EXPECT_TRUE(replaysToAWin(pos, rule, r.line));
    }
}

// Deals the solver wins only after restarting: a search that restarts must
// never call them lost, whatever it keeps from the passes before.
TEST(Solver, RestartsNeverProveAWinnableDealLost)
{
    // Deals of seed 1's sequence (the benchmark's numbering), each winnable:
    // lines replaying to a win are found with a few hundred thousand positions.
    struct Case {
        int index;
        DeckRule rule;
    };
    const Case cases[] = {{250, DeckRule::ONE_RULE}, {466, DeckRule::THREE_RULE}};
    Solver solver(kSmallTable);
    for (const Case& c : cases) {
        SeededRandom random(1);
        DealOrder order{};
        for (int d = 0; d <= c.index; ++d) order = *GenerateRandomCardNums(random);
        const SolveResult r = solver.solve(dealPosition(order), c.rule, nodes(150'000));
        EXPECT_NE(r.verdict, Verdict::Unwinnable) << "deal " << c.index;
        // The budget runs past the first pass, so the search has restarted.
        EXPECT_GT(r.nodes, 100'000u) << "deal " << c.index;
    }
}

TEST(Solver, EveryWinningLineOfRandomDealsReplays)
{
    Solver solver(kSmallTable);
    for (std::uint64_t seed = 100; seed < 400; ++seed) {
        const DeckRule rule = seed % 2 ? DeckRule::ONE_RULE : DeckRule::THREE_RULE;
        const Position dealt = dealOf(seed);
        const SolveResult r = solver.solve(dealt, rule, nodes(5'000));
        EXPECT_TRUE(r.fault.empty()) << "seed " << seed << ": " << r.fault;
        if (r.verdict == Verdict::Winnable) {
            EXPECT_TRUE(replaysToAWin(dealt, rule, r.line)) << "seed " << seed;
        }
    }
}

TEST(Solver, WinnableDealGeneratorAndSolverHint)
{
    Solver solver(kSmallTable);
    SeededRandom random(77);
    const auto deal = generateWinnableDeal(random, DeckRule::ONE_RULE, solver, nodes(50'000), 20);
    ASSERT_TRUE(deal.ok()) << deal.error();
    EXPECT_GE(deal->attempts, 1);
    EXPECT_TRUE(replaysToAWin(dealPosition(deal->order), DeckRule::ONE_RULE, deal->solution.line));

    SeededRandom again(77);
    EXPECT_FALSE(generateWinnableDeal(again, DeckRule::ONE_RULE, solver, nodes(1), 3).ok());

    // The hint is the first step of the winning line: here a tap, since the
    // last card is still in the stock.
    Position almost;
    testing::foundationsUpTo(almost, 13, 13, 13, 12);
    almost.push(kStock, Card::fromNumber(n("KD")));
    EXPECT_EQ(solverHint(solver, almost, DeckRule::ONE_RULE, nodes(100)), SolverStep::stock());
    tapStock(almost, DeckRule::ONE_RULE);
    EXPECT_EQ(solverHint(solver, almost, DeckRule::ONE_RULE, nodes(100)), SolverStep::move(n("KD"), F(4)));
    EXPECT_FALSE(solverHint(solver, twoJacksDeadlock(), DeckRule::ONE_RULE, nodes(100)).has_value());
}

}  // namespace
}  // namespace rules
