#pragma once
// Golden tournament deals: the deal order each seed must give, computed
// independently (fraction of sin(seed) * 10000, the seed counting up by one
// per draw, in 64 bits). The rules, the tournaments controller and the
// server's replay are all checked against this one table.

#include <cstdint>
#include <vector>

namespace golden {

struct SeedDeal {
    std::int64_t seed;
    std::int64_t nextSeed;  // seed + the draws the deal took
    std::vector<int> order;
};

inline const std::vector<SeedDeal>& TournamentSeedDeals()
{
    static const std::vector<SeedDeal> table = {
        {1, 304, {36, 50, 10, 39, 43, 45, 30, 9,  41, 5,  14, 34, 3,  1,  6, 40, 23, 28,
                  25, 11, 35, 32, 13, 42, 49, 38, 24, 15, 33, 37, 19, 46, 7, 47, 12, 27,
                  21, 51, 17, 4,  48, 29, 22, 2,  18, 31, 44, 20, 26, 0,  8, 16}},
        {123456, 123759, {8,  3,  26, 0,  39, 46, 5,  36, 15, 48, 6,  22, 29, 49, 51, 21, 32, 18,
                          2,  1,  4,  16, 37, 30, 33, 43, 27, 50, 12, 14, 28, 45, 34, 42, 41, 23,
                          40, 31, 44, 24, 19, 35, 10, 9,  17, 13, 20, 7,  47, 38, 25, 11}},
        // The highest seed the server issues.
        {2147383647, 2147383881, {40, 45, 34, 3,  1,  8,  18, 38, 21, 6,  20, 22, 0,  44, 19, 37, 7,  4,
                                  49, 39, 31, 24, 48, 32, 5,  11, 33, 17, 10, 43, 14, 12, 23, 15, 28, 13,
                                  16, 50, 46, 47, 25, 2,  30, 27, 29, 26, 42, 41, 9,  51, 35, 36}},
        // The top of the 32-bit range: the count goes on past 2^31 instead of wrapping.
        {2147483647, 2147483856, {43, 46, 7,  27, 26, 5,  14, 35, 51, 11, 45, 21, 8,  17, 15, 2,  20, 44,
                                  34, 0,  30, 37, 25, 47, 19, 16, 4,  6,  1,  23, 39, 49, 13, 40, 31, 42,
                                  22, 33, 12, 29, 28, 48, 10, 41, 24, 50, 38, 18, 9,  36, 32, 3}},
        // A kept value that crosses 0 in mid-deal: sin(0) is drawn like any other.
        {-150, 89, {39, 25, 17, 29, 16, 28, 11, 23, 49, 14, 31, 10, 27, 7,  8,  1,  3, 38,
                    32, 36, 4,  21, 45, 44, 46, 2,  50, 20, 33, 42, 26, 22, 9,  18, 5, 34,
                    47, 6,  19, 15, 0,  30, 37, 41, 48, 24, 13, 12, 40, 43, 35, 51}},
    };
    return table;
}

}  // namespace golden
