#pragma once
// Placement of a GameObject: one type for UI elements and cards alike.
//
// Space: canvas pixels, y down, origin at the top-left of the canvas. An
// object's local frame has its origin at its pivot. Every object has a
// rectangle: its size comes from its anchors (fractions of the parent's
// rectangle, 0,0 = the parent's top-left, 1,1 = bottom-right) plus
// sizeDelta; anchoredPosition places the pivot relative to the anchors'
// reference point. localPosition is the same placement seen from the
// parent's pivot; setting either keeps the other in step. A root's parent
// rectangle is the canvas, whose origin is the canvas's top-left corner.
//
// Local to parent = translate(localPosition) * squeezeX(cos rotationY)
//                   * rotateZ(rotation) * scale(localScale)
// rotation (about z) is in degrees, positive counter-clockwise on screen;
// rotationY (about the vertical axis) squeezes the width by its cosine, as a
// card flip does (past 90 degrees the picture is mirrored).
//
// Every change marks the object visually dirty (see DirtyRegion).

#include "engine/core/Math.hpp"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  // Local placement.
  Vec2 localPosition() const;
  void SetLocalPosition(Vec2 p);
  float localRotation() const { return rotation_; }
  void SetLocalRotation(float degrees);
  float localRotationY() const { return rotation_y_; }
  void SetLocalRotationY(float degrees);
  Vec2 localScale() const { return scale_; }
  void SetLocalScale(Vec2 s);
  void SetLocalScale(float s) { SetLocalScale(Vec2{s, s}); }

  // Rectangle.
  Vec2 anchorMin() const { return anchor_min_; }
  Vec2 anchorMax() const { return anchor_max_; }
  void SetAnchorMin(Vec2 a);
  void SetAnchorMax(Vec2 a);
  void SetAnchors(Vec2 min, Vec2 max);
  Vec2 pivot() const { return pivot_; }
  // Moves the rectangle around the (fixed) anchored position.
  void SetPivot(Vec2 p);
  Vec2 anchoredPosition() const { return anchored_; }
  void SetAnchoredPosition(Vec2 p);
  Vec2 sizeDelta() const { return size_delta_; }
  void SetSizeDelta(Vec2 d);
  // Size of the own rectangle in local units.
  Vec2 size() const;
  // Sets sizeDelta so that the rectangle gets this size under the current anchors.
  void SetSize(Vec2 size);
  // Anchors on the parent's corners, no size delta, no offset: fills the parent.
  void Stretch();
  // Own rectangle in local units (relative to the pivot).
  RectF rect() const;
  // The parent's rectangle in the parent's local units (the canvas for a root).
  RectF parentRect() const;

  // World (= screen) space.
  Vec2 position() const;
  void SetPosition(Vec2 world);
  const Affine2& localToWorld() const;
  // False (and identity) when the object is squeezed flat.
  bool worldToLocal(Affine2& out) const;
  Vec2 TransformPoint(Vec2 local) const { return localToWorld().Apply(local); }
  // A point in world space in this object's local units (the origin when flat).
  Vec2 InverseTransformPoint(Vec2 world) const;
  // Corners of rect() on screen: top-left, top-right, bottom-right, bottom-left.
  Corners worldCorners() const;
  RectF worldBounds() const { return worldCorners().Bounds(); }
  // Rotation about z and scale as seen on screen (lossy under skew).
  float worldRotation() const;
  Vec2 lossyScale() const;

 private:
  friend class GameObject;
  friend class World;
  void Changing();     // before a change: dirty bookkeeping
  void Invalidate();   // after a change: caches of the subtree
  void Refresh() const;
  Vec2 AnchorReference() const;  // where anchoredPosition is measured from, in parent units

  GameObject* owner_;
  Vec2 anchored_{0, 0};
  float rotation_ = 0;
  float rotation_y_ = 0;
  Vec2 scale_{1, 1};
  Vec2 anchor_min_{0.5f, 0.5f};
  Vec2 anchor_max_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 size_delta_{0, 0};

  // Derived, refreshed lazily. valid_ implies the parent's cache is valid.
  mutable bool valid_ = false;
  mutable Vec2 size_cache_{0, 0};
  mutable Vec2 local_position_cache_{0, 0};
  mutable Affine2 world_cache_{};
};

}  // namespace engine
