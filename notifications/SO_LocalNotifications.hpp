#pragma once
// The definitions and channels packaged with the app.

#include <optional>
#include <string_view>
#include <vector>

#include "packages/localnotifications/NotificationModel.hpp"

namespace notifications {

class SO_LocalNotifications {
 public:
  std::vector<Ostrel::Notifications::NotificationConfig> Notifications;
  std::vector<Ostrel::Notifications::NotificationChannel> NotificationChannels;

  // The packaged definitions marked for Android, in order, made once.
  const Ostrel::Notifications::ScheduledNotifications& AndroidNotifications();

  // The asset as packaged with this build.
  static SO_LocalNotifications Packaged();
  static std::string_view PackagedText();

 private:
  std::optional<Ostrel::Notifications::ScheduledNotifications> _androidNotifications;
};

}  // namespace notifications
