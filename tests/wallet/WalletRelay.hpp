#pragma once
// A loopback relay in front of the real server: every request goes through
// unchanged (headers and body, so signatures still hold), and the test may
// hold back the answers to chosen requests, to release them later or never
// (a server that does not answer in time, a reply that arrives late).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/fixtures/RawHttpServer.hpp"

namespace wallettest {

class WalletRelay {
public:
    WalletRelay();
    ~WalletRelay();

    // Where the relay forwards to (set once the real server runs).
    void SetTarget(std::string baseUrl);
    std::string Url() const { return raw_.Url(""); }

    // Replies to requests whose body contains `marker` wait until Release.
    void HoldReplies(std::string marker);
    void Release();
    // The next n requests whose body contains `marker` get a 503 and never reach the server.
    void FailNext(int n, std::string marker);
    // Changes every reply body on its way back (the server stays as it is).
    void RewriteReplies(std::function<std::string(const std::string& body)> rewrite);
    // Requests whose body contains `marker` are answered by `answer` (status
    // and body) and never reach the server; an answer of none forwards them.
    struct Answer {
        int status = 200;
        std::string body;
    };
    void Script(std::string marker, std::function<std::optional<Answer>(const std::string& body)> answer);
    // Requests seen whose body contains `text`.
    int Seen(const std::string& text) const;
    // Requests seen whose body contains every one of `texts`.
    int SeenAll(const std::vector<std::string>& texts) const;
    int held() const { return held_.load(); }
    int forwarded() const { return forwarded_.load(); }

private:
    std::string Forward(const fixtures::RawRequest& request);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::string target_;
    std::string marker_;
    std::string failMarker_;
    int failures_ = 0;
    std::function<std::string(const std::string&)> rewrite_;
    std::vector<std::pair<std::string, std::function<std::optional<Answer>(const std::string&)>>> scripts_;
    std::vector<std::string> bodies_;
    bool open_ = true;
    bool closing_ = false;
    std::atomic<int> held_{0};
    std::atomic<int> forwarded_{0};
    fixtures::RawHttpServer raw_;
};

}  // namespace wallettest
