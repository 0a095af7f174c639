#pragma once
// One game per data folder: the first start listens on a local socket in the
// folder; a second start hands its link (or just "come forward") to the first
// and exits. The running game reads what arrives between frames.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

class SingleInstance {
 public:
  static constexpr const char* kSocketName = "brightpip.sock";
  static constexpr std::size_t kMaxMessageBytes = 4096;

  // Either the claim on the folder (this start is the game) or nothing when
  // a game already runs there, in which case `link` (maybe empty) was handed to it.
  static std::optional<SingleInstance> Claim(const std::filesystem::path& dataDir, const std::string& link);
  ~SingleInstance();
  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;

  // Takes what other starts sent: a link, or an empty text for "come forward".
  void Poll(const std::function<void(const std::string& link)>& received);
  // Blocks until another start connects, `stopFd` turns readable or
  // `timeoutMs` passes (-1: no limit); true only for a sender.
  bool WaitForSender(int timeoutMs, int stopFd = -1) const;

 private:
  SingleInstance(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace app
