// Which session bus a window start uses: the one it was given, the user's
// at its usual place, or none at all (never one launched for it).

#include "engine/app/SessionBus.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A value of nullopt removes the variable and an empty string sets it to nothing, so the cases can
// tell an absent address from an empty one. The last argument of setenv makes it overwrite what
// the case before left.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

// Copies the value, since a later setenv or unsetenv may invalidate the pointer getenv returned.
std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(SessionBus, KeepsAGivenBusNamesTheUsersAndOtherwiseSetsOneThatFails) {
  // Taken before the loop, because each case overwrites both variables; they are put back at the
  // end for whatever runs next in this process.
  const auto saved_address = Get("DBUS_SESSION_BUS_ADDRESS");
  const auto saved_runtime = Get("XDG_RUNTIME_DIR");
  const fs::path with_bus = fs::temp_directory_path() / ("bus-yes-" + std::to_string(::getpid()));
  const fs::path without_bus = fs::temp_directory_path() / ("bus-no-" + std::to_string(::getpid()));
  fs::create_directories(with_bus);
  fs::create_directories(without_bus);
  // A listening socket where a session keeps the user's bus.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = (with_bus / "bus").string();
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  // bind creates the socket file, so the folder must exist by now.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Same name as the real socket but an ordinary file, so finding something called "bus" is not
  // enough.
  std::ofstream(without_bus / "bus") << "not a socket";

  struct Case {
    const char* what;
    std::optional<std::string> address, runtime;
    std::string expected;
  };
  const Case cases[] = {
      {"a bus in the environment stays", "unix:path=/run/user/1000/bus", with_bus.string(),
       "unix:path=/run/user/1000/bus"},
      {"autolaunch is never taken", "autolaunch:", std::nullopt, engine::kNoSessionBus},
      {"autolaunch behind a real bus is dropped", "unix:path=/run/user/1000/bus;autolaunch:", std::nullopt,
       "unix:path=/run/user/1000/bus"},
      {"autolaunch alone gives way to the user's bus", "autolaunch:", with_bus.string(), "unix:path=" + socket_path},
      {"the user's bus at its usual place is named", std::nullopt, with_bus.string(), "unix:path=" + socket_path},
      {"an empty address counts as none", "", with_bus.string(), "unix:path=" + socket_path},
      {"a file that is no socket is no bus", std::nullopt, without_bus.string(), engine::kNoSessionBus},
      {"no runtime folder: no bus, and none is started", std::nullopt, std::nullopt, engine::kNoSessionBus},
  };
  for (const Case& c : cases) {
    SetOrUnset("DBUS_SESSION_BUS_ADDRESS", c.address);
    SetOrUnset("XDG_RUNTIME_DIR", c.runtime);
    // The returned text must be non-empty in each case, including the one where the given address
    // stays as it was.
    EXPECT_FALSE(engine::AvoidAutolaunchedBus().empty()) << c.what;
    // The outcome is read back from the environment. The placeholder turns a missing variable into
    // a readable mismatch.
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS").value_or("<unset>"), c.expected) << c.what;
  }

  ::close(sock);
  fs::remove_all(with_bus);
  fs::remove_all(without_bus);
  SetOrUnset("DBUS_SESSION_BUS_ADDRESS", saved_address);
  SetOrUnset("XDG_RUNTIME_DIR", saved_runtime);
}

}  // namespace
