#pragma once
// The reminder set behind the player's on/off switch. Off cancels every
// reminder of the set by the id it was posted under and keeps the set out of
// the background pass; on posts it again from that moment.

#include <string>
#include <vector>

namespace notifications {

class GlimboNotifications {
 public:
  static const std::vector<std::string>& _ids();
  static constexpr const char* kEnabledKey = "LocalNotificationsEnabled";

  // Read once per run from the stored switch (on when absent).
  static bool Enabled();
  static void SetEnabled(bool enabled);
  static void Toggle();
  static void TryScheduleNotifications();
  static void UnscheduleNotifications();
  // The list has just been loaded: the switch takes hold of it.
  static void OnListLoaded();

  static void ResetProcessState();
};

}  // namespace notifications

// The switch for native code.
extern "C" bool GlimboNotificationsEnabled();
