#include "base/result/Result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace base {
namespace {

Result<int> Half(int n) {
    if (n % 2) return fail("odd: " + std::to_string(n));
    return n / 2;
}

TEST(Result, BothWaysOfSayingItMeanTheSame) {
    const Result<int> a = Half(8), b = Result<int>::Ok(4);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
    EXPECT_TRUE(a.error().empty());

    const Result<int> c = Half(3), d = Result<int>::Fail("odd: 3");
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(d);
    EXPECT_EQ(c.error(), d.error());
    EXPECT_EQ(c.error(), "odd: 3");
}

TEST(Result, HoldsMoveOnlyValuesAndHandsThemOver) {
    Result<std::unique_ptr<std::string>> r = std::make_unique<std::string>("kept");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get()->size(), 4u);
    std::unique_ptr<std::string> taken = std::move(r).value();
    EXPECT_EQ(*taken, "kept");
}

}  // namespace
}  // namespace base
