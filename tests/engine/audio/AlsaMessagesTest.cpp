// libasound's own complaints reach the log, not standard error.

#include "engine/audio/AlsaMessages.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "base/log/Log.hpp"

namespace {

TEST(AlsaMessages, AnUnknownDeviceIsLoggedNotPrinted) {
  // Loaded at run time, so a machine without the library skips the test instead of failing it.
  void* library = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) GTEST_SKIP() << "no libasound here";
  using PcmOpen = int (*)(void** pcm, const char* name, int stream, int mode);
  auto open = reinterpret_cast<PcmOpen>(::dlsym(library, "snd_pcm_open"));
  ASSERT_NE(open, nullptr);

  engine::RouteAlsaMessagesToLog();
  // Emptied after routing and before the failing open, so a match below can only come from this
  // call.
  engine::log::ClearLines();
  void* pcm = nullptr;
  EXPECT_NE(open(&pcm, "brightpip-no-such-device", 0, 0), 0);
  bool logged = false;
  // Tag and device name must stand in the same line.
  for (const std::string& line : engine::log::LastLines(20))
    logged = logged || (line.find("[alsa]") != std::string::npos &&
                        line.find("brightpip-no-such-device") != std::string::npos);
  EXPECT_TRUE(logged);
  ::dlclose(library);
}

}  // namespace
