/*
 * Assembles the notification objects in a scene and exposes their state to the automation driver.
 * Installation builds one holder object with the setup and scheduler components, and adds the
 * settings row if a screen was given. The command side keeps the last message heard in a static
 * record, which the "notifications" command reads together with the live state each time it runs.
 */
#include "notifications/NotificationsInstall.hpp"

#include <boost/json/array.hpp>

#include "common/OstrelCommon.hpp"
#include "engine/automation/Command.hpp"
#include "engine/automation/Registry.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "notifications/GlimboNotifications.hpp"
#include "notifications/LocalNotificationSetup.hpp"
#include "notifications/NotificationScheduler.hpp"
#include "notifications/NotificationsToggle.hpp"
#include "packages/localnotifications/LocalNotification.hpp"

namespace notifications {

namespace {
// What the opening notification handed on last (the driver reports it).
struct Heard {
  // Empty until a message arrives, which the command reports as null; a message that is an empty
  // string stays distinct from that.
  std::optional<std::string> message;
  engine::Connection connection;
};
Heard& LastHeard() {
  static Heard h;
  return h;
}
}  // namespace

void InstallNotifications(engine::Scene& scene, const NotificationsSetup& setup) {
  engine::GameObject* holder = scene.CreateRoot("LocalNotificationSetup", false);
  auto& component = holder->AddComponent<LocalNotificationSetup>();
  component._useLocalConfig = setup.useLocalConfig;
  holder->AddComponent<NotificationScheduler>();
  // Activated last, so the components wake with _useLocalConfig already set.
  holder->SetActive(true);
  if (setup.settingsScreen) AddNotificationsToggle(*setup.settingsScreen);
}

engine::Connection RegisterNotificationCommands(engine::automation::Registry& registry) {
  // Forgets what an earlier registration heard, so a new driver session starts with a null
  // message.
  LastHeard().message.reset();
  // The subscription lives in the static record, apart from the returned connection, which covers
  // only the command.
  LastHeard().connection = Ostrel::OstrelCommon::OnMessageData().Subscribe(
      [](const std::string& message) { LastHeard().message = message; });
  return registry.AddCommand("notifications", [](engine::automation::Command& c, engine::automation::Driver&) {
    using Ostrel::Notifications::LocalNotification;
    c.reply()["loaded"] = LocalNotificationSetup::Initialized;
    c.reply()["enabled"] = GlimboNotifications::Enabled();
    if (LastHeard().message)
      c.reply()["message"] = *LastHeard().message;
    else
      c.reply()["message"] = nullptr;
    boost::json::array defs;
    for (const auto& d : LocalNotification::DebugConfigs())
      defs.push_back(boost::json::object{{"guid", d.guid}, {"scheduled", d.Scheduled}, {"scheduledId", d.ScheduledId}});
    c.reply()["definitions"] = std::move(defs);
  });
}

}  // namespace notifications
