#pragma once
// A pressable control: a click while interactable (itself and every canvas
// group above) invokes onClick. Its target graphic (the Graphic on the same
// object unless set) is tinted by state: normal, pressed, disabled.

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/Listeners.hpp"

namespace engine::ui {

class Graphic;

class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
 public:
  Listeners<> onClick;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool on);
  // Interactable, and no canvas group above forbids it.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }

  Graphic* targetGraphic() const;
  void SetTargetGraphic(Graphic* g);

  render::Color normalTint{255, 255, 255, 255};
  render::Color pressedTint{200, 200, 200, 255};
  render::Color disabledTint{200, 200, 200, 128};

  // As a click would, when interactable.
  void Press();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void Awake() override { ApplyTint(); }
  void LateUpdate() override { ApplyTint(); }
  void OnDisable() override;
  void OnApplicationFocus(bool focused) override;

 private:
  void ApplyTint();

  bool interactable_ = true;
  bool pressed_ = false;
  WeakRef<Graphic> target_;
  bool target_set_ = false;
};

}  // namespace engine::ui
