// Whatever a client writes on one connection to the server: the front's
// framing, the library's request parsing, the routes, the identity pool.
#include "fuzz/FuzzServer.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply =
      fuzzing::FuzzServer::Get().Exchange(std::string_view(reinterpret_cast<const char*>(data), size));
  // Whatever comes back is an HTTP answer, never a stray byte, and no
  // request is the server's own fault (its exception handler answers 500).
  if (!reply.empty() && reply.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
  if (reply.find("HTTP/1.1 500 ") != std::string::npos) __builtin_trap();
  return 0;
}
