/*
 * Checks which screen areas a headless world reports for redrawing after its objects change. The
 * fixture places one card and takes the initial full redraw, so a test starts with nothing
 * pending. A test then changes the card, takes the region and compares the rectangles with places
 * worked out by hand. Taking empties the region, so the order of changes and takes decides what
 * each take reports.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

class DirtyRegionTest : public ::testing::Test {
 protected:
  DirtyRegionTest() {
    card = world->CreateObject("Card");
    card->transform().SetSizeDelta({100, 150});
    // The position is that of the card's centre, so it covers x = 200 - 50 = 150 and y = 300 - 75
    // = 225, the {150, 225, 100, 150} used below.
    card->transform().SetLocalPosition({200, 300});
    world->StepFrames(1);
    Take();  // the first frame is a full redraw
  }
  DirtyRegion::Frame Take() { return world->dirty().Take({0, 0, 1000, 2000}); }
  // One rectangle must contain r by itself; two that cover it just between them do not count.
  static bool Covers(const DirtyRegion::Frame& f, render::RectI r) {
    for (const auto& d : f.rects) {
      if (d.x <= r.x && d.y <= r.y && d.x + d.w >= r.x + r.w && d.y + d.h >= r.y + r.h) return true;
    }
    return false;
  }
  std::unique_ptr<World> world = World::CreateHeadless({1000, 2000});
  GameObject* card = nullptr;
};

TEST_F(DirtyRegionTest, FirstFrameIsFullThenNothingUntilAChange) {
  auto w = World::CreateHeadless({100, 100});
  EXPECT_TRUE(w->dirty().Take({0, 0, 100, 100}).full);
  auto idle = w->dirty().Take({0, 0, 100, 100});
  EXPECT_FALSE(idle.any);
  EXPECT_FALSE(Take().any);
  card->transform().SetLocalPosition({200, 300});  // same value: no change
  EXPECT_FALSE(Take().any);
}

TEST_F(DirtyRegionTest, MoveRedrawsOldAndNewPlaces) {
  card->transform().SetLocalPosition({600, 1000});
  card->transform().SetLocalPosition({610, 1000});  // only the first old place is kept
  auto f = Take();
  ASSERT_TRUE(f.any);
  EXPECT_FALSE(f.full);
  EXPECT_TRUE(Covers(f, {150, 225, 100, 150}));
  EXPECT_TRUE(Covers(f, {560, 925, 100, 150}));
  ASSERT_EQ(f.rects.size(), 2u);  // far apart: not merged into one big area
  EXPECT_FALSE(Take().any);
}

TEST_F(DirtyRegionTest, ChildrenMoveWithTheirParentsArea) {
  GameObject* on_top = card->CreateChild("OnTop");
  on_top->transform().SetSizeDelta({100, 150});
  on_top->transform().SetLocalPosition({0, 40});
  Take();
  card->transform().SetLocalPosition({200, 1200});
  auto f = Take();
  // The child's centre is at 300 + 40 = 340, so its top is 340 - 75 = 265; after the move it is
  // 1240 - 75 = 1165.
  EXPECT_TRUE(Covers(f, {150, 265, 100, 150}));   // child's old place
  EXPECT_TRUE(Covers(f, {150, 1165, 100, 150}));  // child's new place
}

TEST_F(DirtyRegionTest, ActivityDestroyAndLookChangesAreRedrawn) {
  card->SetActive(false);
  EXPECT_TRUE(Covers(Take(), {150, 225, 100, 150}));
  card->transform().SetLocalPosition({500, 500});  // invisible: nothing to redraw
  EXPECT_FALSE(Take().any);
  card->SetActive(true);
  EXPECT_TRUE(Covers(Take(), {450, 425, 100, 150}));
  card->SetVisualDirty();
  EXPECT_TRUE(Covers(Take(), {450, 425, 100, 150}));
  Destroy(card);
  // Destruction waits for the end of a frame, so step before taking.
  world->StepFrames(1);
  EXPECT_TRUE(Covers(Take(), {450, 425, 100, 150}));
}

TEST_F(DirtyRegionTest, AreasAreClippedToTheCanvas) {
  card->transform().SetLocalPosition({-40, 300});
  auto f = Take();
  for (const auto& r : f.rects) {
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, 1000);
  }
  card->transform().SetLocalPosition({-500, -500});
  // Uses up the redraw of the place the card just left, which was still partly on the canvas.
  Take();
  card->transform().SetLocalPosition({-600, -500});  // off the canvas before and after
  EXPECT_FALSE(Take().any);
}

}  // namespace
}  // namespace engine
