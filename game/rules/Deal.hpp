// Deal generation and dealing: the deal order (the 52 card numbers a deal
// consumes) drawn by rejection sampling from a caller-supplied random source,
// and the dealt position (seven tableau piles and the stock) of a deal order.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>

#include "game/rules/Position.hpp"
#include "game/rules/Result.hpp"

namespace rules {

// Element i is the card number given to card object i when the deal is built.
using DealOrder = std::array<std::uint8_t, CARD_NUMS>;

// Where the integers of a deal come from: the engine's random numbers for
// ordinary deals, a tournament's seeded sequence for tournament deals.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // An integer in [min, max). Values outside the range are tolerated by the
    // deal generator (they are drawn again).
    virtual int RandomIntegerBetween(int min, int max) = 0;
};

// The tournaments' seeded generator: each draw uses the current seed s and
// then counts it up by one; the fraction of sin(s) * 10000 is the draw. The
// count is held in 64 bits so a deal near the top of the 32-bit range does
// not wrap into negative seeds in mid-deal.
class SineSeedRandom final : public RandomSource {
public:
    explicit SineSeedRandom(std::int64_t seed) : seed_(seed) {}
    // The draw for seed s, in [0, 1).
    static double Draw(std::int64_t s);
    // The draw as an integer in [min, max).
    static int IntegerBetween(double draw, int min, int max);
    double Random();
    int RandomIntegerBetween(int min, int max) override;
    // The seed the next draw will use.
    std::int64_t seed() const { return seed_; }

private:
    std::int64_t seed_;
};

// A fast deterministic source for tests, benchmarks and the solver's deal
// helper (std::mt19937_64 with a fixed seed).
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    int RandomIntegerBetween(int min, int max) override;

private:
    std::mt19937_64 engine_;
};

// Draws a new deal order: for each of the 52 elements, integers in 0..51 are
// drawn until one comes up that has not been used yet. A source that yields
// no new number for a very long time gives an error instead of hanging.
Result<DealOrder> GenerateRandomCardNums(RandomSource& random);

// Checks a deal order given from outside (52 distinct numbers in 0..51).
Result<DealOrder> makeDealOrder(std::span<const int> numbers);

// The identity deal order 0, 1, ..., 51 (handy for fixtures).
DealOrder identityDealOrder();

// The dealt position: tableau pile c (0..6) gets c + 1 cards, position r
// holding element 51 - (c(c+1)/2 + r), only the top one face up; elements
// 0..23 stay in the stock face down, element 23 on top.
Position dealPosition(const DealOrder& order);

}  // namespace rules
