#pragma once
// A client socket that sends exactly the bytes a test gives it, from any
// loopback address (127.0.0.2 is another client as far as the server sees),
// and reads what comes back with a limit of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace server::testing {

// The head includes its closing blank line. The status stays 0 when the head does not start with
// "HTTP/1.".
struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
};

class RawConnection {
public:
    explicit RawConnection(int port, const std::string& from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one; only the source address is chosen.
        // This bind has to come before connect.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        // Small pieces go out at once instead of being held back and merged, which matters to
        // tests that send a request in parts.
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~RawConnection() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the server into a false result instead of a SIGPIPE that ends the test process.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // The server sees the end of input, while its reply can still be read.
    void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Everything until the server closes, or until `limit` passes.
    std::string ReadUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
        // The deadline is fixed once, so a server that trickles bytes cannot extend it.
        const auto until = std::chrono::steady_clock::now() + limit;
        std::string out;
        while (true) {
            if (!WaitReadable(until)) break;
            char chunk[16384];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // An error such as a reset counts as closed too, and the bytes read so far are
            // returned.
            if (n <= 0) {
                if (closed) *closed = true;
                return out;
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
        if (closed) *closed = false;
        return out;
    }

    // One reply framed by Content-Length; nullopt when none is complete before `limit`.
    std::optional<RawReply> ReadReply(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            // The buffer is searched before any wait, since the previous call may have left a
            // whole reply in it.
            const std::size_t headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                RawReply reply;
                reply.head = buffer_.substr(0, headEnd + 4);
                // Without a Content-Length the body is taken as empty and any further bytes stay
                // buffered.
                std::size_t length = 0;
                for (std::string_view key : {"Content-Length: ", "content-length: "})
                    if (auto at = reply.head.find(key); at != std::string::npos)
                        length = std::stoul(reply.head.substr(at + key.size()));
                // With a 100-byte head and a length of 20, 120 bytes are needed; byte 121 belongs
                // to the next reply.
                if (buffer_.size() >= headEnd + 4 + length) {
                    reply.body = buffer_.substr(headEnd + 4, length);
                    buffer_.erase(0, headEnd + 4 + length);
                    // In "HTTP/1.1 200 OK" the three status digits start at index 9.
                    if (reply.head.rfind("HTTP/1.", 0) == 0) reply.status = std::stoi(reply.head.substr(9, 3));
                    return reply;
                }
            }
            if (!WaitReadable(until)) return std::nullopt;
            char chunk[16384];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // The time left is held at zero or more because a negative poll timeout waits for ever.
        // After the deadline, data that has already arrived is still seen.
        return ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

}  // namespace server::testing
