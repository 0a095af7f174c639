/*
 * Lets one process own a data folder through a Unix socket inside it. Claim first tries to
 * connect: if that works, it sends its link and returns nothing; otherwise it binds and listens
 * there itself. The owner then blocks in WaitForSender or drains connections with Poll. A
 * descriptor of -1 marks an owner without a socket, for which both return at once. The destructor
 * removes the socket file, so the object must outlive the need for the claim.
 */
#include "app/SingleInstance.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

bool Address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // The path and its terminating null must both fit, hence >= and the + 1 below.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<SingleInstance> SingleInstance::Claim(const std::filesystem::path& dataDir, const std::string& link) {
  const auto path = dataDir / kSocketName;
  sockaddr_un addr{};
  // A folder too deep for a socket path: no hand-off, the game runs alone.
  if (!Address(path, addr)) return SingleInstance(-1, {});

  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    if (::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // A game runs here: hand over and leave.
      SendAll(probe, link.substr(0, kMaxMessageBytes) + "\n");
      ::close(probe);
      return std::nullopt;
    }
    ::close(probe);
  }
  // Nobody answers: a socket left by a game that died is taken over.
  ::unlink(path.c_str());
  // Non-blocking, so that accept4 in Poll fails at once when the queue is empty and ends its loop.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SingleInstance(-1, {});
  const mode_t before = ::umask(077);  // only this user may talk to the game
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(before);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return SingleInstance(-1, {});
  }
  return SingleInstance(fd, path);
}

// The source keeps -1, so its destructor leaves the socket file to the new owner.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SingleInstance::~SingleInstance() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

bool SingleInstance::WaitForSender(int timeoutMs, int stopFd) const {
  if (fd_ < 0) return false;
  pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
  // A timeout, an interrupted wait or stopFd alone gives false; a waiting sender wins over stopFd.
  return ::poll(p, stopFd >= 0 ? 2 : 1, timeoutMs) > 0 && (p[0].revents & POLLIN);
}

void SingleInstance::Poll(const std::function<void(const std::string&)>& received) {
  if (fd_ < 0) return;
  while (true) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;  // nobody waiting
    // The sender writes one short line and closes: read it with a short deadline.
    timeval timeout{0, 200 * 1000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    char buffer[512];
    while (text.size() <= kMaxMessageBytes) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find('\n') != std::string::npos) break;
    }
    ::close(client);
    if (text.size() > kMaxMessageBytes) continue;
    // A start without a link sends just "\n", which becomes an empty text here.
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    received(text);
  }
}

}  // namespace app
