#pragma once
// Small 2D maths for the scene: points, rectangles and affine maps. Screen
// space is canvas pixels, y down, origin top-left.

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  friend constexpr bool operator==(Vec2, Vec2) = default;

  // Component-wise product (anchors times sizes).
  constexpr Vec2 Scaled(Vec2 o) const { return {x * o.x, y * o.y}; }
  float Length() const { return std::sqrt(x * x + y * y); }
  constexpr float LengthSquared() const { return x * x + y * y; }
  static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};

// Axis-aligned rectangle: x,y is the top-left corner.
struct RectF {
  float x = 0, y = 0, w = 0, h = 0;

  constexpr float xMax() const { return x + w; }
  constexpr float yMax() const { return y + h; }
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + w, y + h}; }
  constexpr Vec2 size() const { return {w, h}; }
  constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  constexpr bool empty() const { return !(w > 0 && h > 0); }
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr bool Overlaps(const RectF& o) const {
    return !empty() && !o.empty() && x < o.xMax() && o.x < xMax() && y < o.yMax() && o.y < yMax();
  }
  // Smallest rectangle holding both; an empty side is ignored.
  static RectF Union(const RectF& a, const RectF& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.xMax(), b.xMax()), y1 = std::max(a.yMax(), b.yMax());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  static RectF FromMinMax(Vec2 lo, Vec2 hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }
  friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// Four corners, in order top-left, top-right, bottom-right, bottom-left of
// the object's own rectangle (after rotation they need not be axis aligned).
struct Corners {
  std::array<Vec2, 4> p{};

  RectF Bounds() const {
    Vec2 lo = p[0], hi = p[0];
    for (const Vec2& q : p) {
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    return RectF::FromMinMax(lo, hi);
  }
  // Inside the (convex) quad, edges included.
  bool Contains(Vec2 q) const;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2 Translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine2 Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static Affine2 RotationDegrees(float deg);

  constexpr Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  constexpr float Determinant() const { return a * d - b * c; }
  // This after o: (this * o)(p) = this(o(p)).
  constexpr Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // False when the map squeezes the plane flat (a card seen edge-on).
  bool Inverse(Affine2& out) const;
  constexpr Vec2 translation() const { return {tx, ty}; }
};

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

}  // namespace engine
