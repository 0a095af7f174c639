#pragma once
// HTTP(S) client on libcurl's multi interface, driven from the frame loop.
//
// Nothing runs on another thread: Poll(), called once per frame on the main
// thread, moves every transfer forward without blocking and then runs the
// callbacks of the transfers that finished, in the order they finished. Any
// number of requests may be waiting; at most `max_active_transfers` are handed
// to libcurl at a time so that a burst of calls does not make every Poll walk
// a thousand handles.
//
// TLS peers are always verified (against the system store or `ca_file`), only
// http and https URLs are accepted, redirects are not followed, and a reply
// body larger than `max_response_bytes` fails the request.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::net {

enum class Method { Get, Post };

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

// First header of that name (case-insensitive), or null.
const Header* FindHeader(const Headers& headers, std::string_view name);

struct Request {
    Request() = default;
    Request(Method method_, std::string url_, Headers headers_ = {}, std::string body_ = {})
        : method(method_), url(std::move(url_)), headers(std::move(headers_)), body(std::move(body_)) {}

    Method method = Method::Get;
    std::string url;
    Headers headers;  // sent as given; a Host header here replaces the one from the URL
    std::string body;  // POST only
    // Runs just before the transfer starts (a signature made then carries the
    // time the request really leaves). Returning an error text fails the
    // request with it instead.
    std::function<std::optional<std::string>(Request&)> prepare;
};

struct Response {
    // Empty when an HTTP status arrived; otherwise why the transfer failed
    // (no connection, TLS refused, reply cut short, reply too large ...).
    std::string error;
    long status = 0;
    Headers headers;
    std::string body;

    bool TransportFailed() const { return !error.empty(); }
    bool Succeeded() const { return error.empty() && status >= 200 && status < 300; }
    const std::string* HeaderValue(std::string_view name) const;
};

using Callback = std::function<void(Response)>;
using RequestId = std::uint64_t;

struct ClientOptions {
    // PEM file of the roots to trust instead of the system's store (the
    // private CA of a test or staging server). Empty: the system's store.
    std::string ca_file;
    std::size_t max_response_bytes = 16u * 1024u * 1024u;
    std::size_t max_active_transfers = 16;
    long max_host_connections = 8;
    // Callbacks run per Poll; the rest wait for the next frame. 0 = no limit.
    std::size_t max_callbacks_per_poll = 64;
    // Time a Poll may spend starting transfers and running callbacks before
    // it leaves the rest to the next frame (at least one of each still runs).
    std::chrono::microseconds poll_budget{600};
    // Every transfer ends, as a failure the caller's retries handle: no
    // connection within `connect_timeout`, not done within `total_timeout`,
    // or slower than `low_speed_bytes` a second for `low_speed_time`
    // (a server that accepts and never answers, a body that never ends).
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{60'000};
    long low_speed_bytes = 16;
    std::chrono::seconds low_speed_time{15};
    std::string user_agent = "Brightpip";
};

class HttpClient {
public:
    explicit HttpClient(ClientOptions options = {});
    ~HttpClient();  // drops every unfinished request without calling back
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues the request; the callback runs from a later Poll, exactly once
    // (unless the client is destroyed first).
    RequestId Send(Request request, Callback callback);

    // Runs `task` from the next Poll, in order with the completions; lets a
    // caller answer "later, between frames" without a transfer.
    void Defer(std::function<void()> task);

    // Advances every transfer and runs finished callbacks. Returns how many
    // callbacks ran. Work queued by a callback runs at the next Poll at the
    // earliest.
    std::size_t Poll();

    // Sleeps until a socket is ready, a callback is due, or `max_wait` passed.
    // For loops with no frame pacing of their own (headless tools, tests,
    // benchmarks); the app's frame loop does not need it.
    void Wait(std::chrono::milliseconds max_wait);

    // Requests sent and not yet called back (waiting, in libcurl, or done and
    // waiting for their callback).
    std::size_t Pending() const;

    const ClientOptions& Options() const { return options_; }

private:
    struct Transfer;
    struct CurlMulti;

    void StartWaiting(std::chrono::steady_clock::time_point deadline);
    void Collect();
    void Finish(Transfer* transfer, int curl_code);

    ClientOptions options_;
    std::unique_ptr<CurlMulti> multi_;
    std::deque<std::unique_ptr<Transfer>> waiting_;
    std::vector<std::unique_ptr<Transfer>> active_;
    std::deque<std::function<void()>> ready_;
    RequestId next_id_ = 1;
};

}  // namespace engine::net
