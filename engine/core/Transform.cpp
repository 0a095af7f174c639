/*
 * Turns anchors, pivot, offset, rotation and scale into a size and a world matrix, computed only
 * when asked for. Each setter returns early on an equal value, otherwise calls Changing, writes
 * the field and calls Invalidate, in that order. Getters of derived values go through Refresh,
 * which brings the parent up to date first and then fills the caches.
 */
#include "engine/core/Transform.hpp"

#include <cmath>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"

namespace engine {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

// Runs before the write, while the old placement still holds. Inactive objects are skipped because
// they are not drawn.
void Transform::Changing() {
  if (owner_->activeInHierarchy()) owner_->world().dirty().Track(*owner_);
}

void Transform::Invalidate() {
  // valid_ implies the parent is valid, so an invalid node has no valid descendants.
  if (!valid_) return;
  valid_ = false;
  for (std::size_t i = 0; i < owner_->childCount(); ++i) owner_->GetChild(i)->transform().Invalidate();
}

// Example: a 200x100 parent with pivot (0.5, 0.5) has pr = {-100, -50, 200, 100}. Anchors (0,0) to
// (1,1) span all of it, sizeDelta (-20, -10) makes the size 180x90, and with a centred pivot the
// reference point is (0, 0).
void Transform::Refresh() const {
  if (valid_) return;
  RectF pr;
  Affine2 parent_world;
  if (const Transform* p = parent()) {
    p->Refresh();
    Vec2 ps = p->size_cache_;
    pr = {-p->pivot_.x * ps.x, -p->pivot_.y * ps.y, ps.x, ps.y};
    parent_world = p->world_cache_;
  } else {
    Vec2 c = owner_->world().canvasSize();
    pr = {0, 0, c.x, c.y};
  }
  Vec2 amin = pr.min() + anchor_min_.Scaled(pr.size());
  Vec2 amax = pr.min() + anchor_max_.Scaled(pr.size());
  size_cache_ = (amax - amin) + size_delta_;
  // The pivot picks the point between the anchors from which the anchored position is measured.
  Vec2 ref = amin + (amax - amin).Scaled(pivot_);
  local_position_cache_ = ref + anchored_;

  // Read from right to left: scale first, then rotation, then the horizontal squeeze, then the
  // move. Swapping squeeze and rotation would tilt the flip axis along with the card.
  Affine2 local = Affine2::Translation(local_position_cache_) *
                  Affine2::Scale({std::cos(rotation_y_ * kDegToRad), 1.0f}) *
                  Affine2::RotationDegrees(rotation_) * Affine2::Scale(scale_);
  world_cache_ = parent_world * local;
  valid_ = true;
}

Vec2 Transform::AnchorReference() const {
  Refresh();
  return local_position_cache_ - anchored_;
}

Vec2 Transform::localPosition() const {
  Refresh();
  return local_position_cache_;
}

void Transform::SetLocalPosition(Vec2 p) {
  Vec2 ref = AnchorReference();
  if (ref + anchored_ == p) return;
  Changing();
  // Only the offset is stored. With the reference at x = 100, a local x of 130 is kept as 30.
  anchored_ = p - ref;
  Invalidate();
}

void Transform::SetLocalRotation(float degrees) {
  if (degrees == rotation_) return;
  Changing();
  rotation_ = degrees;
  Invalidate();
}

void Transform::SetLocalRotationY(float degrees) {
  if (degrees == rotation_y_) return;
  Changing();
  rotation_y_ = degrees;
  Invalidate();
}

void Transform::SetLocalScale(Vec2 s) {
  if (s == scale_) return;
  Changing();
  scale_ = s;
  Invalidate();
}

void Transform::SetAnchorMin(Vec2 a) { SetAnchors(a, anchor_max_); }
void Transform::SetAnchorMax(Vec2 a) { SetAnchors(anchor_min_, a); }

void Transform::SetAnchors(Vec2 min, Vec2 max) {
  if (min == anchor_min_ && max == anchor_max_) return;
  Changing();
  anchor_min_ = min;
  anchor_max_ = max;
  Invalidate();
}

void Transform::SetPivot(Vec2 p) {
  if (p == pivot_) return;
  Changing();
  pivot_ = p;
  Invalidate();
}

void Transform::SetAnchoredPosition(Vec2 p) {
  if (p == anchored_) return;
  Changing();
  anchored_ = p;
  Invalidate();
}

void Transform::SetSizeDelta(Vec2 d) {
  if (d == size_delta_) return;
  Changing();
  size_delta_ = d;
  Invalidate();
}

Vec2 Transform::size() const {
  Refresh();
  return size_cache_;
}

void Transform::SetSize(Vec2 s) {
  RectF pr = parentRect();
  // Part of the size that the anchors already give: a parent 200 wide with anchors at 0.25 and
  // 0.75 spans 100, so a width of 150 needs a delta of 50.
  Vec2 anchor_span = (anchor_max_ - anchor_min_).Scaled(pr.size());
  SetSizeDelta(s - anchor_span);
}

void Transform::Stretch() {
  SetAnchors({0, 0}, {1, 1});
  SetSizeDelta({0, 0});
  SetAnchoredPosition({0, 0});
}

RectF Transform::rect() const {
  Vec2 s = size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

RectF Transform::parentRect() const {
  if (const Transform* p = parent()) return p->rect();
  Vec2 c = owner_->world().canvasSize();
  return {0, 0, c.x, c.y};
}

const Affine2& Transform::localToWorld() const {
  Refresh();
  return world_cache_;
}

bool Transform::worldToLocal(Affine2& out) const { return localToWorld().Inverse(out); }

Vec2 Transform::InverseTransformPoint(Vec2 world) const {
  Affine2 inv;
  if (!worldToLocal(inv)) return {0, 0};
  return inv.Apply(world);
}

Vec2 Transform::position() const { return localToWorld().translation(); }

void Transform::SetPosition(Vec2 world) {
  // For a root, parent space is world space, so the point is used as it is.
  Vec2 local = world;
  if (const Transform* p = parent()) {
    Affine2 inv;
    if (!p->worldToLocal(inv)) return;  // a flat parent has no inverse; keep the place
    local = inv.Apply(world);
  }
  SetLocalPosition(local);
}

Corners Transform::worldCorners() const {
  const Affine2& m = localToWorld();
  RectF r = rect();
  Corners c;
  c.p[0] = m.Apply({r.x, r.y});
  c.p[1] = m.Apply({r.xMax(), r.y});
  c.p[2] = m.Apply({r.xMax(), r.yMax()});
  c.p[3] = m.Apply({r.x, r.yMax()});
  return c;
}

float Transform::worldRotation() const {
  const Affine2& m = localToWorld();
  // With y pointing down, a counter-clockwise turn gives a negative b, hence the minus. At 30
  // degrees a = 0.866 and b = -0.5, which reads back as 30.
  return std::atan2(-m.b, m.a) / kDegToRad;
}

Vec2 Transform::lossyScale() const {
  const Affine2& m = localToWorld();
  float sx = std::sqrt(m.a * m.a + m.b * m.b);
  float sy = std::sqrt(m.c * m.c + m.d * m.d);
  // A mirrored matrix does not tell which axis was flipped, so y takes the sign: a scale of (-2,
  // 1) reads as (2, -1), with worldRotation giving a half turn.
  if (m.Determinant() < 0) sy = -sy;
  return {sx, sy};
}

}  // namespace engine
