#pragma once
// Puts the notification wiring into the main scene: the setup component,
// the one-shot scheduler of the reminder set, the settings row, and the
// driver's "notifications" command.

#include <vector>

#include "engine/core/Signal.hpp"

namespace engine {
class GameObject;
class Scene;
namespace automation {
class Registry;
}
}  // namespace engine

namespace notifications {

struct NotificationsSetup {
  bool useLocalConfig = false;                   // the packaged list instead of the server's
  engine::GameObject* settingsScreen = nullptr;  // where the switch goes (none: no switch)
};

void InstallNotifications(engine::Scene& scene, const NotificationsSetup& setup);

// {"do":"notifications"}: whether the list is loaded, the switch, the last
// message the opening notification handed on, and each definition's state.
[[nodiscard]] engine::Connection RegisterNotificationCommands(engine::automation::Registry& registry);

}  // namespace notifications
