#include "engine/core/Math.hpp"

namespace engine {

bool Corners::Contains(Vec2 q) const {
  // A quad squeezed to a sliver (a card seen edge-on) covers nothing.
  float twice_area = 0;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = p[i], b = p[(i + 1) % 4];
    twice_area += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(twice_area) < 1e-2f) return false;
  float sign = 0;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = p[i], b = p[(i + 1) % 4];
    float cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    if (cross == 0) continue;
    if (sign == 0) {
      sign = cross;
    } else if ((cross > 0) != (sign > 0)) {
      return false;
    }
  }
  return sign != 0;
}

Affine2 Affine2::RotationDegrees(float deg) {
  // y points down, so a counter-clockwise turn on screen maps x=(1,0) to (cos, -sin).
  float r = deg * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {c, -s, s, c, 0, 0};
}

bool Affine2::Inverse(Affine2& out) const {
  float det = Determinant();
  if (std::fabs(det) < 1e-12f) {
    out = Affine2{};
    return false;
  }
  float inv = 1.0f / det;
  out.a = d * inv;
  out.b = -b * inv;
  out.c = -c * inv;
  out.d = a * inv;
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

}  // namespace engine
