/*
 * Paints paths, gradients and text with cairo on in-memory surfaces and checks the stored pixels.
 * Canvas owns a surface with its context and reads pixels or the bounds of the ink back. Colours
 * are compared in premultiplied form, which for the opaque ones is the plain colour. Paths are set
 * on the context first and consumed by the fill or stroke that follows, unless the call asks to
 * keep them.
 */
#include "engine/render/Vector.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/engine/render/PixelTestUtil.hpp"

namespace engine::render {
namespace {

// A cairo image surface to paint on and read back (premultiplied pixels).
class Canvas {
 public:
  Canvas(int w, int h)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  // The context holds its own reference to the surface, so both have to be released.
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  // The premultiplied pixel as stored.
  Color At(int x, int y) {
    // Cairo requires a flush before its pixel memory is read directly, as drawing may still be
    // pending.
    cairo_surface_flush(surface_);
    const auto* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // The stride is in bytes and can exceed the row's pixels, so it is added before the cast.
    return Unpack(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
  }
  // Bounds of pixels with any ink.
  RectI InkBounds() {
    const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    // The box starts empty, and Union has to treat that as nothing; otherwise the bounds would
    // stretch to (0, 0).
    RectI box;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y).a > 0) box = Union(box, RectI{x, y, 1, 1});
    return box;
  }

 private:
  // Members are initialised in declaration order, and cr_ is created from surface_, so it must
  // stay second.
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

constexpr Color kClear{0, 0, 0, 0};

TEST(Paint, RoundedRectangleLeavesItsCornersOut) {
  struct Case {
    double radius;
    bool corner_inked;
  } cases[] = {{0, true}, {10, false}, {500, false}};  // 500: cut to a capsule
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    Canvas canvas(60, 40);
    paint::RoundedRectPath(canvas.cr(), 0, 0, 60, 40, c.radius);
    paint::Fill(canvas.cr(), kRed);
    EXPECT_TRUE(ColorNear(canvas.At(30, 20), kRed, 0));
    EXPECT_TRUE(ColorNear(canvas.At(30, 1), kRed, 0)) << "straight edges stay";
    // With radius 10 the nearest corner of pixel (1, 1) is (2, 2), about 11.3 from the arc's
    // centre at (10, 10), so not even a faint edge reaches it.
    EXPECT_EQ(canvas.At(1, 1).a > 0, c.corner_inked);
    EXPECT_EQ(canvas.At(58, 38).a > 0, c.corner_inked);
  }
}

TEST(Paint, GradientsRunBetweenTheirStops) {
  const std::array<paint::GradientStop, 2> stops = {{{0, kRed}, {1, kBlue}}};
  Canvas linear(101, 10);
  cairo_rectangle(linear.cr(), 0, 0, 101, 10);
  paint::FillLinearGradient(linear.cr(), {0, 0}, {101, 0}, stops);
  EXPECT_TRUE(ColorNear(linear.At(0, 5), kRed, 4));
  // The centre of pixel 50 is at 50.5, half of 101, so both stops weigh the same.
  EXPECT_TRUE(ColorNear(linear.At(50, 5), Color{127, 0, 127, 255}, 4));
  EXPECT_TRUE(ColorNear(linear.At(100, 5), kBlue, 4));

  Canvas radial(41, 41);
  cairo_rectangle(radial.cr(), 0, 0, 41, 41);
  paint::FillRadialGradient(radial.cr(), {20.5f, 20.5f}, 0, 20, stops);
  EXPECT_TRUE(ColorNear(radial.At(20, 20), kRed, 10));
  // Pixel centre (20.5, 0.5) is exactly 20 from the middle, on the outer circle.
  EXPECT_TRUE(ColorNear(radial.At(20, 0), kBlue, 10));
  EXPECT_TRUE(ColorNear(radial.At(0, 0), kBlue, 0)) << "beyond the outer circle the last stop holds";
}

TEST(Paint, FillThenStrokeTheSamePath) {
  Canvas canvas(40, 40);
  paint::RoundedRectPath(canvas.cr(), 10, 10, 20, 20, 4);
  // Keeping the path gives Stroke its outline. The 2-pixel line is centred on the edge at y = 10
  // and covers 9 to 11, so row 10 is fully black.
  paint::Fill(canvas.cr(), kWhite, /*keep_path=*/true);
  paint::Stroke(canvas.cr(), kBlack, 2);
  EXPECT_TRUE(ColorNear(canvas.At(20, 20), kWhite, 0));
  EXPECT_TRUE(ColorNear(canvas.At(20, 10), kBlack, 0)) << "the outline on the edge";
  EXPECT_TRUE(ColorNear(canvas.At(20, 5), kClear, 0));
  // The path is gone after the stroke: another fill paints nothing.
  paint::Fill(canvas.cr(), kRed);
  EXPECT_TRUE(ColorNear(canvas.At(20, 20), kWhite, 0));
}

TEST(Paint, TextIsCentredOnItsPoint) {
  const char* texts[] = {"\xE2\x99\xA0", "\xE2\x99\xA5", "\xE2\x99\xA3", "\xE2\x99\xA6", "A", "10"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Canvas canvas(80, 80);
    // The point is away from the canvas's middle, so text centred on the canvas instead would
    // fail.
    const paint::InkBox ink = paint::DrawTextCentered(canvas.cr(), text, 40, {30, 50}, kBlack);
    EXPECT_GT(ink.width, 10);
    EXPECT_GT(ink.height, 10);
    const paint::InkBox measured = paint::MeasureInk(canvas.cr(), text, 40);
    EXPECT_DOUBLE_EQ(measured.width, ink.width);
    const RectI box = canvas.InkBounds();
    ASSERT_FALSE(box.empty());
    // InkBounds counts faint edge pixels too, so the box can be slightly larger than the measured
    // ink.
    EXPECT_NEAR(box.x + box.w / 2.0, 30, 1.5);
    EXPECT_NEAR(box.y + box.h / 2.0, 50, 1.5);
    EXPECT_NEAR(box.w, ink.width, 2);
  }
}

}  // namespace
}  // namespace engine::render
