/*
 * Turns the button's pressed and interactable flags into a tint on its target graphic. The pointer
 * handlers change pressed_ and then call ApplyTint, which reads the state afresh, so a flag must
 * be written before that call. A click goes through Press, which checks the state again before it
 * invokes onClick.
 */
#include "engine/ui/Button.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Graphic.hpp"

namespace engine::ui {

void Button::SetInteractable(bool on) {
  if (on == interactable_) return;
  interactable_ = on;
  if (!on) pressed_ = false;
  ApplyTint();
}

bool Button::IsInteractable() const {
  return interactable_ && CanvasGroup::InteractableAt(gameObject());
}

Graphic* Button::targetGraphic() const {
  // Once a target has been set, even to null, the graphic on the same object is no longer the
  // fallback.
  if (target_set_) return target_.get();
  return GetComponent<Graphic>();
}

void Button::SetTargetGraphic(Graphic* g) {
  // ApplyTint reaches only the current target, so the old one is put back to white here.
  if (Graphic* old = targetGraphic(); old && old != g) old->SetTint({255, 255, 255, 255});
  target_ = g;
  target_set_ = true;
  ApplyTint();
}

void Button::ApplyTint() {
  Graphic* g = targetGraphic();
  if (!g) return;
  g->SetTint(!IsInteractable() ? disabledTint : pressed_ ? pressedTint : normalTint);
}

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  pressed_ = true;
  ApplyTint();
}

void Button::OnPointerUp(PointerEventData&) {
  pressed_ = false;
  ApplyTint();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::OnDisable() {
  pressed_ = false;
  ApplyTint();
}

void Button::OnApplicationFocus(bool focused) {
  if (!focused && pressed_) {
    pressed_ = false;
    ApplyTint();
  }
}

}  // namespace engine::ui
