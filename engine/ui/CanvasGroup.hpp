#pragma once
// Controls a whole subtree at once: its alpha multiplies down to every
// graphic below, interactable=false makes the buttons and fields below
// ignore the pointer, blocksRaycasts=false lets the pointer pass through the
// subtree to what lies beneath.

#include "engine/core/Component.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/tween/Tween.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

class CanvasGroup : public Component, public IRaycastFilter, public IAlpha {
 public:
  float alpha() const override { return alpha_; }
  void SetAlpha(float a) override;
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  bool blocksRaycasts() const { return blocks_raycasts_; }
  void SetBlocksRaycasts(bool on) { blocks_raycasts_ = on; }

  // The combined effect of the enabled groups on an object and its ancestors.
  static float AlphaAt(const GameObject& object);
  static bool InteractableAt(const GameObject& object);
  static bool BlocksRaycastsAt(const GameObject& object);

  bool IsRaycastLocationValid(Vec2) const override { return blocks_raycasts_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocks_raycasts_ = true;
};

}  // namespace engine::ui
