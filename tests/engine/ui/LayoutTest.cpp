/*
 * Checks where layout groups put their children, comparing world rectangles with sums worked out
 * by hand. Each test builds a parent with a horizontal or vertical group, adds children, and steps
 * a frame so that the layout runs before anything is read. The last test also forces a rebuild,
 * which gives the new positions without a frame.
 */
#include <gtest/gtest.h>

#include "engine/ui/Image.hpp"
#include "engine/ui/LayoutGroup.hpp"
#include "engine/ui/Text.hpp"
#include "UiFixture.hpp"

namespace engine::ui {
namespace {

class LayoutGroupTest : public UiFixture {
 protected:
  // Sets a size and no position, since placing the child is the group's work.
  GameObject* Child(GameObject* parent, const std::string& name, Vec2 size) {
    GameObject* g = parent->CreateChild(name);
    g->transform().SetSizeDelta(size);
    return g;
  }
  static RectF At(GameObject* g) { return g->transform().worldBounds(); }
};

TEST_F(LayoutGroupTest, HorizontalRowHonoursPaddingSpacingAndAlignment) {
  struct Case {
    ChildAlignment align;
    float first_x, y_a, y_b;
  };
  // Row: 300 x 100 at (50, 50), padding 10, spacing 5, children 40x20 and 60x40.
  // Content width 105 in an inner width of 280.
  const Case cases[] = {
      {ChildAlignment::UpperLeft, 60, 60, 60},
      {ChildAlignment::MiddleCenter, 60 + 87.5f, 90, 80},
      {ChildAlignment::LowerRight, 60 + 175, 120, 100},
  };
  for (const Case& c : cases) {
    GameObject* row = Box("Row", {50, 50, 300, 100});
    auto& group = row->AddComponent<HorizontalLayoutGroup>();
    group.padding = {10, 10, 10, 10};
    group.spacing = 5;
    group.childAlignment = c.align;
    GameObject* a = Child(row, "A", {40, 20});
    GameObject* hidden = Child(row, "Hidden", {500, 500});
    hidden->SetActive(false);  // inactive children take no room
    GameObject* b = Child(row, "B", {60, 40});
    Frame();
    EXPECT_EQ(At(a), (RectF{c.first_x, c.y_a, 40, 20})) << static_cast<int>(c.align);
    // B starts after A's width of 40 and the spacing of 5.
    EXPECT_EQ(At(b), (RectF{c.first_x + 45, c.y_b, 60, 40})) << static_cast<int>(c.align);
    // Each case gets a fresh row, and the frame lets the old one go before the next is built.
    Destroy(row);
    Frame();
  }
}

TEST_F(LayoutGroupTest, VerticalColumnControlsAndExpandsChildren) {
  GameObject* col = Box("Column", {0, 0, 200, 300});
  auto& group = col->AddComponent<VerticalLayoutGroup>();
  // The first two values are the horizontal padding and the last two the vertical: 200 - 40 = 160
  // wide and 300 - 20 = 280 high.
  group.padding = {20, 20, 10, 10};
  group.spacing = 10;
  group.controlChildWidth = true;
  group.forceExpandWidth = true;
  group.controlChildHeight = true;
  group.forceExpandHeight = true;
  GameObject* a = Child(col, "A", {10, 10});
  GameObject* b = Child(col, "B", {10, 10});
  auto& fixed = b->AddComponent<LayoutElement>();
  fixed.preferredHeight = 50;
  GameObject* skipped = Child(col, "Skipped", {10, 10});
  skipped->AddComponent<LayoutElement>().ignoreLayout = true;
  Frame();
  // Inner 160 x 280; A asks for nothing, B for 50, spacing 10: 220 to share.
  EXPECT_EQ(At(a), (RectF{20, 10, 160, 110}));
  EXPECT_EQ(At(b), (RectF{20, 130, 160, 160}));
  EXPECT_EQ(At(skipped).size(), (Vec2{10, 10}));

  // Adding a child re-lays the column on the next frame.
  Child(col, "C", {10, 10});
  Frame();
  // Three children now have two gaps: 280 - 20 - 50 = 210 to share, 70 each, and A asks for
  // nothing more.
  EXPECT_FLOAT_EQ(At(a).h, 70);
}

TEST_F(LayoutGroupTest, FittedRowMovesTheIconWithTheTextWidth) {
  // An icon beside a label whose text changes: the row fits its content.
  GameObject* row = Box("IconAndText", {10, 10, 10, 60});
  auto& group = row->AddComponent<HorizontalLayoutGroup>();
  group.spacing = 8;
  group.childAlignment = ChildAlignment::MiddleLeft;
  // The label's width now comes from its text and not from the 10 set above, which is what pushes
  // the icon along.
  group.controlChildWidth = true;
  group.fitWidthToContent = true;
  GameObject* label = Child(row, "Label", {10, 40});
  auto& text = label->AddComponent<Text>();
  text.SetFontSize(30);
  text.SetWrap(false);
  text.SetText("12");
  GameObject* icon = Child(row, "Icon", {40, 40});
  auto& le = icon->AddComponent<LayoutElement>();
  // Gives the icon a fixed request of 40, the width that the row's sum below counts on.
  le.preferredWidth = 40;
  icon->AddComponent<Image>();
  Frame();
  float short_x = At(icon).x;
  EXPECT_FLOAT_EQ(short_x, At(label).xMax() + 8);
  EXPECT_FLOAT_EQ(At(row).w, At(label).w + 8 + 40);

  text.SetText("12,345,678");
  LayoutRebuilder::ForceRebuild(*row);  // at once, without waiting for the frame
  EXPECT_GT(At(icon).x, short_x + 50);
  EXPECT_FLOAT_EQ(At(icon).x, At(label).xMax() + 8);
}

}  // namespace
}  // namespace engine::ui
