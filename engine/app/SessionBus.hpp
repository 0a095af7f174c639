#pragma once
// Without a session bus, the first D-Bus call of the process (SDL makes some
// at video start: input methods, the screen saver) starts one of its own
// through dbus-launch, and that daemon outlives the game. Called before SDL
// starts: the user's bus stays as found (less any "autolaunch:" address), or
// is named when it sits at its usual place; with none, an address that fails
// at once is set instead, for the process and whatever it starts.

#include <string>

namespace engine {

// What was decided, for the log.
std::string AvoidAutolaunchedBus();

// The value used when there is no bus: no transport of that name exists.
inline constexpr const char* kNoSessionBus = "disabled:";

}  // namespace engine
