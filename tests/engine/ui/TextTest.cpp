/*
 * Tests the text component on a real renderer: size fitting, wrapping, sprites, links and
 * redrawing. Most checks read the computed layout, whose span positions are relative to the
 * label's box, so tests turn them into screen positions by adding the box's origin. Two tests also
 * draw the scene and read pixels back, after setting a black background that makes the drawn parts
 * easy to tell. Real fonts are measured here, so widths are compared by bounds rather than exact
 * values.
 */
#include <gtest/gtest.h>

#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "UiFixture.hpp"

namespace engine::ui {
namespace {

class TextTest : public UiFixture {
 protected:
  Text& Label(RectF r, const std::string& text, float size = 30) {
    GameObject* g = Box("Label", r);
    auto& t = g->AddComponent<Text>();
    t.SetFontSize(size);
    t.SetText(text);
    return t;
  }
};

TEST_F(TextTest, AutoSizePicksTheLargestSizeThatFits) {
  Text& t = Label({0, 0, 300, 60}, "Withdraw");
  t.SetWrap(false);
  // The chosen size must lie strictly between 10 and 200 below; at either end the search could
  // have stopped at a limit instead of at the best fit.
  t.SetAutoSize(true, 10, 200);
  float chosen = t.resolvedFontSize();
  EXPECT_GT(chosen, 10);
  EXPECT_LT(chosen, 200);
  EXPECT_TRUE(t.layout().Fits(300, 60));
  // One size up no longer fits.
  Text& probe = Label({0, 0, 300, 60}, "Withdraw", chosen + 1);
  // The probe must not wrap either, or it could fit the larger size by using two lines.
  probe.SetWrap(false);
  EXPECT_FALSE(probe.layout().Fits(300, 60));

  // Nothing fits: the minimum.
  t.SetText("a very long label that cannot fit in the box at any allowed size at all");
  EXPECT_FLOAT_EQ(t.resolvedFontSize(), 10);
}

TEST_F(TextTest, WrapsIntoLinesWithinTheWidth) {
  Text& t = Label({0, 0, 200, 300}, "one two three four five six seven eight");
  EXPECT_GT(t.layout().lines, 2);
  // Allows half a pixel over the box width.
  EXPECT_LE(t.layout().width, 200.5f);
  t.SetWrap(false);
  EXPECT_EQ(t.layout().lines, 1);
  EXPECT_GT(t.layout().width, 200);
}

TEST_F(TextTest, SpriteTagPlacesTheIconInTheLine) {
  Text& t = Label({0, 0, 400, 60}, "Min Cashout: <sprite=1> 500");
  // Fills index 0 with a picture that paints nothing, so a tag resolved to the wrong index would
  // leave no red pixel.
  Sprite blank{app->renderer().PaintTexture(8, 8, [](cairo_t*) {}), std::nullopt};
  std::vector<uint32_t> pixels(16 * 16, 0xffff0000u);  // opaque red
  // The last argument is the row length in bytes, four for each pixel.
  Sprite icon{app->renderer().CreateTexture(16, 16, pixels.data(), 16 * 4), std::nullopt};
  t.SetSprites({blank, icon});
  EXPECT_EQ(t.plainText(), "Min Cashout:  500");

  const PlacedSpan* sprite = nullptr;
  float text_end = 0;
  // The pointer refers to a span inside the label's layout, so the label must not change before
  // its last use below.
  for (const PlacedSpan& s : t.layout().spans) {
    if (s.kind == PlacedSpan::Kind::Sprite) sprite = &s;
    else if (!sprite) text_end = s.x + s.w;
  }
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->sprite, 1);
  EXPECT_GE(sprite->x, text_end);
  // The icon is as wide as the font size, 30, because its picture is square.
  EXPECT_NEAR(sprite->w, 30, 0.5);

  app->sceneRenderer().clearColor = {0, 0, 0, 255};
  Frame();
  ASSERT_TRUE(app->Draw());
  // The label's box starts at (0, 0), so span positions are canvas pixels here without an offset.
  uint32_t centre = Pixel(static_cast<int>(sprite->x + sprite->w / 2), static_cast<int>(sprite->y + sprite->h / 2));
  EXPECT_GT(Red(centre), 200);
  // High red alone would also match white; low green rules that out.
  EXPECT_LT(Green(centre), 40);
}

TEST_F(TextTest, LinkUnderAPointIsFound) {
  Text& t = Label({20, 20, 360, 60},
                  "Read the <link=\"Terms\"><u>terms</u></link> and <link=\"Privacy\">privacy</link>", 24);
  t.SetWrap(false);
  ASSERT_EQ(t.links(), (std::vector<std::string>{"Terms", "Privacy"}));
  // Starts at -1 so that the assertion below notices a link that got no span.
  float terms_x = -1, privacy_x = -1, y = 0;
  for (const PlacedSpan& s : t.layout().spans) {
    if (s.link == 0) terms_x = s.x + s.w / 2;
    if (s.link == 1) privacy_x = s.x + s.w / 2;
    // All spans are on one line, so whichever comes last gives a usable height.
    y = s.y + s.h / 2;
  }
  ASSERT_GE(terms_x, 0);
  // FindLink takes a screen point, hence the 20 added for the label's origin on both axes.
  EXPECT_EQ(t.FindLink({20 + terms_x, 20 + y}), 0);
  EXPECT_EQ(t.FindLink({20 + privacy_x, 20 + y}), 1);
  EXPECT_EQ(t.FindLink({22, 20 + y}), -1);  // on "Read"
  EXPECT_EQ(t.FindLink({20 + terms_x, 200}), -1);
}

TEST_F(TextTest, UserTextIsShownAsWrittenWithoutMarkup) {
  Text& t = Label({0, 0, 400, 60}, "<b>bold</b>");
  EXPECT_EQ(t.plainText(), "bold");
  t.SetRichText(false);
  // Switching the mode alone is enough to parse the stored string anew.
  EXPECT_EQ(t.plainText(), "<b>bold</b>");
  EXPECT_EQ(t.layout().spans.size(), 1u);
  EXPECT_EQ(t.layout().spans[0].text, "<b>bold</b>");
}

TEST_F(TextTest, TextRunningPastItsBoxIsRedrawnWhenItChanges) {
  app->sceneRenderer().clearColor = {0, 0, 0, 255};
  Text& t = Label({0, 100, 60, 40}, "overflowing text", 30);
  t.SetWrap(false);
  Frame();
  app->Draw();
  auto lit = [&] {
    int n = 0;
    // Counts bright pixels from x 60 to the right edge, the strip beside the label's box.
    for (uint32_t p : app->renderer().ReadPixels({60, 100, 340, 40})) n += Red(p) > 128;
    return n;
  };
  EXPECT_GT(lit(), 0);  // glyphs beyond the 60 px box
  // This text fits in the box, so any pixel still lit beside it would be left over from the
  // earlier drawing. The redrawn area therefore has to cover the old overflow and not just the
  // box.
  t.SetText("x");
  Frame();
  ASSERT_TRUE(app->Draw());
  EXPECT_EQ(lit(), 0);  // the old overflow was cleared
}

}  // namespace
}  // namespace engine::ui
