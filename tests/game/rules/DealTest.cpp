/*
 * Checks how a pack order is made and how it is laid out on the table. Orders come from scripted,
 * seeded and tournament sources through GenerateRandomCardNums, or from a plain list through
 * makeDealOrder, and dealPosition turns an order into piles. The scripted source makes repeats,
 * bad draws and a stuck generator repeatable. Dealing takes the order from its end, so the
 * identity order starts with card 51 and leaves 0 to 23 as the stock.
 */
#include "game/rules/Deal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/rules/Rules.hpp"
#include "game/rules/TournamentDeal.hpp"
#include "tests/game/rules/TournamentSeeds.hpp"

namespace rules {
namespace {

// Hands out a fixed list of draws, then repeats the last one.
class ScriptedRandom final : public RandomSource {
public:
    // The list must not be empty, because the first call reads its first entry.
    explicit ScriptedRandom(std::vector<int> draws) : draws_(std::move(draws)) {}
    // The bounds are ignored on purpose, so a script can return values outside the range that was
    // asked for.
    int RandomIntegerBetween(int, int) override
    {
        ++calls;
        const int v = draws_[next_];
        // Stops at the last entry instead of running off the end. A script of just 3 therefore
        // answers 3 for ever.
        if (next_ + 1 < draws_.size()) ++next_;
        return v;
    }
    int calls = 0;

private:
    std::vector<int> draws_;
    std::size_t next_ = 0;
};

std::vector<int> asInts(const DealOrder& order) { return {order.begin(), order.end()}; }

TEST(Deal, IdentityOrderDealsKingOfDiamondsToTheFirstPile)
{
    const Position pos = dealPosition(identityDealOrder());
    ASSERT_EQ(pos.count(kFirstTableau), 1);
    EXPECT_EQ(pos.at(kFirstTableau, 0), Card::fromNumber(51, true));
    // Pile 2 gets 50 then 49, only 49 face up.
    EXPECT_EQ(pos.at(kFirstTableau + 1, 0), Card::fromNumber(50, false));
    EXPECT_EQ(pos.at(kFirstTableau + 1, 1), Card::fromNumber(49, true));
    // Pile 7 holds elements 51 - (21 + r): 30 down to 24, the last face up.
    for (int r = 0; r < 7; ++r) {
        // The six piles before this one take 1 + 2 + ... + 6 = 21 cards, so its first card is 51 -
        // 21 = 30.
        EXPECT_EQ(pos.at(kWaste - 1, r), Card::fromNumber(30 - r, r == 6)) << r;
    }
    for (int c = 0; c < kTableauCount; ++c) EXPECT_EQ(pos.count(kFirstTableau + c), c + 1);
    // The stock: 0 at the bottom, 23 (the jack of hearts) on top and drawn first.
    ASSERT_EQ(pos.count(kStock), 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(pos.at(kStock, i), Card::fromNumber(i, false));
    EXPECT_TRUE(pos.empty(kWaste));
    EXPECT_TRUE(allCardsAreThere(pos));
    // The tap is made on a copy, which leaves the dealt position as it was.
    Position drawn = pos;
    tapStock(drawn, DeckRule::ONE_RULE);
    EXPECT_EQ(drawn.top(kWaste).CardNumber(), 23);
    EXPECT_EQ(drawn.top(kWaste).Number(), 11);
    EXPECT_EQ(drawn.top(kWaste).CardType(), 1);
}

TEST(Deal, RejectionSamplingSkipsRepeatsAndOutOfRangeDraws)
{
    // 52 is what a [0, 1] float source can give; it is drawn again like a repeat.
    std::vector<int> draws = {5, 5, 52, -1, 7};
    for (int i = 0; i < CARD_NUMS; ++i) draws.push_back(i);
    ScriptedRandom random(draws);
    const auto order = GenerateRandomCardNums(random);
    ASSERT_TRUE(order.ok()) << order.error();
    std::vector<int> expected = {5, 7};
    for (int i = 0; i < CARD_NUMS; ++i) {
        if (i != 5 && i != 7) expected.push_back(i);
    }
    EXPECT_EQ(asInts(*order), expected);
    // All 57 draws are used: the five at the front, then 0 to 51, where 5 and 7 are passed over as
    // repeats and the final 51 completes the pack.
    EXPECT_EQ(random.calls, 5 + CARD_NUMS);
}

TEST(Deal, StuckSourceGivesAnErrorInsteadOfHanging)
{
    // The first 3 is accepted and all later draws repeat it, so the order can never be completed.
    ScriptedRandom random({3});
    const auto order = GenerateRandomCardNums(random);
    EXPECT_FALSE(order.ok());
}

TEST(Deal, TournamentSeedsGiveTheGoldenDeals)
{
    for (const golden::SeedDeal& c : golden::TournamentSeedDeals()) {
        SineSeedRandom random(c.seed);
        const auto order = GenerateRandomCardNums(random);
        ASSERT_TRUE(order.ok());
        EXPECT_EQ(asInts(*order), c.order) << c.seed;
        // The seed left afterwards shows that the deal used the expected number of draws, rejected
        // ones included.
        EXPECT_EQ(random.seed(), c.nextSeed) << c.seed;
        // Replaying a seed gives the same deal.
        EXPECT_EQ(asInts(*tournamentDealOrder(c.seed)), c.order) << c.seed;
    }
}

TEST(Deal, SeededSourceIsDeterministicAndEveryOrderIsAPermutation)
{
    SeededRandom a(42), b(42), c(43);
    const auto first = *GenerateRandomCardNums(a);
    EXPECT_EQ(first, *GenerateRandomCardNums(b));
    EXPECT_NE(first, *GenerateRandomCardNums(c));
    std::vector<int> sorted = asInts(first);
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, a permutation of 0 to 51 has each number at its own index, so a repeat or a gap
    // would show.
    for (int i = 0; i < CARD_NUMS; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
}

TEST(Deal, OrdersFromOutsideAreChecked)
{
    std::vector<int> numbers(52);
    for (int i = 0; i < 52; ++i) numbers[static_cast<std::size_t>(i)] = 51 - i;
    const auto good = makeDealOrder(numbers);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ((*good)[0], 51);

    struct Case {
        const char* what;
        std::vector<int> numbers;
    };
    std::vector<int> dup = numbers;
    // Position 10 held 41 and now holds 40 like its neighbour, so the length and range stay right
    // and just the repeat is wrong.
    dup[10] = dup[11];
    std::vector<int> range = numbers;
    range[0] = 52;
    const Case bad[] = {
        {"too short", std::vector<int>(numbers.begin(), numbers.end() - 1)},
        {"a repeat", dup},
        {"out of range", range},
    };
    for (const Case& c : bad) EXPECT_FALSE(makeDealOrder(c.numbers).ok()) << c.what;
}

}  // namespace
}  // namespace rules
