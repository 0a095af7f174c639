/*
 * Drives HTTP requests through curl's multi interface in steps taken by Poll. Send only queues;
 * StartWaiting moves a request from waiting_ to active_ and hands it to curl, Collect picks up
 * what curl reports as done, and Finish turns the outcome into a task in ready_. Poll runs that
 * queue, which also holds the tasks given to Defer, so no callback runs inside Send or inside one
 * of curl's own callbacks. A refused or failed start takes the same way through Finish as a
 * completed transfer.
 */
#include "engine/net/HttpClient.hpp"

#include "base/text/Strings.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

namespace engine::net {

namespace {

void GlobalInit() {
    static std::once_flag once;
    // curl's global setup must come before its other calls; call_once also makes a second thread
    // wait until it is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Of repeated headers the first one wins. The result points into the given list and lasts only as
// long as that entry.
const Header* FindHeader(const Headers& headers, std::string_view name) {
    for (const Header& h : headers)
        if (text::EqualsIgnoringCase(h.name, name)) return &h;
    return nullptr;
}

const std::string* Response::HeaderValue(std::string_view name) const {
    const Header* h = FindHeader(headers, name);
    return h ? &h->value : nullptr;
}

struct HttpClient::CurlMulti {
    CURLM* handle = nullptr;
    CurlMulti() : handle(curl_multi_init()) {}
    ~CurlMulti() {
        if (handle) curl_multi_cleanup(handle);
    }
};

// Holds what curl keeps pointers to during a transfer: the post body, the header list, the error
// buffer and this object itself. It must therefore stay at one address, and moves between the
// queues only by unique_ptr.
struct HttpClient::Transfer {
    RequestId id = 0;
    Request request;
    Callback callback;
    Response response;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::size_t max_bytes = 0;
    bool too_large = false;
    char error_buffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first, as it refers to the header list until then.
        if (easy) curl_easy_cleanup(easy);
        if (header_list) curl_slist_free_all(header_list);
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        // Checked before appending, so the body stays within the limit: with 90 of 100 bytes held,
        // a piece of 10 is kept and one of 11 ends the transfer. This also catches replies that
        // announce no length.
        if (self->response.body.size() + n > self->max_bytes) {
            self->too_large = true;
            return 0;  // aborts the transfer with CURLE_WRITE_ERROR
        }
        self->response.body.append(data, n);
        return n;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        // curl passes one header line per call, with its line ending and without a terminating
        // zero.
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new status line (after a 1xx, say): only the final reply's headers count.
            self->response.headers.clear();
            return n;
        }
        const auto colon = line.find(':');
        // Split at the first colon, so "X: a:b" gives "X" and "a:b". The blank line closing the
        // header block has no colon and is passed over.
        if (colon != std::string_view::npos)
            self->response.headers.push_back(
                {std::string(text::Trim(line.substr(0, colon))), std::string(text::Trim(line.substr(colon + 1)))});
        return n;
    }
};

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {
    GlobalInit();
    multi_ = std::make_unique<CurlMulti>();
    // With zero slots no request would ever start.
    if (options_.max_active_transfers == 0) options_.max_active_transfers = 1;
    curl_multi_setopt(multi_->handle, CURLMOPT_MAX_HOST_CONNECTIONS, options_.max_host_connections);
}

HttpClient::~HttpClient() {
    // Easy handles must leave the multi handle before either is cleaned up. Callbacks still
    // outstanding are dropped without being called.
    for (auto& t : active_) {
        curl_multi_remove_handle(multi_->handle, t->easy);
    }
    active_.clear();
}

RequestId HttpClient::Send(Request request, Callback callback) {
    auto t = std::make_unique<Transfer>();
    t->id = next_id_++;
    t->request = std::move(request);
    t->callback = std::move(callback);
    t->max_bytes = options_.max_response_bytes;
    const RequestId id = t->id;
    // Nothing starts here. A request sent from a callback waits for the next Poll, since callbacks
    // run after that Poll's start phase.
    waiting_.push_back(std::move(t));
    return id;
}

void HttpClient::Defer(std::function<void()> task) { ready_.push_back(std::move(task)); }

std::size_t HttpClient::Pending() const { return waiting_.size() + active_.size() + ready_.size(); }

void HttpClient::StartWaiting(std::chrono::steady_clock::time_point deadline) {
    bool started = false;
    while (!waiting_.empty() && active_.size() < options_.max_active_transfers) {
        // The first request starts even past the deadline, so a slow frame cannot stall the queue.
        // Prepare steps run in this loop, hence the time check between requests.
        if (started && std::chrono::steady_clock::now() > deadline) break;
        started = true;
        std::unique_ptr<Transfer> t = std::move(waiting_.front());
        waiting_.pop_front();
        if (t->request.prepare) {
            // Moved out first, because the step receives this same request and may change it while
            // running.
            auto prepare = std::move(t->request.prepare);
            if (auto error = prepare(t->request)) {
                Transfer* raw = t.get();
                t->response.error = std::move(*error);
                // Finish finds transfers through active_, so a refused one is entered there
                // briefly. An error text without an easy handle is how Finish recognises the
                // refusal.
                active_.push_back(std::move(t));
                Finish(raw, CURLE_OK);
                continue;
            }
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            Transfer* raw = t.get();
            active_.push_back(std::move(t));
            Finish(raw, CURLE_OUT_OF_MEMORY);
            continue;
        }
        t->easy = easy;
        const Request& r = t->request;
        // Lets Collect get from a finished easy handle back to its Transfer.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        // Keeps curl from using signals for timeouts, which do not mix with threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed; a 3xx reply reaches the callback like any other.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
        // For both timeouts, zero leaves curl's own default in place.
        if (options_.connect_timeout.count() > 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
        if (options_.total_timeout.count() > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
        // curl gives up when the rate stays below the limit for the whole time, and reports that
        // as a timeout.
        if (options_.low_speed_bytes > 0 && options_.low_speed_time.count() > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_bytes);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed_time.count()));
        }
        if (!options_.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
        // Refuses a reply by its announced length before the body is read; OnBody covers the rest.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_response_bytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error_buffer);
        if (r.method == Method::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // curl does not copy this buffer, so the body must stay untouched in the Transfer
            // until the end. The explicit size below lets it contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            // No "Expect: 100-continue" round trip before larger bodies.
            t->header_list = curl_slist_append(t->header_list, "Expect:");
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        for (const Header& h : r.headers) {
            std::string line = h.name;
            // A bare "Name:" would make curl leave the header out, as is done with Expect above.
            line += h.value.empty() ? ";" : ": " + h.value;  // "Name;" sends an empty value
            t->header_list = curl_slist_append(t->header_list, line.c_str());
        }
        if (t->header_list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->header_list);

        Transfer* raw = t.get();
        // Entered before curl takes the handle, so that Finish can find it if adding fails.
        active_.push_back(std::move(t));
        if (curl_multi_add_handle(multi_->handle, easy) != CURLM_OK) Finish(raw, CURLE_FAILED_INIT);
    }
}

void HttpClient::Finish(Transfer* transfer, int curl_code) {
    auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& p) { return p.get() == transfer; });
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> t = std::move(*it);
    active_.erase(it);
    if (t->easy) {
        // The handle leaves the multi handle here and the status is read while it still exists; it
        // is cleaned up further down.
        curl_multi_remove_handle(multi_->handle, t->easy);
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
    }

    // HTTP failures are no errors at this level: a 404 arrives as CURLE_OK with its status,
    // headers and body, and error stays empty.
    const auto code = static_cast<CURLcode>(curl_code);
    if (!t->easy && !t->response.error.empty()) {
        // Refused before it started (by its prepare step).
        t->response.status = 0;
    } else if (code != CURLE_OK) {
        // The buffer holds the more specific text, but curl does not fill it for every failure.
        const std::string detail = t->error_buffer[0] ? t->error_buffer : curl_easy_strerror(code);
        std::string& error = t->response.error;
        // The flag is needed because an abort from OnBody shows up only as a general write error.
        if (t->too_large || code == CURLE_FILESIZE_EXCEEDED) {
            error = "reply larger than " + std::to_string(options_.max_response_bytes) + " bytes";
        } else if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR) {
            error = "connection closed before the reply was complete (" + detail + ")";
        } else if (code == CURLE_GOT_NOTHING) {
            error = "connection closed without a reply (" + detail + ")";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            error = "no complete reply in time (" + detail + ")";
        } else {
            error = detail;
        }
        // No partial reply gets out: a 200 cut off halfway is delivered as status 0 with an error
        // text and an empty body.
        t->response.status = 0;
        t->response.headers.clear();
        t->response.body.clear();
    }
    // Release the handle now; the callback runs when its turn in the queue comes.
    if (t->easy) {
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    // std::function needs a copyable callable, which a captured unique_ptr would prevent.
    auto shared = std::shared_ptr<Transfer>(std::move(t));
    ready_.push_back([shared] {
        Callback cb = std::move(shared->callback);
        if (cb) cb(std::move(shared->response));
    });
}

void HttpClient::Collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_->handle, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        const CURLcode result = msg->data.result;  // msg is invalid once the handle is removed
        if (t) Finish(t, result);
    }
}

std::size_t HttpClient::Poll() {
    const auto deadline = std::chrono::steady_clock::now() + options_.poll_budget;
    // Perform twice: transfers that start in the slots freed by the first
    // round get their connection going in this frame, not the next one.
    for (int round = 0; round < 2; ++round) {
        StartWaiting(deadline);
        if (active_.empty()) break;
        int running = 0;
        curl_multi_perform(multi_->handle, &running);
        const std::size_t before = active_.size();
        Collect();
        // Another round pays only if a slot came free and something waits for it. With 4 slots
        // full and 3 waiting, 2 finishing now lets 2 more start at once.
        if (waiting_.empty() || active_.size() == before) break;
    }

    // Fixed before the loop, so tasks queued by these callbacks wait for the next Poll and one
    // that requeues itself cannot hold up the frame. With 5 ready and a limit of 3, at most 3 run;
    // a limit of 0 means no cap.
    std::size_t budget = ready_.size();
    if (options_.max_callbacks_per_poll > 0) budget = std::min(budget, options_.max_callbacks_per_poll);
    std::size_t ran = 0;
    while (ran < budget && !ready_.empty()) {
        // One task runs even when the transfers have used up the time, so the queue keeps moving.
        if (ran > 0 && std::chrono::steady_clock::now() > deadline) break;
        // Taken off the queue before it runs, since the task may itself change ready_.
        std::function<void()> task = std::move(ready_.front());
        ready_.pop_front();
        ++ran;
        if (task) task();
    }
    return ran;
}

void HttpClient::Wait(std::chrono::milliseconds max_wait) {
    // Poll already has work when a task is ready or a waiting request has a free slot, so sleeping
    // would only delay it.
    if (!ready_.empty()) return;
    if (!waiting_.empty() && active_.size() < options_.max_active_transfers) return;
    int ms = static_cast<int>(std::max<std::int64_t>(0, max_wait.count()));
    // Returns early on socket activity, and sleeps out the time even when no transfer is active.
    curl_multi_poll(multi_->handle, nullptr, 0, ms, nullptr);
}

}  // namespace engine::net
