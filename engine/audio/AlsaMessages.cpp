/*
 * Looks libasound up at run time and installs a handler that turns its messages into log lines.
 */
#include "engine/audio/AlsaMessages.hpp"

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/log/Log.hpp"

namespace engine {

namespace {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetErrorHandler = int (*)(ErrorHandler);

void ToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  (void)file;
  (void)line;
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Text beyond 511 characters is cut, since vsnprintf keeps the last byte for the terminator.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string message = std::string(function ? function : "") + ": " + text;
  if (err) message += " (error " + std::to_string(err) + ")";
  log::Write(log::Level::Debug, "alsa", message);
}

}  // namespace

void RouteAlsaMessagesToLog() {
  // The static's initializer runs once, even with concurrent callers, so later calls neither
  // reopen the library nor retry after a failure.
  static const bool routed = [] {
    // Kept loaded: SDL opens the same library by the same name and so
    // shares its handler.
    void* library = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return false;
    auto set = reinterpret_cast<SetErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    // A symbol that was not found is null, so it is tested before the call.
    return set && set(&ToLog) == 0;
  }();
  (void)routed;
}

}  // namespace engine

#else

namespace engine {
void RouteAlsaMessagesToLog() {}
}  // namespace engine

#endif
