/*
 * Checks how anchors, pivot, size, scale and rotation turn into places on screen, and how the
 * setters work back from a wanted result. Most cases hang a child under a panel of known place and
 * size, so expected numbers can be worked out by hand. Screen y grows downwards, which matters for
 * the signs of rotations. Reads follow directly after changes, to a parent or the canvas as well,
 * with no frame stepped between.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.hpp"

namespace engine {
namespace {

// Allows for float rounding; the label tells which of several checks in a test failed.
void ExpectNear(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

class TransformTest : public ::testing::Test {
 protected:
  std::unique_ptr<World> world = World::CreateHeadless({1000, 2000});
  // A 200 x 100 panel whose top-left corner sits at (100, 300) on screen.
  GameObject* panel = [this] {
    GameObject* p = world->CreateObject("Panel");
    p->transform().SetAnchors({0, 0}, {0, 0});
    p->transform().SetPivot({0, 0});
    p->transform().SetSizeDelta({200, 100});
    p->transform().SetAnchoredPosition({100, 300});
    return p;
  }();
};

TEST_F(TransformTest, RectResolvesAgainstTheParent) {
  struct Case {
    const char* name;
    Vec2 anchor_min, anchor_max, pivot, anchored, size_delta;
    RectF screen;  // expected world bounds
  };
  // The size is the anchor span plus the size delta, and the pivot sits at the anchor point plus
  // the anchored position. In the last row the span is 200 x 0, giving 200 x 30; the anchor is at
  // y = 300 + 50 = 350, the pivot at 350 - 25 = 325 and the top at 325 - 15 = 310.
  const Case cases[] = {
      {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, {190, 345, 20, 10}},
      {"top-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {20, 10}, {105, 305, 20, 10}},
      {"bottom-right, pivot there", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {20, 10}, {280, 390, 20, 10}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {110, 305, 180, 90}},
      {"stretched across the width", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -25}, {0, 30}, {100, 310, 200, 30}},
  };
  for (const Case& c : cases) {
    GameObject* g = panel->CreateChild(c.name);
    Transform& t = g->transform();
    t.SetAnchors(c.anchor_min, c.anchor_max);
    t.SetPivot(c.pivot);
    t.SetSizeDelta(c.size_delta);
    t.SetAnchoredPosition(c.anchored);
    RectF b = t.worldBounds();
    EXPECT_NEAR(b.x, c.screen.x, 1e-3) << c.name;
    EXPECT_NEAR(b.y, c.screen.y, 1e-3) << c.name;
    EXPECT_NEAR(b.w, c.screen.w, 1e-3) << c.name;
    EXPECT_NEAR(b.h, c.screen.h, 1e-3) << c.name;
  }
}

TEST_F(TransformTest, LocalPositionAndAnchoredPositionStayInStep) {
  GameObject* g = panel->CreateChild("G");
  g->transform().SetAnchors({1, 0}, {1, 0});  // the panel's top-right corner
  g->transform().SetLocalPosition({0, 0});     // onto the panel's pivot (its top-left)
  // Local position counts from the parent's pivot, anchored position from the anchor, here 200 to
  // the right of it: 0 - 200 = -200. The other way round below, 0 + 200 = 200.
  ExpectNear(g->transform().anchoredPosition(), {-200, 0}, "anchored");
  ExpectNear(g->transform().position(), {100, 300}, "world");
  g->transform().SetAnchoredPosition({0, 50});
  ExpectNear(g->transform().localPosition(), {200, 50}, "local");
}

TEST_F(TransformTest, ParentSizeChangesReachStretchedChildren) {
  GameObject* fill = panel->CreateChild("Fill");
  fill->transform().Stretch();
  ExpectNear(fill->transform().size(), {200, 100}, "before");
  panel->transform().SetSizeDelta({400, 100});
  ExpectNear(fill->transform().size(), {400, 100}, "after");
  fill->transform().SetSize({100, 50});
  // SetSize works back through the anchors: the stretched span is 400 x 100, so the delta is 100 -
  // 400 = -300 and 50 - 100 = -50.
  ExpectNear(fill->transform().sizeDelta(), {-300, -50}, "size delta from size");
}

TEST_F(TransformTest, RotationIsCounterClockwiseOnScreen) {
  GameObject* g = world->CreateObject("G");
  g->transform().SetLocalPosition({500, 500});
  g->transform().SetSizeDelta({40, 20});
  g->transform().SetLocalRotation(90);
  Corners c = g->transform().worldCorners();
  // The top-left corner (-20,-10) turns to the bottom-left on screen.
  ExpectNear(c.p[0], {490, 520}, "top-left after a quarter turn");
  // With y pointing down, a quarter turn takes (x, y) to (y, -x): (10, 0) becomes (0, -10), which
  // is above the centre.
  ExpectNear(g->transform().TransformPoint({10, 0}), {500, 490}, "right turns up");
  EXPECT_NEAR(g->transform().worldRotation(), 90, 1e-3);
}

TEST_F(TransformTest, RotationAboutYSqueezesTheWidth) {
  GameObject* card = world->CreateObject("Card");
  card->transform().SetLocalPosition({500, 500});
  card->transform().SetSizeDelta({100, 150});
  card->transform().SetLocalRotationY(60);
  RectF b = card->transform().worldBounds();
  // The width shrinks by cos 60 = 0.5, from 100 to 50, while the height and the centre stay.
  EXPECT_NEAR(b.w, 50, 1e-3);
  EXPECT_NEAR(b.h, 150, 1e-3);
  EXPECT_NEAR(b.center().x, 500, 1e-3);
  card->transform().SetLocalRotationY(90);
  EXPECT_FALSE(card->transform().worldCorners().Contains({500, 500}));  // edge-on: nothing to hit
}

TEST_F(TransformTest, WorldPositionSetAndGetUnderScaledRotatedParents) {
  // Uneven scale combined with rotation shows up an inverse that undoes the steps in the wrong
  // order.
  panel->transform().SetLocalScale({2, 3});
  panel->transform().SetLocalRotation(30);
  GameObject* g = panel->CreateChild("G");
  g->transform().SetPosition({640, 480});
  ExpectNear(g->transform().position(), {640, 480}, "round trip");
  Vec2 local = g->transform().localPosition();
  ExpectNear(panel->transform().InverseTransformPoint({640, 480}), local, "inverse");
}

TEST_F(TransformTest, CanvasResizeMovesRootsAnchoredToIt) {
  GameObject* footer = world->CreateObject("Footer");
  footer->transform().SetAnchors({0, 1}, {1, 1});
  footer->transform().SetPivot({0.5f, 1});
  footer->transform().SetSizeDelta({0, 100});
  // The footer hangs on the bottom edge by its bottom pivot, so its top is 2000 - 100 = 1900, and
  // 1500 - 100 = 1400 once the canvas is shorter.
  EXPECT_NEAR(footer->transform().worldBounds().y, 1900, 1e-3);
  world->SetCanvasSize({1000, 1500});
  RectF b = footer->transform().worldBounds();
  EXPECT_NEAR(b.y, 1400, 1e-3);
  EXPECT_NEAR(b.w, 1000, 1e-3);
}

}  // namespace
}  // namespace engine
