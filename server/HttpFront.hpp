#pragma once
// The listening side of the HTTP server, in front of the library's request
// handling. The library's own loop gives every connection a worker and
// restarts its read timeout at each byte, so a few hundred clients that
// trickle one byte at a time hold every worker. Here:
//   - a request's head and body must arrive within one deadline in total;
//   - each client address holds only so many connections, and the last
//     `reserve` slots go to addresses that hold none yet;
//   - the framing is checked before anything is handed on: a head line
//     without a colon, a folded line, Content-Length with Transfer-Encoding,
//     and a length or chunk size beyond the limit are refused at once;
//   - a request is read whole before it is answered, so a client that
//     half-closes after sending still gets its reply;
//   - Stop() stops accepting, closes idle connections and lets every request
//     already arriving or running finish and send its reply.
// Routes, handlers and replies stay the library's (process_request).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace server {

struct FrontLimits {
    std::size_t maxConnections = 1024;                 // open at once
    std::size_t workers = 0;                           // threads serving them, one per connection; 0: maxConnections
    std::size_t perAddress = 128;                      // per client address
    std::size_t reserve = 64;                          // for addresses holding no connection yet
    std::chrono::milliseconds requestDeadline{30000};  // head and body together
    std::chrono::milliseconds keepAlive{5000};         // idle between requests
    std::chrono::milliseconds writeTimeout{10000};     // each write of a reply
    std::size_t maxHeadBytes = 64 * 1024;
    std::uint64_t maxBodyBytes = 6 * 1024 * 1024;
    std::size_t maxRequestsPerConnection = 100000;
    std::vector<std::string> unlimitedAddresses;  // e.g. a trusted proxy: counted in the total only
};

// Who may open one more connection: the counting behind FrontLimits.
class ConnectionCounter {
public:
    explicit ConnectionCounter(const FrontLimits& limits) : limits_(limits) {}
    bool TryOpen(const std::string& address);
    void Close(const std::string& address);
    std::size_t Open() const;

private:
    const FrontLimits& limits_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> perAddress_;
    std::size_t total_ = 0;
};

class HttpFront : public httplib::Server {
public:
    // The refusal the front writes itself (a framing error, a body too large):
    // fills `res` as the routes would for that status and path.
    using RefusalFiller = std::function<void(const httplib::Request& req, httplib::Response& res)>;

    HttpFront(FrontLimits limits, RefusalFiller refusal);
    ~HttpFront() override;

    // Serves HTTPS with this certificate chain and key; false if they do not load.
    bool UseTls(const std::string& certFile, const std::string& keyFile);

    // Listens on host:port (0: any free port); returns the port or -1.
    int Bind(const std::string& host, int port);
    // Accepts until Stop(); runs on the caller's thread.
    void Serve();
    // Stops accepting, closes idle connections, waits for every request in flight to be answered.
    void Stop();
    std::size_t OpenConnections() const { return counter_.Open(); }
    // Serves one connection accepted elsewhere (an in-process caller's socket
    // pair, non-blocking) on the caller's thread, as a worker would; closes fd.
    void ServeConnection(int fd, const std::string& address, int port) { Handle(fd, address, port); }

private:
    class Connection;
    class Closer;
    void Handle(int fd, const std::string& address, int port);
    void Refuse(int fd);

    FrontLimits limits_;
    RefusalFiller refusal_;
    ConnectionCounter counter_;
    SSL_CTX* tls_ = nullptr;
    int listen_ = -1;
    int stopPipe_[2] = {-1, -1};  // the write end closes on Stop(): every poller wakes
    std::atomic<bool> stopping_{false};
    std::string localAddress_;
    int localPort_ = 0;
    std::unique_ptr<httplib::TaskQueue> workers_;
    std::unique_ptr<Closer> closer_;  // refused connections, read to their end before they close
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t active_ = 0;
    bool serving_ = false;
};

}  // namespace server
