/*
 * Checks the window placement arithmetic and the recognition of software renderers by name, using
 * tables of plain values and no window. FitWindow gets the wanted size, the usable area, a shape
 * and a title bar height; the expected rectangles are exact, and a second set of checks confirms
 * that the window lies inside the area.
 */
#include "engine/render/WindowFit.hpp"

#include <gtest/gtest.h>

#include "engine/render/DisplayProbe.hpp"

namespace {

using engine::render::FitWindow;
using engine::render::RectI;

// A 9:16 phone window on the displays players have; the rectangle is where
// the frame starts and the client area's size, so the client plus the title
// bar allowance must lie inside the usable area.
TEST(FitWindow, KeepsWhatFitsAndShrinksWhatDoesNotToThePhonesShape) {
  struct Case {
    const char* what;
    int want_w, want_h;
    RectI usable;
    int title_px;
    RectI expected;
  };
  // The first case centres as (1920 - 540) / 2 = 690 and (1080 - 48 - 960) / 2 = 36. At 1280x800
  // the client has 752 rows, so the width is 752 * 9 / 16 = 423 and x is 857 / 2, cut to 428.
  const Case cases[] = {
      {"fits as asked, centred", 540, 960, {0, 0, 1920, 1080}, 48, {690, 36, 540, 960}},
      {"a panel on top moves the middle", 540, 960, {0, 40, 1920, 1040}, 48, {690, 56, 540, 960}},
      {"1280x800: shrinks to the height", 540, 960, {0, 0, 1280, 800}, 48, {428, 0, 423, 752}},
      {"1366x768 less a 32 px panel", 540, 960, {0, 32, 1366, 736}, 48, {489, 32, 387, 688}},
      {"a remembered landscape size that fits stays", 900, 600, {0, 0, 1280, 800}, 48, {190, 76, 900, 600}},
      {"a remembered square too tall becomes phone-shaped", 1000, 1000, {0, 0, 1280, 800}, 48, {428, 0, 423, 752}},
      {"too wide for a narrow screen", 2000, 900, {0, 0, 1024, 2000}, 0, {0, 90, 1024, 1820}},
      {"a second monitor to the right", 540, 960, {1920, 0, 1280, 1024}, 48, {2290, 8, 540, 960}},
      {"nothing to fit into still gives a window", 540, 960, {0, 0, 0, 0}, 48, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    // 1080 and 1920 are the shape to shrink to. It matters when the wanted size does not fit;
    // 900x600 fits and stays landscape.
    const RectI got = FitWindow(c.want_w, c.want_h, c.usable, 1080, 1920, c.title_px);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    // The 1x1 fallback cannot lie inside an area of no size, so that case skips the bounds checks.
    if (c.usable.w > 0) {
      EXPECT_GE(got.x, c.usable.x) << c.what;
      EXPECT_GE(got.y, c.usable.y) << c.what;
      EXPECT_LE(got.x + got.w, c.usable.x + c.usable.w) << c.what;
      EXPECT_LE(got.y + c.title_px + got.h, c.usable.y + c.usable.h) << c.what;
    }
  }
}

TEST(FitWindow, WithoutAShapeKeepsTheAskedOne) {
  // A shape of 0 by 0 keeps the wanted proportions: 1600 halved to 800 turns 1000 into 500.
  const RectI got = FitWindow(1600, 1000, {0, 0, 800, 1000}, 0, 0, 0);
  EXPECT_EQ(got.w, 800);
  EXPECT_EQ(got.h, 500);
}

TEST(DisplayProbe, NamesMesasSoftwareRasterisers) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // The AMD name contains "LLVM" too, so matching that word alone would wrongly mark a hardware
  // driver as software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::render::IsSoftwareRasteriser(c.renderer), c.software) << c.renderer;
  EXPECT_FALSE(engine::render::IsSoftwareRasteriser(nullptr));
}

}  // namespace
