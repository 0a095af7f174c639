#pragma once
// The real back end inside a fuzz program: started once on a throwaway data
// folder, fed whole connections through a socket pair on the fuzzing thread
// (the front, the library's parsing, the routes and the functions all run as
// they do for a client), and one player with credentials for signed calls.

#include <string>
#include <string_view>

namespace fuzzing {

class FuzzServer {
 public:
  static FuzzServer& Get();

  // Sends `bytes` as everything a client writes on one connection (then it
  // half-closes) and returns all the server wrote back.
  std::string Exchange(std::string_view bytes);

  // A signed POST of `body` to `path` (service "lambda" or "execute-api") as
  // the fuzz player, in wire form.
  std::string SignedPost(const std::string& service, const std::string& path, const std::string& query,
                         std::string_view body) const;

  const std::string& Uid() const { return uid_; }

 private:
  FuzzServer();
  std::string uid_ = "fuzz-player-1";
};

}  // namespace fuzzing
