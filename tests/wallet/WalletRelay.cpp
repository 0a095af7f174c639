/*
 * Records the bodies of a test's requests, then either answers them on the spot with a chosen
 * failure or script, or sends them to the target and passes the reply back, held or rewritten if
 * asked. Forward does this for the raw server while the test changes the rules through the
 * setters, so both sides meet under mutex_. A request's rules are fixed when it arrives, and the
 * target must be set before one is forwarded.
 */
#include "tests/wallet/WalletRelay.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace wallettest {

WalletRelay::WalletRelay() : raw_([this](const fixtures::RawRequest& r) { return Forward(r); }) {}

WalletRelay::~WalletRelay() {
    {
        // Wakes handlers still waiting in Forward, which then give up their replies. raw_ is
        // declared last and so destroyed first, while mutex_ and released_ still exist.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    released_.notify_all();
}

void WalletRelay::SetTarget(std::string baseUrl) {
    std::lock_guard lock(mutex_);
    target_ = std::move(baseUrl);
}

void WalletRelay::HoldReplies(std::string marker) {
    std::lock_guard lock(mutex_);
    marker_ = std::move(marker);
    // Applies to requests that arrive from now on; Forward has already decided about those under
    // way.
    open_ = false;
}

void WalletRelay::Release() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        marker_.clear();
    }
    released_.notify_all();
}

void WalletRelay::FailNext(int n, std::string marker) {
    std::lock_guard lock(mutex_);
    failures_ = n;
    failMarker_ = std::move(marker);
}

void WalletRelay::RewriteReplies(std::function<std::string(const std::string&)> rewrite) {
    std::lock_guard lock(mutex_);
    rewrite_ = std::move(rewrite);
}

void WalletRelay::Script(std::string marker, std::function<std::optional<Answer>(const std::string&)> answer) {
    std::lock_guard lock(mutex_);
    scripts_.emplace_back(std::move(marker), std::move(answer));
}

int WalletRelay::Seen(const std::string& text) const {
    std::lock_guard lock(mutex_);
    // Counts requests, not occurrences: a body with the text twice counts once. Refused and
    // scripted requests count too, since Forward records the body first.
    return static_cast<int>(std::count_if(bodies_.begin(), bodies_.end(),
                                          [&](const std::string& b) { return b.find(text) != std::string::npos; }));
}

int WalletRelay::SeenAll(const std::vector<std::string>& texts) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(bodies_.begin(), bodies_.end(), [&](const std::string& b) {
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return b.find(t) != std::string::npos; });
    }));
}

std::string WalletRelay::Forward(const fixtures::RawRequest& request) {
    std::string target;
    bool hold = false;
    std::function<std::string(const std::string&)> rewrite;
    {
        // The lock ends before the network call, so a slow or held reply does not keep the test
        // from calling Release. Scripted answers do run under it and must not call back into the
        // relay, as the mutex is not recursive.
        std::lock_guard lock(mutex_);
        bodies_.push_back(request.body);
        target = target_;
        hold = !open_ && !marker_.empty() && request.body.find(marker_) != std::string::npos;
        if (failures_ > 0 && request.body.find(failMarker_) != std::string::npos) {
            --failures_;
            return fixtures::RawHttpServer::Reply(503, "{\"message\":\"relay: refused on purpose\"}");
        }
        rewrite = rewrite_;
        // Tried in the order they were added; one that returns none gives the next matching script
        // its turn.
        for (const auto& [marker, answer] : scripts_)
            if (request.body.find(marker) != std::string::npos)
                if (auto scripted = answer(request.body))
                    return fixtures::RawHttpServer::Reply(scripted->status, scripted->body);
    }
    httplib::Client client(target);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    std::string contentType = "application/json";
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "content-length" || lower == "connection" || lower == "accept-encoding") continue;
        if (lower == "content-type") {
            contentType = value;
            continue;
        }
        headers.emplace(name, value);
    }
    httplib::Result reply = request.method == "GET" ? client.Get(request.target, headers)
                                                    : client.Post(request.target, headers, request.body, contentType);
    ++forwarded_;
    // The call to the server is over by now, so a held request can already have taken effect there
    // while its reply is late. If Release came first, the wait ends at once.
    if (hold) {
        ++held_;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return open_ || closing_; });
        --held_;
        if (closing_) return {};
    }
    if (!reply) return fixtures::RawHttpServer::Reply(502, "{\"message\":\"relay: no answer\"}");
    std::string extra;
    for (const auto& [name, value] : reply->headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The body is complete by now and a rewrite may change its size, so the old length and
        // chunking no longer describe it.
        if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding" || lower == "keep-alive")
            continue;
        extra += name + ": " + value + "\r\n";
    }
    return fixtures::RawHttpServer::Reply(reply->status, rewrite ? rewrite(reply->body) : reply->body, extra);
}

}  // namespace wallettest
