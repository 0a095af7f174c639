#include "engine/app/SessionBus.hpp"

#include <cstdlib>
#include <string_view>

#if defined(__unix__) && !defined(__ANDROID__)
#include <sys/stat.h>
#define BRIGHTPIP_SESSION_BUS 1
#endif

namespace engine {

std::string AvoidAutolaunchedBus() {
#if defined(BRIGHTPIP_SESSION_BUS)
  constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";
  if (const char* given = std::getenv(kVariable); given && *given) {
    // "autolaunch:" is asked for by name; anything else names a bus.
    return std::string_view(given) == "autolaunch:" ? "session bus: autolaunch, as the environment asks"
                                                    : "session bus: from the environment";
  }
  // Where a systemd (or elogind) session keeps the user's bus.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      const std::string address = "unix:path=" + socket;
      ::setenv(kVariable, address.c_str(), 1);
      return "session bus: the user's, at " + socket;
    }
  }
  ::setenv(kVariable, kNoSessionBus, 1);
  return "session bus: none (none is started either)";
#else
  return "session bus: not used here";
#endif
}

}  // namespace engine
