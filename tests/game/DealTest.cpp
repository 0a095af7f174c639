#include <gtest/gtest.h>

#include "TableFixture.hpp"
#include "game/CardLogic.hpp"
#include "game/Table.hpp"

namespace game {
namespace {

using testing::TableFixture;

TEST(CardLogic, DealsAFixedOrderPileByPile)
{
    TableFixture f;
    f.Deal(TableFixture::Identity());
    // Pile c position r holds element 51 - (c(c+1)/2 + r); only tops face up.
    EXPECT_EQ(f.Pile(4), (std::vector<int>{51}));
    EXPECT_EQ(f.Pile(5), (std::vector<int>{50, 49}));
    EXPECT_EQ(f.Pile(10), (std::vector<int>{30, 29, 28, 27, 26, 25, 24}));
    EXPECT_TRUE(f.FaceUp(5, 1));
    EXPECT_FALSE(f.FaceUp(5, 0));
    const auto stock = f.Pile(12);
    ASSERT_EQ(stock.size(), 24u);
    EXPECT_EQ(stock.front(), 0);
    EXPECT_EQ(stock.back(), 23);  // the jack of hearts comes up first
    auto t = f.Ok(R"({"do":"table"})");
    EXPECT_EQ(t["moves"].as_int64(), 0);
    EXPECT_FALSE(t["animating"].as_bool());
}

}  // namespace
}  // namespace game
