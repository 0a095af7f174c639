#pragma once
// Sits on a canvas root and makes its children live in reference units: the
// root gets scale = screen / reference (blended between width and height
// matching) and a rectangle of screen / scale, so a layout made for the
// 1080x1920 phone fills any window.
//   factor = 2 ^ lerp(log2(sw / rw), log2(sh / rh), match)
// The root is placed on the screen (or, with useSafeArea, on the safe area).

#include "engine/core/Component.hpp"
#include "engine/core/Math.hpp"

namespace engine::ui {

class CanvasScaler : public Component {
 public:
  static constexpr Vec2 kPhoneReference{1080, 1920};

  Vec2 referenceResolution() const { return reference_; }
  void SetReferenceResolution(Vec2 r);
  // 0: match the width, 1: match the height.
  float matchWidthOrHeight() const { return match_; }
  void SetMatchWidthOrHeight(float m);
  bool useSafeArea() const { return use_safe_area_; }
  void SetUseSafeArea(bool on);

  float scaleFactor() const { return factor_; }
  // The factor for a screen size (pure).
  static float ScaleFactorFor(Vec2 screen, Vec2 reference, float match);

  // Re-reads the screen size and places the root (also done every frame).
  void Apply();

 protected:
  void Awake() override { Apply(); }
  void LateUpdate() override { Apply(); }

 private:
  Vec2 reference_ = kPhoneReference;
  float match_ = 0.5f;
  bool use_safe_area_ = false;
  float factor_ = 1.0f;
};

}  // namespace engine::ui
