#include "game/rules/Deal.hpp"

#include <bitset>
#include <cmath>
#include <string>

namespace rules {

namespace {
// Far beyond what any working source needs (about 236 draws on average); a
// source stuck on used numbers must not hang the caller.
constexpr long kMaxDraws = 1'000'000;
}  // namespace

double SineSeedRandom::Draw(std::int64_t s)
{
    const double x = std::sin(static_cast<double>(s)) * 10000.0;
    return x - std::floor(x);
}

int SineSeedRandom::IntegerBetween(double draw, int min, int max)
{
    return static_cast<int>(std::floor(min + (max - min) * draw));
}

double SineSeedRandom::Random() { return Draw(seed_++); }

int SineSeedRandom::RandomIntegerBetween(int min, int max) { return IntegerBetween(Random(), min, max); }

int SeededRandom::RandomIntegerBetween(int min, int max)
{
    if (max <= min) return min;
    // Plain modulo on 64 bits: the bias is far below anything measurable for
    // small ranges, and unlike the standard distributions the result is the
    // same with every standard library.
    const auto range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(engine_() % range));
}

Result<DealOrder> GenerateRandomCardNums(RandomSource& random)
{
    DealOrder order{};
    std::bitset<CARD_NUMS> used;
    long draws = 0;
    for (int i = 0; i < CARD_NUMS; ++i) {
        for (;;) {
            if (++draws > kMaxDraws) return fail("the random source gave no unused card number in " +
                                                 std::to_string(kMaxDraws) + " draws");
            const int r = random.RandomIntegerBetween(0, CARD_NUMS);
            // A draw outside 0..51 (a [0, 1] float source can give 52) is drawn again.
            if (r < 0 || r >= CARD_NUMS || used.test(static_cast<std::size_t>(r))) continue;
            used.set(static_cast<std::size_t>(r));
            order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
            break;
        }
    }
    return order;
}

Result<DealOrder> makeDealOrder(std::span<const int> numbers)
{
    if (numbers.size() != CARD_NUMS) {
        return fail("a deal order needs 52 card numbers, got " + std::to_string(numbers.size()));
    }
    DealOrder order{};
    std::bitset<CARD_NUMS> used;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        if (n < 0 || n >= CARD_NUMS) return fail("card number " + std::to_string(n) + " is outside 0..51");
        if (used.test(static_cast<std::size_t>(n))) return fail("card number " + std::to_string(n) + " occurs twice");
        used.set(static_cast<std::size_t>(n));
        order[i] = static_cast<std::uint8_t>(n);
    }
    return order;
}

DealOrder identityDealOrder()
{
    DealOrder order{};
    for (int i = 0; i < CARD_NUMS; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return order;
}

Position dealPosition(const DealOrder& order)
{
    // The stock is filled with element 0 at the bottom; the tableau then takes
    // cards from the stock's top, pile by pile.
    Position pos;
    for (int c = 0; c < kTableauCount; ++c) {
        for (int r = 0; r <= c; ++r) {
            const int element = CARD_NUMS - 1 - (c * (c + 1) / 2 + r);
            pos.push(kFirstTableau + c, Card::fromNumber(order[static_cast<std::size_t>(element)], r == c));
        }
    }
    for (int e = 0; e < CARD_NUMS - 28; ++e) pos.push(kStock, Card::fromNumber(order[static_cast<std::size_t>(e)]));
    return pos;
}

}  // namespace rules
