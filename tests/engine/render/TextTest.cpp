/*
 * Checks text rendering through measured sizes, through texture identity and through the ink that
 * reaches the canvas. Labels go from RenderText to a texture; InkedColumns draws that texture on a
 * cleared frame and reports which columns are dark. The cache tests compare handles: the same
 * handle means a cached label, a different one a fresh rendering. The last test runs without the
 * fixture because it has to set the font folder before creating its renderer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Renderer.hpp"
#include "tests/engine/render/PixelTestUtil.hpp"

namespace engine::render {
namespace {

class RendererTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r = Renderer::CreateHeadless(400, 200);
    ASSERT_NE(r, nullptr);
  }

  // Draws the label in black on white at the top-left and returns the
  // columns of the canvas that hold ink within rows [y0, y1).
  std::vector<int> InkedColumns(const Texture& t, int y0, int y1) {
    // The function returns a value, so a fatal ASSERT would not compile here.
    EXPECT_TRUE(r->BeginFrame({}));
    r->Clear(kWhite);
    r->DrawTexture(t, RectQuad(0, 0, float(t.width()), float(t.height())), std::nullopt, kWhite);
    r->EndFrame();
    std::vector<int> cols;
    // The indexing below takes rows of t.width() pixels, so the label must fit the 400 x 200
    // canvas; a read cut at its edge would have shorter rows.
    const auto px = r->ReadPixels({0, y0, t.width(), y1 - y0});
    for (int x = 0; x < t.width(); ++x) {
      for (int y = 0; y < y1 - y0; ++y) {
        // Black on white makes red a measure of coverage: below 128 the glyph covers about half
        // the pixel or more. Stopping at the first hit lists a column once, in rising order, so
        // front() is the leftmost ink.
        if (Unpack(px[std::size_t(y * t.width() + x)]).r < 128) {
          cols.push_back(x);
          break;
        }
      }
    }
    return cols;
  }

  std::unique_ptr<Renderer> r;
};

TextStyle Style(float size_px, int wrap = 0, HAlign align = HAlign::Left, bool bold = false) {
  TextStyle s;
  s.size_px = size_px;
  s.wrap_width_px = wrap;
  s.align = align;
  s.bold = bold;
  // InkedColumns looks for dark pixels, so labels have to be black.
  s.color = kBlack;
  return s;
}

TEST_F(RendererTextTest, LabelsRenderInkAtTheMeasuredSize) {
  struct Case {
    const char* text;
    TextStyle style;
  } cases[] = {
      {"Score 1250", Style(24)},
      {"\xE2\x99\xA0\xE2\x99\xA5\xE2\x99\xA3\xE2\x99\xA6 10", Style(32)},  // the four suits
      {"Bold title", Style(40, 0, HAlign::Left, true)},
      {"a label wrapped to a narrow width over several lines", Style(20, 120)},
      {"first\nsecond", Style(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TexturePtr t = r->RenderText(c.text, c.style);
    const TextMetrics m = r->MeasureText(c.text, c.style);
    ASSERT_GT(t->width(), 0) << r->last_error();
    EXPECT_EQ(m.width_px, t->width());
    EXPECT_EQ(m.height_px, t->height());
    // For size 24 the line height may be anything from 24 to 36, which leaves room for the font's
    // own spacing.
    EXPECT_GE(m.line_height_px, int(c.style.size_px));
    EXPECT_LE(m.line_height_px, int(c.style.size_px * 1.5f));
    EXPECT_GE(m.height_px, int(c.style.size_px));
    EXPECT_FALSE(InkedColumns(*t, 0, t->height()).empty()) << "anti-aliased glyphs reach the canvas";
  }
}

TEST_F(RendererTextTest, WrappingAndLineBreaksMakeLines) {
  const std::string sentence = "the quick brown fox jumps over the lazy dog";
  const TextMetrics line = r->MeasureText(sentence, Style(20));
  const TextMetrics wrapped = r->MeasureText(sentence, Style(20, 120));
  EXPECT_GT(line.width_px, 120);
  EXPECT_EQ(line.height_px, r->MeasureText("x", Style(20)).height_px);
  EXPECT_LE(wrapped.width_px, 120);
  EXPECT_GE(wrapped.height_px, 3 * wrapped.line_height_px);
  const TextMetrics two = r->MeasureText("one\ntwo", Style(20));
  // Between two and three line heights allows for some extra spacing but rules out a third line.
  EXPECT_GE(two.height_px, 2 * two.line_height_px);
  EXPECT_LT(two.height_px, 3 * two.line_height_px);
}

TEST_F(RendererTextTest, AlignmentPlacesShortLines) {
  // The long second line sets the texture's width, and alignment then moves the short "ab" within
  // it.
  const std::string text = "ab\na much longer second line";
  const int line_h = r->MeasureText(text, Style(20)).line_height_px;
  struct Case {
    HAlign align;
    // In a texture 160 pixels wide an eighth is 20, so centred ink must start between 60 and 80.
    int first_ink_min, first_ink_max;  // where the short first line's ink starts, in texture widths / 8
  } cases[] = {{HAlign::Left, 0, 1}, {HAlign::Center, 3, 4}, {HAlign::Right, 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.align));
    TexturePtr t = r->RenderText(text, Style(20, 0, c.align));
    ASSERT_GT(t->width(), 0);
    const auto cols = InkedColumns(*t, 0, line_h);
    ASSERT_FALSE(cols.empty());
    const int eighth = t->width() / 8;
    EXPECT_GE(cols.front(), c.first_ink_min * eighth);
    EXPECT_LE(cols.front(), c.first_ink_max * eighth);
  }
}

TEST_F(RendererTextTest, UnchangedLabelsComeFromTheCache) {
  TextStyle s = Style(24);
  TexturePtr a = r->RenderText("Moves: 12", s);
  EXPECT_EQ(r->RenderText("Moves: 12", s), a);
  // 24.2 rounds to 24, so the lookup must find the entry made for size 24.
  s.size_px = 24.2f;  // the same pixel size
  EXPECT_EQ(r->RenderText("Moves: 12", s), a);
  // Each function changes one field of the style, so a field left out of the cache key would
  // return the old texture. Holding a keeps its address from being reused by a new one.
  for (auto vary : std::vector<void (*)(TextStyle&)>{
           [](TextStyle& x) { x.color = kRed; },
           [](TextStyle& x) { x.bold = true; },
           [](TextStyle& x) { x.size_px = 30; },
           [](TextStyle& x) { x.wrap_width_px = 50; },
           [](TextStyle& x) { x.align = HAlign::Right; },
       }) {
    TextStyle other = Style(24);
    vary(other);
    EXPECT_NE(r->RenderText("Moves: 12", other), a);
  }
  EXPECT_NE(r->RenderText("Moves: 13", Style(24)), a);
}

TEST_F(RendererTextTest, CacheDropsLeastRecentlyUsedLabelsPastItsLimit) {
  const TextStyle s = Style(24);
  TexturePtr a = r->RenderText("first label", s);
  const std::size_t bytes = std::size_t(a->width()) * std::size_t(a->height()) * 4;
  // The budget is 2.5 labels. If one takes 12000 bytes, the limit is 30000: two fit, and a third
  // of similar size pushes one out.
  r->SetTextCacheLimit(bytes * 5 / 2);  // room for two labels of this size
  TexturePtr b = r->RenderText("other label", s);
  // This lookup also refreshes the entry, which leaves "other label" as the oldest when the third
  // arrives.
  EXPECT_EQ(r->RenderText("first label", s), a);  // now the most recent
  TexturePtr c = r->RenderText("third label", s);
  EXPECT_EQ(r->RenderText("first label", s), a);
  EXPECT_NE(r->RenderText("other label", s), b) << "the least recently used went";

  // A label that left the cache still draws for whoever holds it.
  r->SetTextCacheLimit(0);
  // With a limit of 0 the earlier entry is gone, so the same text is rendered anew.
  EXPECT_NE(r->RenderText("first label", s), a);
  EXPECT_FALSE(InkedColumns(*a, 0, a->height()).empty());
}

TEST_F(RendererTextTest, EmptyTextIsALineHighAndDrawsNothing) {
  const TextMetrics m = r->MeasureText("", Style(24));
  TexturePtr t = r->RenderText("", Style(24));
  EXPECT_EQ(m.width_px, 0);
  EXPECT_GT(m.height_px, 0);
  // Empty text has no width but keeps a line's height, and the empty last_error tells it apart
  // from a failed label, which also has width 0.
  EXPECT_EQ(t->width(), 0);
  EXPECT_EQ(t->height(), m.height_px);
  EXPECT_EQ(r->last_error(), "");
}

TEST(RendererFonts, MissingFontFilesGiveAClearError) {
  const auto empty_dir = std::filesystem::path(::testing::TempDir()) / "render_no_fonts";
  std::filesystem::create_directories(empty_dir);
  setenv("BRIGHTPIP_FONT_DIR", empty_dir.c_str(), 1);
  auto r = Renderer::CreateHeadless(32, 32);
  ASSERT_NE(r, nullptr);
  TexturePtr t = r->RenderText("hello", TextStyle{});
  const TextMetrics m = r->MeasureText("hello", TextStyle{});
  const std::string error = r->last_error();
  // The results are already copied out, so the variable and the folder are cleared before the
  // checks and do not affect later tests.
  unsetenv("BRIGHTPIP_FONT_DIR");
  std::filesystem::remove_all(empty_dir);

  EXPECT_EQ(t->width(), 0);
  EXPECT_EQ(m.width_px, 0);
  EXPECT_NE(error.find("DejaVuSans.ttf"), std::string::npos) << error;
  EXPECT_NE(error.find(empty_dir.string()), std::string::npos) << error;
  // Shapes still draw without fonts.
  ASSERT_TRUE(r->BeginFrame({}));
  r->Clear(kRed);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 1, 1), kRed, 0));
}

}  // namespace
}  // namespace engine::render
