/*
 * Checks the eviction rules of a cache limited by total cost, using small costs that can be added
 * up by hand. Finding an entry counts as using it, so the Find calls between two Puts are part of
 * the setup and not just checks.
 */
#include "engine/render/LruCache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine::render {
namespace {

using Cache = LruCache<std::string, int>;

TEST(LruCache, DropsTheLeastRecentlyUsedFirst) {
  Cache cache(30);
  cache.Put("a", 1, 10);
  cache.Put("b", 2, 10);
  cache.Put("c", 3, 10);
  ASSERT_NE(cache.Find("a"), nullptr);  // a is now newer than b
  // The cache is full at 30, so d's cost of 10 needs one entry gone.
  cache.Put("d", 4, 10);
  EXPECT_EQ(cache.Find("b"), nullptr);
  ASSERT_NE(cache.Find("a"), nullptr);
  EXPECT_EQ(*cache.Find("a"), 1);
  EXPECT_NE(cache.Find("c"), nullptr);
  EXPECT_NE(cache.Find("d"), nullptr);
  EXPECT_EQ(cache.total_cost(), 30u);
}

TEST(LruCache, ReplacingAKeyCountsOnlyItsNewCost) {
  Cache cache(100);
  cache.Put("a", 1, 40);
  // The old 40 must come off before 70 is added. Counting both would give 110, over the limit of
  // 100.
  cache.Put("a", 2, 70);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.total_cost(), 70u);
  EXPECT_EQ(*cache.Find("a"), 2);
  cache.Put("b", 3, 40);  // 110 > 100: the older a goes
  EXPECT_EQ(cache.Find("a"), nullptr);
  EXPECT_EQ(cache.total_cost(), 40u);
}

TEST(LruCache, ValuesDearerThanTheLimitAreNotKept) {
  Cache cache(10);
  cache.Put("small", 1, 5);
  cache.Put("huge", 2, 11);
  EXPECT_EQ(cache.Find("huge"), nullptr);
  EXPECT_NE(cache.Find("small"), nullptr) << "a refused value pushes nothing out";
}

TEST(LruCache, LoweringTheLimitTrimsAndReleasesValues) {
  LruCache<int, std::shared_ptr<int>> cache(100);
  auto held = std::make_shared<int>(7);
  // Watches the value without owning it, so it expires as soon as the cache lets go of the last
  // reference.
  std::weak_ptr<int> dropped;
  {
    auto only_cached = std::make_shared<int>(8);
    dropped = only_cached;
    cache.Put(1, only_cached, 50);
  }
  cache.Put(2, held, 50);
  // The two entries cost 100 together. Dropping the older one leaves 50, which fits under 60.
  cache.SetLimit(60);
  EXPECT_EQ(cache.Find(1), nullptr);
  EXPECT_TRUE(dropped.expired());
  ASSERT_NE(cache.Find(2), nullptr);
  cache.SetLimit(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(*held, 7) << "a value someone holds outlives its entry";
}

}  // namespace
}  // namespace engine::render
