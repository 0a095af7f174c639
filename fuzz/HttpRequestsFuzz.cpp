// Whatever a client writes on one connection to the server: the front's
// framing, the library's request parsing, the routes, the identity pool.
#include "fuzz/FuzzServer.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The status of each reply in `replies` (one after another, each with its Content-Length).
std::vector<int> Statuses(std::string_view replies) {
  std::vector<int> out;
  while (replies.size() >= 12 && replies.substr(0, 9) == "HTTP/1.1 ") {
    out.push_back(std::atoi(std::string(replies.substr(9, 3)).c_str()));
    const auto headEnd = replies.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) break;
    std::string head(replies.substr(0, headEnd));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto length = head.find("\r\ncontent-length:");
    const std::size_t bodyBytes =
        length == std::string::npos ? 0 : std::strtoull(head.c_str() + length + 17, nullptr, 10);
    if (headEnd + 4 + bodyBytes > replies.size()) break;
    replies.remove_prefix(headEnd + 4 + bodyBytes);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply =
      fuzzing::FuzzServer::Get().Exchange(std::string_view(reinterpret_cast<const char*>(data), size));
  // Whatever comes back is an HTTP answer, never a stray byte, and no
  // request is the server's own fault (its exception handler answers 500).
  if (!reply.empty() && reply.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
  for (int status : Statuses(reply))
    if (status == 500) __builtin_trap();
  return 0;
}
