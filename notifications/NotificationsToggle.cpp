/*
 * Ties one settings row to the reminder switch held by GlimboNotifications. The component stores
 * no state of its own: a click flips the switch there, and SetDisplay then reads it back to paint
 * the label and the toggle image.
 */
#include "notifications/NotificationsToggle.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "notifications/GlimboNotifications.hpp"
#include "shell/SettingsScreen.hpp"

namespace notifications {

void NotificationsToggle::Awake() {
  if (auto* button = _button.get()) {
    // The listener belongs to the button, so it holds a weak reference and does nothing once this
    // component is gone.
    engine::WeakRef<NotificationsToggle> self(this);
    button->onClick.AddListener([self] {
      if (auto* me = self.get()) me->OnToggle();
    });
  }
}

// Repaints whenever the row is shown, since the switch may have changed while it was hidden.
void NotificationsToggle::OnEnable() { SetDisplay(); }

void NotificationsToggle::OnToggle() {
  GlimboNotifications::Toggle();
  SetDisplay();
}

void NotificationsToggle::SetDisplay() {
  const bool on = _notificationsEnabled();
  if (auto* text = _text.get()) text->SetColor(on ? _enabledColor : _disabledColor);
  if (auto* image = _switch.get()) shell::PaintSettingsToggle(*image, on);
}

bool NotificationsToggle::_notificationsEnabled() const { return GlimboNotifications::Enabled(); }

NotificationsToggle& AddNotificationsToggle(engine::GameObject& settingsScreen) {
  shell::SettingsToggle row = shell::AddSettingsToggle(settingsScreen, "Notifications", "Reminders");
  // Wired before it wakes, so Awake finds its parts.
  row.row->SetActive(false);
  auto& toggle = row.row->AddComponent<NotificationsToggle>();
  toggle._button = row.button;
  toggle._text = row.label;
  toggle._switch = row.toggle;
  row.row->SetActive(true);
  return toggle;
}

}  // namespace notifications
