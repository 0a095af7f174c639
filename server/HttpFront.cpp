/*
 * Accepts connections, frames each HTTP request itself and hands only complete, checked requests
 * to the httplib routes. Bind opens the listening socket; Serve polls it and queues each admitted
 * socket for a worker. There Handle loops: Fill reads into in_, ParseHead and ScanChunks find the
 * request's end, Present passes those bytes to process_request, and Flush sends the reply.
 * ConnectionCounter decides admission, and Closer briefly holds refused plain sockets. Stop closes
 * one end of a pipe, waking the accept loop and idle connections together, then waits for Serve.
 * UseTls and Bind belong before Serve.
 */
#include "server/HttpFront.hpp"

#include "base/text/Strings.hpp"

#include "server/WorkerPool.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <variant>

namespace server {
namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

// Gives poll its timeout: a deadline already past yields 0, which makes poll return at once, and a
// distant one is cut to 60 seconds. Callers must therefore check the deadline themselves when poll
// reports nothing.
int MillisLeft(TimePoint deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// For a family other than IPv4 and IPv6 the text is empty and *port keeps its old value. A null
// port is allowed.
std::string AddressText(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (port) *port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        if (port) *port = ntohs(in6->sin6_port);
    }
    return text;
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The size test comes first because std::equal reads b for the whole length of a. The casts are
// needed since tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// A request the front could not accept, answered and then the connection closed.
struct Refusal {
    int status = 0;
    std::string message;
};

// Where one framed request ends, found before anything is handed on.
struct Framing {
    std::string method;
    std::string path;
    std::size_t headEnd = 0;                     // just past the blank line
    std::size_t end = 0;                         // just past the body
    std::size_t expectLine = std::string::npos;  // offset and size of an "Expect: 100-continue" line
    std::size_t expectLength = 0;
    bool chunked = false;
    // Stays 0 when no length is given, so a request with neither header ends at its blank line.
    std::uint64_t contentLength = 0;
};

// Checks the head in `head` (ending with the blank line). Body framing comes after.
std::optional<Refusal> ParseHead(std::string_view head, const FrontLimits& limits, Framing& out) {
    const Refusal bad{400, "Bad Request"};
    // The head ends with a blank line, so this search and the one in the loop below find a line
    // end.
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // Exactly two spaces are required. For "GET /a?x=1 HTTP/1.1" sp1 is 3 and sp2 is 10, so the
    // target is the six characters from 4 on and the path becomes "/a". A missing first space
    // carries over into sp2 and is refused with it.
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp1 == 0 || sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return bad;
    // Method and path are stored as soon as they are known, so a refusal further down can still
    // tell the refusal callback what was asked for.
    out.method = std::string(requestLine.substr(0, sp1));
    const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = requestLine.substr(sp2 + 1);
    if (target.empty() || (version != "HTTP/1.1" && version != "HTTP/1.0")) return bad;
    if (!std::all_of(out.method.begin(), out.method.end(), IsTokenChar)) return bad;
    out.path = std::string(target.substr(0, target.find('?')));

    std::optional<std::string_view> length;
    std::optional<std::string_view> encoding;
    std::size_t at = lineEnd + 2;
    while (at < head.size()) {
        lineEnd = head.find("\r\n", at);
        const std::string_view line = head.substr(at, lineEnd - at);
        if (line.empty()) break;
        // A continuation line, a line with no name or no colon: a proxy before
        // us may read these differently, so nothing of the request is trusted.
        if (line.front() == ' ' || line.front() == '\t') return Refusal{400, "Bad Request: folded header line"};
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return Refusal{400, "Bad Request: header line without a name"};
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Refusal{400, "Bad Request: bad header name"};
        // A lone CR or LF inside a line could be taken as a line end by another reader, which
        // would then see a different set of headers.
        if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) return bad;
        const std::string_view value = text::Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            // Repeats are accepted when their text is identical. The comparison is not numeric, so
            // 5 and 05 conflict.
            if (length && *length != value) return Refusal{400, "Bad Request: conflicting Content-Length"};
            length = value;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            if (encoding) return Refusal{400, "Bad Request: repeated Transfer-Encoding"};
            encoding = value;
        } else if (EqualsNoCase(name, "Expect") && EqualsNoCase(value, "100-continue")) {
            // The offset counts from the start of the head, which is also the start of the
            // buffered request, and the length includes the line end. Handle can thus cut the line
            // out without searching again.
            out.expectLine = at;
            out.expectLength = line.size() + 2;
        }
        at = lineEnd + 2;
    }
    out.headEnd = head.size();
    // Each header names its own end of the body. A peer that believed the other one would take
    // part of this body for the next request.
    if (length && encoding) return Refusal{400, "Bad Request: Content-Length together with Transfer-Encoding"};
    if (encoding) {
        // Only the single word is accepted; a list such as "gzip, chunked" gets the 501 too.
        if (!EqualsNoCase(*encoding, "chunked")) return Refusal{501, "Not Implemented: transfer coding"};
        if (version == "HTTP/1.0") return bad;
        out.chunked = true;
    }
    if (length) {
        if (length->empty() ||
            !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Refusal{400, "Bad Request: Content-Length"};
        // Any number of digits: a value past the limit is refused, never parsed into an overflow.
        std::string_view digits = *length;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        // Leading zeros are gone by now, so the digit count bounds the value: 18 digits stay below
        // 10^18, which fits 64 bits, and stoull cannot throw.
        if (digits.size() > 18) return Refusal{413, "Request Too Long"};
        out.contentLength = std::stoull(std::string(digits));
        if (out.contentLength > limits.maxBodyBytes) return Refusal{413, "Request Too Long"};
    }
    return std::nullopt;
}

// A chunked body from `from` in `bytes`: its end, nullopt while incomplete, or a refusal.
struct ChunkScan {
    std::size_t next = 0;  // where scanning resumes
    // Sum of the data in finished chunks, without size lines and separators; kept between calls so
    // the limit covers the whole body.
    std::uint64_t bodyBytes = 0;
    bool inTrailers = false;
};
// Can be called again each time the buffer has grown: scan moves on only past finished pieces, and
// it holds offsets because the buffer may be reallocated. For "5\r\nhello\r\n0\r\n\r\n" from 0,
// the size line ends at 1, the data at 8, and next becomes 10. The zero chunk moves next to 13,
// where the empty trailer line gives the end, 15.
std::variant<std::size_t, Refusal, std::monostate> ScanChunks(std::string_view bytes, ChunkScan& scan,
                                                              const FrontLimits& limits) {
    while (true) {
        const std::size_t lineEnd = bytes.find("\r\n", scan.next);
        if (lineEnd == std::string_view::npos) {
            // Bounds how much a client can send without ever ending a size or trailer line.
            if (bytes.size() - scan.next > 4096) return Refusal{400, "Bad Request: chunk line too long"};
            return std::monostate{};
        }
        const std::string_view line = bytes.substr(scan.next, lineEnd - scan.next);
        if (scan.inTrailers) {
            scan.next = lineEnd + 2;
            // The empty line closes the trailers and the body; the offset just past it is the end
            // of the request.
            if (line.empty()) return scan.next;
            if (line.front() == ' ' || line.front() == '\t' || line.find(':') == std::string_view::npos ||
                line.find(':') == 0)
                return Refusal{400, "Bad Request: trailer line"};
            continue;
        }
        // Anything after a semicolon is a chunk extension and is ignored.
        std::string_view size = line.substr(0, line.find(';'));
        size = text::Trim(size);
        if (size.empty() ||
            !std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return Refusal{400, "Bad Request: chunk size"};
        while (size.size() > 1 && size.front() == '0') size.remove_prefix(1);
        // Fifteen hex digits stay below 2^60, so the parse cannot overflow.
        if (size.size() > 15) return Refusal{413, "Request Too Long"};
        const std::uint64_t chunk = std::stoull(std::string(size), nullptr, 16);
        // Tested on the announced size, before the data is there, so an oversized chunk is refused
        // from its size line alone.
        if (scan.bodyBytes + chunk > limits.maxBodyBytes) return Refusal{413, "Request Too Long"};
        if (chunk == 0) {
            scan.inTrailers = true;
            scan.next = lineEnd + 2;
            continue;
        }
        const std::size_t dataEnd = lineEnd + 2 + chunk;
        // The data and its closing line end must both be present. Until then scan.next is left on
        // the size line, which is simply parsed again on the next call.
        if (bytes.size() < dataEnd + 2) return std::monostate{};
        // The line end has to sit exactly where the size says; otherwise size and data disagree
        // and the next chunk could not be located.
        if (bytes.substr(dataEnd, 2) != "\r\n") return Refusal{400, "Bad Request: chunk data"};
        scan.bodyBytes += chunk;
        scan.next = dataEnd + 2;
    }
}

}  // namespace

bool ConnectionCounter::TryOpen(const std::string& address) {
    std::lock_guard lock(mutex_);
    // The total binds unlimited addresses as well; they are spared only the per-address cap and
    // the reserve.
    if (total_ >= limits_.maxConnections) return false;
    const auto& free = limits_.unlimitedAddresses;
    const bool unlimited = std::find(free.begin(), free.end(), address) != free.end();
    auto it = perAddress_.find(address);
    const std::size_t held = it == perAddress_.end() ? 0 : it->second;
    if (!unlimited) {
        if (held >= limits_.perAddress) return false;
        // The last slots keep the door open for clients that have none yet
        // (health checks, new players); a small server keeps a small reserve.
        const std::size_t reserve = std::min(limits_.reserve, limits_.maxConnections / 8);
        // With 1024 connections and a reserve of 200, the reserve is cut to 1024 / 8 = 128. An
        // address that already holds one is then refused from a total of 896 on, while one holding
        // none gets in up to the last slot. Below 8 connections the reserve is 0.
        if (held > 0 && total_ + reserve >= limits_.maxConnections) return false;
    }
    // Unlimited addresses are counted too, so that Close works the same way for everyone.
    ++perAddress_[address];
    ++total_;
    return true;
}

// Must be called once for each successful TryOpen, with the same address text. An address not in
// the table changes nothing, which keeps total_ from dropping below zero.
void ConnectionCounter::Close(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = perAddress_.find(address);
    if (it == perAddress_.end()) return;
    // Entries leave the map at zero, so it holds only addresses with a connection open.
    if (--it->second == 0) perAddress_.erase(it);
    --total_;
}

std::size_t ConnectionCounter::Open() const {
    std::lock_guard lock(mutex_);
    return total_;
}

// One accepted socket (non-blocking), plain or TLS, with what has been read and not yet used.
class HttpFront::Connection final : public httplib::Stream {
public:
    // Takes over fd and ssl, which the destructor releases. The limits are kept by reference and
    // must outlive the connection.
    Connection(int fd, SSL* ssl, int stopFd, const FrontLimits& limits)
        : fd_(fd), ssl_(ssl), stopFd_(stopFd), limits_(limits) {}
    ~Connection() override {
        // SSL_shutdown sends its closing notice over the socket, so it must run before the close.
        // SSL_set_fd does not hand the socket to the SSL object, so SSL_free leaves the descriptor
        // to be closed here.
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }

    // Closed also stands for a read error, since either way nothing more can be read.
    enum class Got { Data, Closed, TimedOut, Stopped };

    // Returns true at once for a plain connection. Otherwise SSL_accept is repeated, waiting
    // between tries in the direction it asked for, because the socket is non-blocking and the
    // exchange takes several steps.
    bool Handshake(TimePoint deadline) {
        if (!ssl_) return true;
        while (true) {
            const int rc = SSL_accept(ssl_);
            if (rc == 1) return true;
            const int error = SSL_get_error(ssl_, rc);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (!WaitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, false)) return false;
                continue;
            }
            return false;
        }
    }

    // Appends what arrives before `deadline` to the buffer. With `stoppable`,
    // the server stopping ends the wait too (only between requests).
    Got Fill(TimePoint deadline, bool stoppable) {
        char chunk[16 * 1024];
        // Reads first and waits only when nothing is there. For TLS this is necessary: decrypted
        // bytes can already sit inside the SSL object, where poll on the socket would not show
        // them. It also means that a deadline already past still picks up bytes that have arrived.
        while (true) {
            ssize_t n = 0;
            int wants = POLLIN;
            if (ssl_) {
                n = SSL_read(ssl_, chunk, sizeof chunk);
                if (n <= 0) {
                    const int error = SSL_get_error(ssl_, static_cast<int>(n));
                    if (error == SSL_ERROR_ZERO_RETURN) return Got::Closed;
                    // TLS may have to send protocol data before it can go on reading, so the wait
                    // must then be for writability.
                    if (error == SSL_ERROR_WANT_WRITE)
                        wants = POLLOUT;
                    else if (error != SSL_ERROR_WANT_READ)
                        return Got::Closed;
                    // Presents the TLS retry as the plain socket's "nothing yet", so both kinds
                    // share the waiting code below.
                    n = -1;
                    errno = EAGAIN;
                }
            } else {
                n = ::recv(fd_, chunk, sizeof chunk, 0);
                if (n == 0) return Got::Closed;
            }
            if (n > 0) {
                in_.append(chunk, static_cast<std::size_t>(n));
                return Got::Data;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Got::Closed;
            const int waited = Wait(wants, deadline, stoppable);
            if (waited == 0) return Got::TimedOut;
            if (waited < 0) return Got::Stopped;
        }
    }

    bool SendNow(const char* data, std::size_t size) {
        while (size > 0) {
            // Set anew on each pass, so it limits how long the client may stall, not how long the
            // whole reply takes.
            const TimePoint deadline = SteadyClock::now() + limits_.writeTimeout;
            ssize_t n = 0;
            int wants = POLLOUT;
            if (ssl_) {
                // SSL_write takes an int length, so one call gets at most 1 GiB; the loop sends
                // the rest.
                n = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
                if (n <= 0) {
                    const int error = SSL_get_error(ssl_, static_cast<int>(n));
                    if (error == SSL_ERROR_WANT_READ)
                        wants = POLLIN;
                    else if (error != SSL_ERROR_WANT_WRITE)
                        return false;
                    n = -1;
                    errno = EAGAIN;
                }
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return;
                // otherwise SIGPIPE could end the whole process.
                n = ::send(fd_, data, size, MSG_NOSIGNAL);
            }
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (!WaitFor(wants, deadline, false)) return false;
        }
        return true;
    }
    // The buffer is emptied even when sending fails. An earlier failure in write keeps the result
    // false although the remaining bytes went out.
    bool Flush() {
        const bool ok = SendNow(out_.data(), out_.size());
        out_.clear();
        return ok && !failed_;
    }

    // The request bytes handed to the library, and where reading stands in them.
    void Present(std::string request) {
        request_ = std::move(request);
        at_ = 0;
    }

    // httplib::Stream: the library reads the framed request and writes its reply here.
    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char* ptr, size_t size) override {
        // At the end of the request this yields 0, which the library takes as end of input. It can
        // neither block on the network nor read into the next request, which is still in in_.
        const std::size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (failed_) return -1;
        out_.append(ptr, size);
        // Replies below 64 KiB collect here and leave with the Flush in Handle; larger ones go out
        // piece by piece, which bounds the memory held. Once a send fails, failed_ makes later
        // writes fail at once.
        if (out_.size() >= 64 * 1024 && !Flush()) failed_ = true;
        return failed_ ? -1 : static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp;
        port = remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp;
        port = localPort;
    }
    socket_t socket() const override { return fd_; }

    // After a refusal: no more writes, and what the client still sends is read
    // and dropped for a moment so that closing does not reset the reply away.
    void Linger() {
        if (ssl_) return;
        ::shutdown(fd_, SHUT_WR);
        // A fixed end for the whole loop: a client that keeps sending gets two seconds in all, or
        // 64 MiB, whichever runs out first.
        const TimePoint until = SteadyClock::now() + std::chrono::seconds(2);
        std::size_t dropped = 0;
        while (dropped < (64u << 20)) {
            // Emptied on each pass so that dropped input does not pile up in memory.
            in_.clear();
            if (Fill(until, false) != Got::Data) break;
            dropped += in_.size();
        }
        in_.clear();
    }

    std::string in_;
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;

private:
    // 1: ready, 0: timed out, -1: the server stops.
    int Wait(int events, TimePoint deadline, bool stoppable) {
        while (true) {
            pollfd fds[2] = {{fd_, static_cast<short>(events), 0}, {stopFd_, POLLIN, 0}};
            // The stop pipe is second in the array, so passing a count of 1 leaves it out for
            // waits that a stop must not cut short.
            const int rc = ::poll(fds, stoppable ? 2 : 1, MillisLeft(deadline));
            if (rc < 0 && errno == EINTR) continue;
            // A failing poll is reported as a timeout, which makes the callers give up instead of
            // looping.
            if (rc < 0) return 0;
            if (fds[0].revents != 0) return 1;  // data first: a request that arrived is answered
            if (stoppable && fds[1].revents != 0) return -1;
            // poll can return before the deadline because MillisLeft caps it: 90 seconds are
            // waited as 60 and then 30.
            if (SteadyClock::now() >= deadline) return 0;
        }
    }
    bool WaitFor(int events, TimePoint deadline, bool stoppable) { return Wait(events, deadline, stoppable) == 1; }

    int fd_;
    SSL* ssl_;
    int stopFd_;
    const FrontLimits& limits_;
    std::string request_;
    std::size_t at_ = 0;
    std::string out_;
    bool failed_ = false;
};

// A connection refused at the door is closed only once the client has sent
// what it was sending (or after a second): closing a socket with unread bytes
// resets the connection, and a reset can destroy the 503 before the client
// reads it. One thread holds a bounded number of them; past that they close at once.
class HttpFront::Closer {
public:
    Closer() {
        // Non-blocking at both ends: the loop can drain the pipe until it is empty, and Wake
        // cannot stall the accepting thread. If the pipe cannot be made, poll ignores the -1 and
        // the loop runs on its 100 ms timeout instead.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { Loop(); });
    }
    ~Closer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        Wake();
        // The thread has to end before held_ is walked, or both could close the same descriptor.
        thread_.join();
        for (const Held& h : held_) ::close(h.fd);
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }
    void Add(int fd) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || held_.size() + added_.size() >= kMost) {
                ::close(fd);
                return;
            }
            added_.push_back({fd, SteadyClock::now() + std::chrono::seconds(1)});
        }
        Wake();
    }

private:
    static constexpr std::size_t kMost = 1024;
    struct Held {
        int fd;
        TimePoint until;
    };
    // A failed write is ignored: when the pipe is full it is readable already, and the loop wakes
    // anyway.
    void Wake() {
        if (wake_[1] >= 0) [[maybe_unused]]
            ssize_t n = ::write(wake_[1], "x", 1);
    }
    void Loop() {
        char scratch[4096];
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                // New sockets are taken over under the lock, so the poll and the reads below run
                // without holding up Add.
                held_.insert(held_.end(), added_.begin(), added_.end());
                added_.clear();
            }
            // The wake pipe takes slot 0, so held_[i] belongs to fds[i + 1]. This holds because
            // held_ is replaced only after the loop over it.
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            for (const Held& h : held_) fds.push_back({h.fd, POLLIN, 0});
            // With nothing held it sleeps until an Add or the stop wakes it.
            ::poll(fds.data(), fds.size(), held_.empty() && wake_[0] >= 0 ? -1 : 100);
            // The wake bytes must be drained, or each following poll would return at once.
            if (fds[0].revents & POLLIN)
                while (::read(wake_[0], scratch, sizeof scratch) > 0) {
                }
            const TimePoint now = SteadyClock::now();
            std::vector<Held> kept;
            for (std::size_t i = 0; i < held_.size(); ++i) {
                // Expiry is looked at after each poll, and the 100 ms timeout makes sure that
                // happens when all clients stay silent.
                bool done = now >= held_[i].until;
                if (!done && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(held_[i].fd, scratch, sizeof scratch, MSG_DONTWAIT);
                    // A result of 0 means the client has closed, and a real error ends it too.
                    // Data that was read is just dropped and the socket is kept for another pass.
                    done = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                }
                if (done)
                    ::close(held_[i].fd);
                else
                    kept.push_back(held_[i]);
            }
            held_.swap(kept);
        }
    }

    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Held> added_;
    std::vector<Held> held_;  // the loop's own
    bool stopping_ = false;
    std::thread thread_;
};

HttpFront::HttpFront(FrontLimits limits, RefusalFiller refusal)
    : limits_(std::move(limits)), refusal_(std::move(refusal)), counter_(limits_), closer_(std::make_unique<Closer>()) {
    set_keep_alive_max_count(limits_.maxRequestsPerConnection);
    // The cast truncates, so 500 ms would become 0; the library is given at least one second.
    // Handle applies limits_.keepAlive itself at full precision.
    set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.keepAlive).count()));
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

HttpFront::~HttpFront() {
    // Waits for Serve to return, so the accept loop no longer uses the pipe, the listening socket
    // or the TLS context when they are released.
    Stop();
    if (tls_) SSL_CTX_free(tls_);
    if (stopPipe_[0] >= 0) ::close(stopPipe_[0]);
    if (stopPipe_[1] >= 0) ::close(stopPipe_[1]);
    if (listen_ >= 0) ::close(listen_);
}

bool HttpFront::UseTls(const std::string& certFile, const std::string& keyFile) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Partial writes let SSL_write report progress after part of a large reply, which SendNow
    // needs for its stall timeout. The second mode allows a retry from a different buffer address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        // OpenSSL keeps errors in a per-thread queue that SSL_get_error consults, so leftovers
        // could distort the result of a later call on this thread.
        ERR_clear_error();
        SSL_CTX_free(ctx);
        return false;
    }
    // The old context is dropped only once the new one has loaded completely; a failed call
    // changes nothing.
    if (tls_) SSL_CTX_free(tls_);
    tls_ = ctx;
    return true;
}

// Returns the port actually in use, or -1. The resolved addresses are tried in order, and the
// first one that can be both bound and listened on wins.
int HttpFront::Bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (a->ai_family == AF_INET6) {
            // With V6ONLY off an IPv6 wildcard socket takes IPv4 clients too; they show up with
            // the mapped prefix that Serve strips.
            int no = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        }
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    // Asked of the kernel, since with port 0 it picked the number.
    localAddress_ = AddressText(local, &localPort_);
    listen_ = fd;
    return localPort_;
}

// Runs on the accepting thread and so must not wait for the client. A TLS client gets a bare
// close, because it could read a reply only after a handshake.
void HttpFront::Refuse(int fd) {
    // Over the limits: said plainly and at once, so the client backs off instead of waiting.
    if (!tls_) {
        static const std::string kBusy = [] {
            const std::string body = "{\"message\":\"Too many connections.\"}";
            return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
                   "Connection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        }();
        // Sent without waiting; the result is ignored because the connection ends either way.
        [[maybe_unused]] ssize_t sent = ::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        closer_->Add(fd);
        return;
    }
    ::close(fd);
}

void HttpFront::Serve() {
    {
        std::lock_guard lock(mutex_);
        if (listen_ < 0 || stopping_) return;
        // Set under the mutex that Stop takes: either Stop comes first and Serve returns above, or
        // Stop sees serving_ and waits for the end.
        serving_ = true;
        // Connections beyond the workers wait for one; their deadlines start when served.
        const std::size_t most = std::max<std::size_t>(1, limits_.workers ? limits_.workers : limits_.maxConnections);
        workers_ = std::make_unique<WorkerPool>(std::min<std::size_t>(most, 4), most);
    }
    // Takes connections until the queue is empty, which gives true. False means accept4 failed in
    // another way, and errno is left for the caller to look at.
    auto acceptAll = [&] {
        while (true) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            // The accepted socket must be non-blocking, since Connection tries each read and write
            // before it waits.
            const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            int port = 0;
            std::string address = AddressText(peer, &port);
            // IPv4 clients of a dual-stack socket count as their IPv4 address.
            if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos) address = address.substr(7);
            if (!counter_.TryOpen(address)) {
                Refuse(fd);
                continue;
            }
            // The slot is given back only after Handle has returned, when the socket is closed, so
            // the count does not run below what is really open.
            workers_->enqueue([this, fd, address = std::move(address), port] {
                Handle(fd, address, port);
                counter_.Close(address);
            });
        }
    };
    // Without this the last accept4 of a round would block on an empty queue, and a stop would go
    // unnoticed.
    const int flags = ::fcntl(listen_, F_GETFL);
    ::fcntl(listen_, F_SETFL, flags | O_NONBLOCK);
    while (!stopping_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            // Out of descriptors, the waiting client keeps the socket readable and poll returns at
            // once; the pause avoids a busy loop until a connection ends.
            if (!acceptAll() && errno == EMFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Clients the kernel had already connected sent their requests to a
    // running server: they are served too, then nobody more.
    acceptAll();
    ::close(listen_);
    listen_ = -1;
    // Comes before serving_ is cleared, because Stop returns on that flag and its caller then
    // takes down what the workers use.
    workers_->shutdown();
    std::lock_guard lock(mutex_);
    serving_ = false;
    idle_.notify_all();
}

void HttpFront::Stop() {
    std::unique_lock lock(mutex_);
    // The exchange lets just one caller close the pipe. Closing the write end leaves the read end
    // signalled for good, so one action wakes all pollers, including those that start polling
    // later.
    if (!stopping_.exchange(true) && stopPipe_[1] >= 0) {
        ::close(stopPipe_[1]);
        stopPipe_[1] = -1;
    }
    // Returns at once when Serve never ran or is done; a second caller waits as well.
    idle_.wait(lock, [&] { return !serving_; });
}

void HttpFront::Handle(int fd, const std::string& address, int port) {
    // Turns off the delay TCP puts on small packets; replies are already gathered in out_ before
    // they are sent.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl) {
            ::close(fd);
            return;
        }
        SSL_set_fd(ssl, fd);
    }
    // From here the connection owns fd and ssl, and each return below closes them through its
    // destructor. The stop pipe's read end is only watched.
    Connection conn(fd, ssl, stopPipe_[0], limits_);
    conn.remoteIp = address;
    conn.remotePort = port;
    {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        conn.localIp = AddressText(local, &conn.localPort);
    }
    // The first request's deadline runs from the accept, handshake included.
    TimePoint deadline = SteadyClock::now() + limits_.requestDeadline;
    if (!conn.Handshake(deadline)) return;

    auto refuse = [&](const Refusal& refusal, const Framing& framing) {
        httplib::Request req;
        req.method = framing.method;
        req.path = framing.path;
        httplib::Response res;
        res.status = refusal.status;
        // The callback may set body, headers and status. If it leaves the body empty, a short JSON
        // message built from the refusal takes its place.
        if (refusal_) refusal_(req, res);
        if (res.body.empty()) res.set_content("{\"message\":\"" + refusal.message + "\"}", "application/json");
        std::string reply = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
        for (const auto& [name, value] : res.headers)
            if (!EqualsNoCase(name, "Content-Length") && !EqualsNoCase(name, "Connection"))
                reply += name + ": " + value + "\r\n";
        reply += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n" + res.body;
        // Lingers only when the reply went out; after a failed send there is nothing left to
        // protect.
        if (conn.SendNow(reply.data(), reply.size())) conn.Linger();
    };

    for (std::size_t served = 0; served < limits_.maxRequestsPerConnection; ++served) {
        // Before a request: wait for it to start, the keep-alive time between
        // requests. A stop ends the wait unless bytes of a request are there.
        if (served > 0)
            while (conn.in_.rfind("\r\n", 0) == 0) conn.in_.erase(0, 2);
        // Bytes left over from the last read belong to a request the client sent ahead, which
        // starts without any wait.
        if (conn.in_.empty()) {
            const TimePoint until = served == 0 ? deadline : SteadyClock::now() + limits_.keepAlive;
            // While stopping, the deadline is now: a request that has already arrived is still
            // read, but no new one is waited for.
            const auto got = conn.Fill(stopping_ ? SteadyClock::now() : until, true);
            if (got != Connection::Got::Data) return;
        }
        // Later requests get their full time from their first bytes on, so idle keep-alive time
        // does not count against them.
        if (served > 0) deadline = SteadyClock::now() + limits_.requestDeadline;

        Framing framing;
        std::size_t headEnd = std::string::npos;
        while ((headEnd = conn.in_.find("\r\n\r\n")) == std::string::npos) {
            if (conn.in_.size() > limits_.maxHeadBytes)
                return refuse({431, "Request Header Fields Too Large"}, framing);
            // Not stoppable: once a request has begun, a stop lets it arrive in full within its
            // deadline.
            const auto got = conn.Fill(deadline, false);
            if (got == Connection::Got::TimedOut) {
                if (!conn.in_.empty()) refuse({408, "Request Timeout"}, framing);
                return;
            }
            if (got != Connection::Got::Data) return;
        }
        // The blank line may arrive in the same read that carries the head over the limit, which
        // the test inside the loop cannot see.
        if (headEnd + 4 > limits_.maxHeadBytes) return refuse({431, "Request Header Fields Too Large"}, framing);
        if (auto refusal = ParseHead(std::string_view(conn.in_).substr(0, headEnd + 4), limits_, framing))
            return refuse(*refusal, framing);

        // The client waits for our go-ahead before it sends the body.
        if (framing.expectLine != std::string::npos && (framing.chunked || framing.contentLength > 0) &&
            conn.in_.size() == framing.headEnd) {
            // Reached only when a body is announced and none of it is here yet; a client that is
            // already sending does not need the signal.
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!conn.SendNow(kContinue.data(), kContinue.size())) return;
        }

        std::size_t end = 0;
        ChunkScan scan;
        scan.next = framing.headEnd;
        while (true) {
            // The buffer is tested before each read, because the body often arrives with the head.
            // With a head of 120 bytes and a Content-Length of 30 the request is complete at 150,
            // and further bytes stay for the next one.
            if (framing.chunked) {
                auto scanned = ScanChunks(conn.in_, scan, limits_);
                if (auto* refusal = std::get_if<Refusal>(&scanned)) return refuse(*refusal, framing);
                if (auto* at = std::get_if<std::size_t>(&scanned)) {
                    end = *at;
                    break;
                }
            } else if (conn.in_.size() >= framing.headEnd + framing.contentLength) {
                end = framing.headEnd + static_cast<std::size_t>(framing.contentLength);
                break;
            }
            // Chunk lines may carry extensions: the raw bytes are bounded too.
            if (conn.in_.size() > framing.headEnd + limits_.maxBodyBytes * 2 + 64 * 1024)
                return refuse({413, "Request Too Long"}, framing);
            const auto got = conn.Fill(deadline, false);
            if (got == Connection::Got::TimedOut) return refuse({408, "Request Timeout"}, framing);
            if (got != Connection::Got::Data) return;
        }

        // Exactly one request is cut off, so the library sees nothing of what follows it.
        std::string request = conn.in_.substr(0, end);
        conn.in_.erase(0, end);
        // Answered here already; the library would send a second one.
        if (framing.expectLine != std::string::npos) request.erase(framing.expectLine, framing.expectLength);
        conn.Present(std::move(request));

        bool closed = false;
        // Read after the body is in, so a stop that came meanwhile makes this the final reply; the
        // library is told so that it can announce the close.
        const bool last = stopping_ || served + 1 >= limits_.maxRequestsPerConnection;
        process_request(conn, last, closed, [](httplib::Request&) {});
        // Flush stands first so that the buffered reply is sent before any of the reasons to end
        // takes effect.
        if (!conn.Flush() || closed || last) return;
    }
}

}  // namespace server
