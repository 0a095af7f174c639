/*
 * Holds back the reminder set until the definitions are in. The wait watches a static flag, so
 * this component needs no reference to the setup component.
 */
#include "notifications/NotificationScheduler.hpp"

#include "notifications/GlimboNotifications.hpp"
#include "notifications/LocalNotificationSetup.hpp"

namespace notifications {

void NotificationScheduler::Start() { StartRoutine(WaitForDefinitions()); }

engine::Routine NotificationScheduler::WaitForDefinitions() {
  engine::WaitUntil loaded([] { return LocalNotificationSetup::Initialized; });
  co_await loaded;
  GlimboNotifications::TryScheduleNotifications();
}

}  // namespace notifications
