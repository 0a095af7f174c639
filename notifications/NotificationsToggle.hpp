#pragma once
// The settings row that switches the reminder set on and off: its label
// shows the state in colour, its switch in position.

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/render/Renderer.hpp"

namespace engine {
class GameObject;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace notifications {

class NotificationsToggle final : public engine::Component {
 public:
  engine::WeakRef<engine::ui::Button> _button;
  engine::WeakRef<engine::ui::Text> _text;
  engine::WeakRef<engine::ui::Image> _switch;
  engine::render::Color _enabledColor{0, 255, 0, 255};
  engine::render::Color _disabledColor{128, 128, 128, 255};

  void OnToggle();
  void SetDisplay();
  bool _notificationsEnabled() const;

 protected:
  void Awake() override;
  void OnEnable() override;
};

// Adds the row to the settings screen.
NotificationsToggle& AddNotificationsToggle(engine::GameObject& settingsScreen);

}  // namespace notifications
