/*
 * Checks drawing on a headless canvas by reading its pixels back and comparing them with colours
 * worked out by hand. The usual path is a finished background frame, a second BeginFrame/EndFrame
 * pair holding the calls under test, then PixelAt with a tolerance, which is 0 where no blending
 * has to round. That path leans on the canvas keeping its contents between frames, because the
 * second frame often draws without clearing. Other tests follow the frame's clip region, the frame
 * counter, and textures that outlive their renderer or belong to another one.
 */
#include "engine/render/Renderer.hpp"

#include <SDL_image.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "tests/engine/render/PixelTestUtil.hpp"

namespace engine::render {
namespace {

// The tests below use literal coordinates that assume 64, such as RectQuad(0, 0, 64, 64) for the
// whole canvas, so changing this alone breaks them.
constexpr int kSize = 64;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r = Renderer::CreateHeadless(kSize, kSize);
    // A fatal failure in SetUp skips the test body, which is why the tests use r without checking
    // it.
    ASSERT_NE(r, nullptr);
  }

  // A full frame cleared to `bg`, finished.
  void Background(Color bg) {
    // An empty span asks for the whole canvas. ASSERT_TRUE needs a void function, and a failure
    // here leaves this helper, not the calling test.
    ASSERT_TRUE(r->BeginFrame({}));
    r->Clear(bg);
    r->EndFrame();
  }

  // One premultiplied ARGB pixel value repeated over a w x h texture.
  TexturePtr Solid(uint32_t argb, int w = 4, int h = 4) {
    // The buffer is gone when this returns, so later draws depend on the texture having pixels of
    // its own. The pitch is in bytes: 4 per pixel.
    std::vector<uint32_t> px(std::size_t(w * h), argb);
    return r->CreateTexture(w, h, px.data(), w * 4);
  }

  std::unique_ptr<Renderer> r;
};

TEST_F(RendererTest, FillQuadBlendsOverTheCanvas) {
  Background(kWhite);
  ASSERT_TRUE(r->BeginFrame({}));
  // Alpha 128 over white keeps 127/255 of the white, so green and blue fall to 127 while red stays
  // at 255.
  r->FillQuad(RectQuad(0, 0, 16, 16), Color{255, 0, 0, 128});
  r->FillQuad(RectQuad(32, 32, 16, 16), kBlue);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 8, 8), Color{255, 127, 127, 255}));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 40, 40), kBlue, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 20, 20), kWhite, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 16, 8), kWhite, 0)) << "right edge is exclusive";
}

TEST_F(RendererTest, RotatedQuadCoversItsShapeOnly) {
  Background(kBlack);
  ASSERT_TRUE(r->BeginFrame({}));
  // A diamond: corners of its bounding box stay empty.
  r->FillQuad(Quad{{{32, 4}, {60, 32}, {32, 60}, {4, 32}}}, kGreen);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 32, 32), kGreen));
  // The sides slope by one pixel per row from the tip at (32, 4), so in row 8 the diamond spans
  // about x 28 to 36.
  EXPECT_TRUE(ColorNear(PixelAt(*r, 32, 8), kGreen));
  // (8, 8) is inside the bounding box but 24 + 24 = 48 from the centre in x plus y, beyond the
  // diamond's 28.
  EXPECT_TRUE(ColorNear(PixelAt(*r, 8, 8), kBlack, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 56, 56), kBlack, 0));
}

// Textures hold premultiplied pixels: half-transparent red is 0x80800000.
// Read as straight alpha it would come out pink-grey (191, 127, 127) instead.
TEST_F(RendererTest, PremultipliedTexturesBlendCorrectly) {
  // The tint scales the premultiplied pixel, and the result goes over white. For "faded by the
  // tint", 0x80800000 times 128/255 gives alpha 64 and red 64; white keeps 191/255, so red is 64 +
  // 191 = 255 and green and blue are 191.
  struct Case {
    const char* what;
    uint32_t pixel;
    Color tint;
    Color expected;  // over white
  } cases[] = {
      {"opaque", 0xFFFF0000, kWhite, kRed},
      {"half transparent", 0x80800000, kWhite, {255, 127, 127, 255}},
      {"transparent", 0x00000000, kWhite, kWhite},
      {"faded by the tint", 0x80800000, {255, 255, 255, 128}, {255, 191, 191, 255}},
      {"coloured by the tint", 0xFFFFFFFF, kBlue, kBlue},
      {"tinted and faded", 0xFFFFFFFF, {0, 0, 255, 128}, {127, 127, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Background(kWhite);
    TexturePtr t = Solid(c.pixel);
    ASSERT_TRUE(r->BeginFrame({}));
    r->DrawTexture(*t, RectQuad(8, 8, 16, 16), std::nullopt, c.tint);
    r->EndFrame();
    EXPECT_TRUE(ColorNear(PixelAt(*r, 16, 16), c.expected));
    // The quad ends at 24, so this pixel shows that nothing spilled outside it.
    EXPECT_TRUE(ColorNear(PixelAt(*r, 30, 30), kWhite, 0));
  }
}

// Art is painted at its shown size rounded to whole pixels; shown at a
// fraction of a pixel off that size and place it keeps every column and
// row, faded or not, with or without an alpha of its own.
TEST_F(RendererTest, PicturesWithinAPixelOfTheirSizeKeepEveryEdge) {
  struct Case {
    const char* what;
    uint32_t body, edge;  // premultiplied; edge: last column and last row
    Color tint, body_seen, edge_seen;
  } cases[] = {
      {"opaque", 0xFFFF0000, 0xFF0000FF, kWhite, kRed, kBlue},
      {"opaque, faded", 0xFFFF0000, 0xFF0000FF, {255, 255, 255, 128}, {255, 127, 127, 255}, {127, 127, 255, 255}},
      {"translucent, faded", 0x80800000, 0xFF0000FF, {255, 255, 255, 128}, {255, 191, 191, 255}, {127, 127, 255, 255}},
  };
  constexpr int w = 10, h = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> px(std::size_t(w * h), c.body);
    // The last column and row differ from the body, so a picture squeezed by a fraction of a pixel
    // would show them lost or mixed.
    for (int y = 0; y < h; ++y) px[std::size_t(y * w + w - 1)] = c.edge;
    for (int x = 0; x < w; ++x) px[std::size_t((h - 1) * w + x)] = c.edge;
    TexturePtr t = r->CreateTexture(w, h, px.data(), w * 4);
    Background(kWhite);
    ASSERT_TRUE(r->BeginFrame({}));
    // The left edge 20.6 rounds to 21 and the top 30.3 to 30. The asked size of 9.4 x 5.3 is
    // within a pixel of 10 x 6, so the texture is shown at its own size.
    r->DrawTexture(*t, RectQuad(20.6f, 30.3f, w - 0.6f, h - 0.7f), std::nullopt, c.tint);
    r->EndFrame();
    // Placed on whole pixels at 21..31 x 30..36.
    EXPECT_TRUE(ColorNear(PixelAt(*r, 22, 31), c.body_seen));
    EXPECT_TRUE(ColorNear(PixelAt(*r, 21 + w - 1, 31), c.edge_seen));
    EXPECT_TRUE(ColorNear(PixelAt(*r, 22, 30 + h - 1), c.edge_seen));
    EXPECT_TRUE(ColorNear(PixelAt(*r, 21 + w, 31), kWhite, 0));
    // The right half alone, after the whole picture (a fade reuses its scratch pixels).
    ASSERT_TRUE(r->BeginFrame({}));
    // No Background call comes before this frame, so without the clear the whole picture drawn
    // above would still be on the canvas.
    r->Clear(kWhite);
    // Texture columns 5 to 9 land on canvas columns 4 to 8, so the edge colour is expected at x =
    // 8 and white at x = 9. Row 5 is the picture's second row, clear of the edge row at the
    // bottom.
    r->DrawTexture(*t, RectQuad(4, 4, w / 2, h), RectI{w / 2, 0, w / 2, h}, c.tint);
    r->EndFrame();
    EXPECT_TRUE(ColorNear(PixelAt(*r, 4, 5), c.body_seen));
    EXPECT_TRUE(ColorNear(PixelAt(*r, 4 + w / 2 - 1, 5), c.edge_seen));
    EXPECT_TRUE(ColorNear(PixelAt(*r, 4 + w / 2, 5), kWhite, 0));
  }
}

TEST_F(RendererTest, CairoPaintedTextureKeepsItsColours) {
  Background(kWhite);
  // Cairo stores translucent colours premultiplied, the same form the textures hold, so half red
  // over white must come out as (255, 127, 127). A second multiplication by alpha would darken it.
  TexturePtr t = r->PaintTexture(16, 16, [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 8, 16);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_fill(cr);
    cairo_rectangle(cr, 8, 0, 8, 16);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_fill(cr);
  });
  ASSERT_EQ(t->width(), 16);
  ASSERT_EQ(t->height(), 16);
  ASSERT_TRUE(r->BeginFrame({}));
  r->DrawTexture(*t, RectQuad(0, 0, 16, 16), std::nullopt, kWhite);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 4, 8), Color{255, 127, 127, 255}));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 12, 8), kBlue));
}

TEST_F(RendererTest, SourceRectangleSelectsPartOfTheTexture) {
  const uint32_t px[2] = {0xFFFF0000, 0xFF00FF00};  // red | green
  // The pitch of 8 bytes is one row of two 4-byte pixels.
  TexturePtr t = r->CreateTexture(2, 1, px, 8);
  Background(kBlack);
  ASSERT_TRUE(r->BeginFrame({}));
  // Each texel is stretched to ten columns with the border at x = 10. The samples at 3 and 16
  // expect pure colours at tolerance 0.
  r->DrawTexture(*t, RectQuad(0, 0, 20, 10), std::nullopt, kWhite);
  // With a one-texel source the neighbouring texel must not bleed in. The sample at (2, 22) is
  // near the left side, where red would leak into green, and (28, 28) is near the right side,
  // where green would leak into red.
  r->DrawTexture(*t, RectQuad(0, 20, 10, 10), RectI{1, 0, 1, 1}, kWhite);
  r->DrawTexture(*t, RectQuad(20, 20, 10, 10), RectI{0, 0, 1, 1}, kWhite);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 3, 5), kRed, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 16, 5), kGreen, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 2, 22), kGreen, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 28, 28), kRed, 0));
}

// Whatever the quad, texture x runs from p[0] to p[1] and texture y from p[0] to p[3].
TEST_F(RendererTest, TurnedAndMirroredQuadsMapTheTexture) {
  std::vector<uint32_t> px(20 * 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) px[std::size_t(y * 20 + x)] = x < 10 ? 0xFFFF0000 : 0xFF00FF00;
  TexturePtr t = r->CreateTexture(20, 10, px.data(), 80);
  struct Case {
    const char* what;
    float angle_deg;
    bool mirrored;
    float shear;  // of the left edge, in pixels
  } cases[] = {
      {"turned 30", 30, false, 0},     {"turned 135", 135, false, 0}, {"turned -60", -60, false, 0},
      {"mirrored", 0, true, 0},        {"mirrored, turned 45", 45, true, 0},
      {"sheared", 20, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float a = c.angle_deg * 3.14159265f / 180, ca = std::cos(a), sa = std::sin(a);
    const float w = 40, h = 20;
    // e1 runs along the texture's width and e2 along its height, both turned by the angle; the
    // shear moves e2 sideways. p0 is then set so that the middle of the quad is at (32, 32): with
    // no turn or shear, e1 = (40, 0), e2 = (0, 20) and p0 = (12, 22).
    PointF e1{ca * w, sa * w}, e2{-sa * h + c.shear, ca * h};
    PointF p0{32 - (e1.x + e2.x) / 2, 32 - (e1.y + e2.y) / 2};
    // Mirroring starts at the far end of e1 and runs back, so the same area is covered with the
    // halves swapped. Unturned, p0 becomes (52, 22) and e1 (-40, 0), which puts the red half on
    // the right.
    if (c.mirrored) {
      p0 = {p0.x + e1.x, p0.y + e1.y};
      e1 = {-e1.x, -e1.y};
    }
    const Quad q{{p0, {p0.x + e1.x, p0.y + e1.y}, {p0.x + e1.x + e2.x, p0.y + e1.y + e2.y}, {p0.x + e2.x, p0.y + e2.y}}};
    auto at = [&](float u, float v) {  // texture fraction to canvas pixel
      return PixelAt(*r, int(p0.x + e1.x * u + e2.x * v), int(p0.y + e1.y * u + e2.y * v));
    };
    Background(kBlack);
    ASSERT_TRUE(r->BeginFrame({}));
    r->DrawTexture(*t, q, std::nullopt, kWhite);
    r->EndFrame();
    EXPECT_TRUE(ColorNear(at(0.25f, 0.5f), kRed, 0));
    EXPECT_TRUE(ColorNear(at(0.75f, 0.5f), kGreen, 0));
    EXPECT_TRUE(ColorNear(at(0.1f, 0.2f), kRed, 0));
    EXPECT_TRUE(ColorNear(at(0.9f, 0.8f), kGreen, 0));
    // These two points are 8 pixels past the quad along e2 and e1 when there is no shear, yet
    // still on the canvas, so black means the quad ended where it should.
    EXPECT_TRUE(ColorNear(at(0.5f, 1.4f), kBlack, 0));
    EXPECT_TRUE(ColorNear(at(1.2f, 0.5f), kBlack, 0));
  }
}

TEST_F(RendererTest, ClipLimitsEveryDrawCall) {
  TexturePtr t = Solid(0xFF00FF00);
  Background(kBlack);
  ASSERT_TRUE(r->BeginFrame({}));
  // A later SetClip replaces the earlier one rather than intersecting with it: these two areas do
  // not overlap, yet the texture drawn under the second one must appear.
  r->SetClip(RectI{10, 10, 10, 10});
  r->Clear(kBlue);
  r->FillQuad(RectQuad(0, 0, 64, 64), Color{255, 0, 0, 128});
  r->SetClip(RectI{40, 40, 10, 10});
  r->DrawTexture(*t, RectQuad(0, 0, 64, 64), std::nullopt, kWhite);
  r->SetClip(std::nullopt);
  r->FillQuad(RectQuad(0, 60, 4, 4), kWhite);
  r->EndFrame();
  // Clear painted blue inside the clip, then half-transparent red went over it: red 128, and 127
  // of the blue left.
  EXPECT_TRUE(ColorNear(PixelAt(*r, 15, 15), Color{128, 0, 127, 255}));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 45, 45), kGreen, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 2, 62), kWhite, 0)) << "clearing the sub-clip restores the frame's";
  // These points lie outside both clips, some beside one of them in x or y alone, so a limit
  // missing on one axis would show.
  for (auto [x, y] : {std::pair{5, 5}, {25, 15}, {15, 25}, {35, 45}, {55, 55}}) {
    EXPECT_TRUE(ColorNear(PixelAt(*r, x, y), kBlack, 0)) << x << "," << y;
  }
}

TEST_F(RendererTest, ClipOutsideTheFrameDrawsNothing) {
  // An empty clip must not turn into "no clip" on its way to the driver.
  Background(kBlack);
  ASSERT_TRUE(r->BeginFrame(std::vector<RectI>{{0, 0, 8, 8}}));
  r->SetClip(RectI{30, 30, 5, 5});  // inside the canvas, outside this frame
  r->Clear(kRed);
  r->FillQuad(RectQuad(0, 0, 64, 64), kRed);
  r->EndFrame();
  // (32, 32) is inside the clip but outside the frame's region, and (4, 4) the reverse, so each
  // catches one of the two limits being ignored.
  EXPECT_TRUE(ColorNear(PixelAt(*r, 32, 32), kBlack, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 4, 4), kBlack, 0));
}

TEST_F(RendererTest, DirtyFrameRedrawsOnlyItsRegion) {
  Background(kBlue);
  const std::vector<RectI> dirty = {{8, 8, 4, 4}, {16, 16, 4, 4}, {60, 60, 20, 20}};
  ASSERT_TRUE(r->BeginFrame(dirty));
  // The rectangles span 8 to 80 on both axes; cut at 64 that leaves 56. Drawing is limited to this
  // union, so (30, 30) turns green although none of the three rectangles holds it.
  EXPECT_EQ(r->frame_clip(), (RectI{8, 8, 56, 56})) << "union of the rectangles, cut to the canvas";
  r->Clear(kRed);
  r->FillQuad(RectQuad(0, 0, 64, 64), kGreen);
  r->EndFrame();

  ASSERT_TRUE(r->BeginFrame(std::vector<RectI>{{8, 8, 4, 4}}));
  r->Clear(kRed);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 9, 9), kRed, 0));
  EXPECT_TRUE(ColorNear(PixelAt(*r, 30, 30), kGreen, 0)) << "kept from the frame before";
  EXPECT_TRUE(ColorNear(PixelAt(*r, 4, 4), kBlue, 0));
  // The rectangle covers 8 to 11, so 12 is the first pixel past it and keeps the green.
  EXPECT_TRUE(ColorNear(PixelAt(*r, 12, 12), kGreen, 0));
}

TEST_F(RendererTest, NothingDirtyDrawsAndCountsNothing) {
  // This finished frame is needed first: on a canvas not yet drawn, BeginDirtyFrame asks for a
  // full redraw even with no changes.
  Background(kBlue);
  const uint64_t frames = r->frames_drawn();
  const std::vector<RectI> none;
  const std::vector<RectI> empties = {{}, {5, 5, 0, 10}};
  // The second rectangle starts exactly at the canvas's exclusive right edge, so it covers no
  // pixel.
  const std::vector<RectI> outside = {{-50, -50, 10, 10}, {64, 0, 10, 10}};
  struct Case {
    const char* what;
    bool changed_list;  // BeginDirtyFrame rather than BeginFrame
    // The references bind to the vectors above, which must therefore outlive the array.
    const std::vector<RectI>& rects;
  } cases[] = {
      {"no changes", true, none},
      {"only empty rectangles", false, empties},
      {"only rectangles off the canvas", false, outside},
      {"empty rectangles as changes", true, empties},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty list means "nothing changed" to BeginDirtyFrame but "everything" to BeginFrame. A
    // non-empty list that covers no pixel must be refused by BeginFrame, not taken for the whole
    // canvas.
    EXPECT_FALSE(c.changed_list ? r->BeginDirtyFrame(c.rects) : r->BeginFrame(c.rects));
    // Draw calls and EndFrame after a refused begin must leave both the pixels and the counter
    // alone.
    r->Clear(kRed);
    r->FillQuad(RectQuad(0, 0, 64, 64), kRed);
    r->EndFrame();
    EXPECT_EQ(r->frames_drawn(), frames);
    EXPECT_TRUE(ColorNear(PixelAt(*r, 5, 5), kBlue, 0));
  }
  EXPECT_TRUE(r->BeginFrame(none)) << "an empty span asks for the whole canvas";
  EXPECT_EQ(r->frame_clip(), (RectI{0, 0, kSize, kSize}));
  r->EndFrame();
  EXPECT_EQ(r->frames_drawn(), frames + 1);
}

TEST_F(RendererTest, FirstFrameAndResizeRedrawEverything) {
  const std::vector<RectI> small = {{1, 1, 2, 2}};
  EXPECT_TRUE(r->BeginDirtyFrame({})) << "a new canvas has never been drawn";
  EXPECT_EQ(r->frame_clip(), (RectI{0, 0, kSize, kSize}));
  r->EndFrame();
  EXPECT_FALSE(r->BeginDirtyFrame({}));

  TexturePtr t = Solid(0xFF00FF00);
  r->Resize(100, 40);
  EXPECT_EQ(r->width(), 100);
  EXPECT_EQ(r->height(), 40);
  // The first frame after a resize ignores the small rectangle and covers all of the new canvas;
  // the next frame keeps to it again.
  ASSERT_TRUE(r->BeginFrame(small));
  EXPECT_EQ(r->frame_clip(), (RectI{0, 0, 100, 40}));
  r->Clear(kBlack);
  r->DrawTexture(*t, RectQuad(90, 30, 10, 10), std::nullopt, kWhite);  // textures survive the new canvas
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 95, 35), kGreen, 0));
  // A read larger than the canvas is cut to it, so the result holds 4000 pixels, not 40000.
  EXPECT_EQ(r->ReadPixels({0, 0, 200, 200}).size(), 100u * 40u);

  ASSERT_TRUE(r->BeginFrame(small));
  EXPECT_EQ(r->frame_clip(), (RectI{1, 1, 2, 2}));
  r->EndFrame();
  // The opening frame, the full one after the resize and the small one count; the refused
  // BeginDirtyFrame does not.
  EXPECT_EQ(r->frames_drawn(), 3u);
}

TEST_F(RendererTest, ScreenshotWritesThePngOfTheCanvas) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "render_shot";
  std::filesystem::create_directories(dir);
  const auto file = (dir / "canvas.png").string();
  // Unequal sides and three different channel values make swapped dimensions or swapped channels
  // visible in the file.
  r->Resize(48, 32);
  ASSERT_TRUE(r->BeginFrame({}));
  r->Clear(kWhite);
  r->FillQuad(RectQuad(0, 0, 24, 32), Color{10, 200, 30, 255});
  r->EndFrame();
  ASSERT_TRUE(r->Screenshot(file)) << r->last_error();

  SDL_Surface* loaded = IMG_Load(file.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // The loader picks a format to suit the file, so the pixels are converted to 32-bit ARGB before
  // being read as uint32_t.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(argb, nullptr);
  EXPECT_EQ(argb->w, 48);
  EXPECT_EQ(argb->h, 32);
  auto at = [&](int x, int y) {
    // The surface pitch is in bytes and may include padding, so it is divided by 4 to step in
    // pixels.
    return Unpack(static_cast<const uint32_t*>(argb->pixels)[y * argb->pitch / 4 + x]);
  };
  EXPECT_TRUE(ColorNear(at(5, 5), Color{10, 200, 30, 255}, 0));
  EXPECT_TRUE(ColorNear(at(40, 20), kWhite, 0));
  SDL_FreeSurface(argb);

  // A missing folder makes the screenshot fail, with the path in the error text.
  EXPECT_FALSE(r->Screenshot((dir / "no such folder" / "x.png").string()));
  EXPECT_NE(r->last_error().find("x.png"), std::string::npos) << r->last_error();
  std::filesystem::remove_all(dir);
}

TEST_F(RendererTest, BadTexturesAreEmptyAndReported) {
  const uint32_t px[4] = {};
  struct Case {
    const char* what;
    int w, h;
    const uint32_t* pixels;
    int pitch;
  } cases[] = {
      {"no size", 0, 0, px, 0},
      {"negative size", -2, 2, px, 8},
      {"no pixels", 2, 2, nullptr, 8},
      {"pitch shorter than a row", 2, 2, px, 4},
  };
  Background(kBlack);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bad arguments give an empty texture instead of null, so a caller can draw it without a
    // check; the reason is left in last_error. In the last case a row of 2 pixels needs 8 bytes
    // and the pitch offers 4.
    TexturePtr t = r->CreateTexture(c.w, c.h, c.pixels, c.pitch);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 0);
    EXPECT_NE(r->last_error(), "");
    ASSERT_TRUE(r->BeginFrame({}));
    r->DrawTexture(*t, RectQuad(0, 0, 64, 64), std::nullopt, kWhite);
    r->EndFrame();
    EXPECT_TRUE(ColorNear(PixelAt(*r, 10, 10), kBlack, 0));
  }
  EXPECT_EQ(r->PaintTexture(0, 10, [](cairo_t*) {})->width(), 0);
}

TEST_F(RendererTest, TexturesMayOutliveTheRenderer) {
  TexturePtr t = Solid(0xFF123456);
  TexturePtr label = r->RenderText("kept", TextStyle{});
  // The renderer goes first while both handles are still held, so their later release must not
  // depend on it.
  r.reset();
  EXPECT_EQ(t->width(), 4);
  t.reset();  // frees nothing twice (checked under the address sanitizer)
  label.reset();
}

TEST_F(RendererTest, TexturesOfAnotherRendererAreRefused) {
  auto other = Renderer::CreateHeadless(8, 8);
  ASSERT_NE(other, nullptr);
  std::vector<uint32_t> px(16, 0xFFFF0000);
  TexturePtr foreign = other->CreateTexture(4, 4, px.data(), 16);
  Background(kBlack);
  ASSERT_TRUE(r->BeginFrame({}));
  // The foreign texture is valid and opaque red, so a black canvas shows the draw was refused, and
  // last_error says so.
  r->DrawTexture(*foreign, RectQuad(0, 0, 64, 64), std::nullopt, kWhite);
  r->EndFrame();
  EXPECT_TRUE(ColorNear(PixelAt(*r, 2, 2), kBlack, 0));
  EXPECT_NE(r->last_error(), "");
}

}  // namespace
}  // namespace engine::render
