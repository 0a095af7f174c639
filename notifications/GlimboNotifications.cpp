#include "notifications/GlimboNotifications.hpp"

#include "base/notificationrules/NotificationRules.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "packages/localnotifications/LocalNotification.hpp"

namespace notifications {

namespace {
struct State {
  bool enabled = true;
  bool loadedPrefs = false;
  bool scheduled = false;
};
State& S() {
  static State s;
  return s;
}
using Ostrel::Notifications::LocalNotification;

void ApplyHoldBack() {
  LocalNotification::HoldBack(S().enabled ? std::vector<std::string>{} : GlimboNotifications::_ids());
}
}  // namespace

const std::vector<std::string>& GlimboNotifications::_ids() {
  return Ostrel::Notifications::rules::Packaged().reminderIds;
}

bool GlimboNotifications::Enabled() {
  if (!S().loadedPrefs) {
    S().enabled = Ostrel::LocalPrefs::GetBool(kEnabledKey, true);
    S().loadedPrefs = true;
  }
  return S().enabled;
}

void GlimboNotifications::SetEnabled(bool enabled) {
  Enabled();
  S().enabled = enabled;
  Ostrel::LocalPrefs::SetBool(kEnabledKey, enabled);
  ApplyHoldBack();
  // Off cancels whatever of the set is on the device, whoever posted it.
  if (!enabled)
    UnscheduleNotifications();
  else if (!S().scheduled)
    TryScheduleNotifications();
}

void GlimboNotifications::Toggle() { SetEnabled(!Enabled()); }

void GlimboNotifications::TryScheduleNotifications() {
  // Without a list nothing can be posted; the one-shot scheduler comes back once it is loaded.
  if (!Enabled() || S().scheduled || !LocalNotification::Loaded()) return;
  for (const auto& id : _ids()) {
    LocalNotification::ClearScheduled(id);
    LocalNotification::TryScheduleNotification(id);
  }
  S().scheduled = true;
}

void GlimboNotifications::UnscheduleNotifications() {
  for (const auto& id : _ids()) LocalNotification::ClearScheduled(id);
  S().scheduled = false;
}

void GlimboNotifications::OnListLoaded() {
  Enabled();
  ApplyHoldBack();
  // Switched off in an earlier run: nothing of the set may stay on the device.
  if (!S().enabled) UnscheduleNotifications();
}

void GlimboNotifications::ResetProcessState() { S() = State{}; }

}  // namespace notifications

extern "C" bool GlimboNotificationsEnabled() { return notifications::GlimboNotifications::Enabled(); }
