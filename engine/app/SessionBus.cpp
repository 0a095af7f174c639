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
    // The addresses are tried in turn; an "autolaunch:" among them would
    // start a daemon when the others fail, so it is dropped.
    std::string kept;
    std::string_view rest(given);
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      const std::string_view one = rest.substr(0, end);
      if (!one.empty() && one.rfind("autolaunch:", 0) != 0) kept += (kept.empty() ? "" : ";") + std::string(one);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!kept.empty()) {
      if (kept != given) ::setenv(kVariable, kept.c_str(), 1);
      return "session bus: from the environment";
    }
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
