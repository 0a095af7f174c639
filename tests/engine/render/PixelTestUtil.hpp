/*
 * Reads single pixels back from a renderer as colours and compares them with a tolerance.
 * ColorNear returns an assertion result, so a failed check prints both colours through the stream
 * operator.
 */
#pragma once
// Reading canvas pixels back in render tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "engine/render/Renderer.hpp"

namespace engine::render {

inline std::ostream& operator<<(std::ostream& os, const Color& c) {
  // The channels are bytes, which a stream would print as characters without the casts to int.
  return os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

inline Color Unpack(uint32_t argb) {
  // Alpha is in the top byte, and each cast keeps the lowest eight bits after the shift:
  // 0xFF336699 gives r 0x33, g 0x66, b 0x99 and a 0xFF.
  return Color{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

inline Color PixelAt(Renderer& r, int x, int y) {
  auto px = r.ReadPixels({x, y, 1, 1});
  // A read that does not return exactly one pixel gives transparent black instead of reading out
  // of range.
  return px.size() == 1 ? Unpack(px[0]) : Color{0, 0, 0, 0};
}

// Blending rounds differently per back end; a few levels either way is the same colour.
inline ::testing::AssertionResult ColorNear(const Color& actual, const Color& expected, int tolerance = 3) {
  auto off = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
      off(actual.a, expected.a)) {
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
  }
  return ::testing::AssertionSuccess();
}

inline Quad RectQuad(float x, float y, float w, float h) {
  // Corners run from (x, y) along the width, then the height, and back round.
  return Quad{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};

}  // namespace engine::render
