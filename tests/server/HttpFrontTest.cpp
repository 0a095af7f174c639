// The listening side against clients that misbehave on purpose, over real sockets.

#include "server/HttpFront.hpp"
#include "tests/server/RawSocket.hpp"
#include "tests/server/ServerFixture.hpp"

#include <memory>
#include <thread>
#include <vector>

namespace server::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // far beyond every deadline below: only a hang reaches it

const std::string kTime = "GET /live/time HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class Front : public ServerFixture {
protected:
    void Tune(ServerOptions& options) override {
        auto base = options.adjustSettings;
        options.adjustSettings = [base, seconds = requestSeconds_](ServerSettings& s) {
            if (base) base(s);
            s.connections.maxOpen = 64;
            s.connections.perAddress = 8;
            s.connections.reserve = 8;
            s.connections.requestSeconds = seconds;
            s.connections.keepAliveSeconds = 5;
        };
    }
    int Port() const { return server_->Port(); }
    double requestSeconds_ = 5;
};

class SlowClients : public Front {
protected:
    SlowClients() { requestSeconds_ = 0.4; }
};

// One byte every 50 ms would keep a per-read timeout alive for ever; the
// request's own deadline ends it, and meanwhile other clients are served.
TEST_F(SlowClients, TricklingClientsAreCutOffAndCannotCrowdOthersOut) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) slow.push_back(std::make_unique<RawConnection>(Port(), "127.0.0.2"));
    // The address holds its share: the next connection is turned away at once.
    RawConnection ninth(Port(), "127.0.0.2");
    bool closed = false;
    const std::string refused = ninth.ReadUntilClosed(kPatience, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;

    // Another client gets its answer while the trickle goes on.
    RawConnection health(Port(), "127.0.0.3");
    ASSERT_TRUE(health.Send(kTime));
    auto answer = health.ReadReply(kPatience);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    const std::string head = "POST /live/geo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(400, 'a');
    std::vector<std::string> replies(slow.size());
    std::vector<bool> ended(slow.size(), false);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    for (std::size_t sent = 0; sent < head.size() && std::chrono::steady_clock::now() < giveUp; ++sent) {
        bool all = true;
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (ended[i]) continue;
            if (!slow[i]->Send(head.substr(sent, 1))) ended[i] = true;
            bool gone = false;
            replies[i] += slow[i]->ReadUntilClosed(1ms, &gone);
            ended[i] = ended[i] || gone;
            all = all && ended[i];
        }
        if (all) break;
        std::this_thread::sleep_for(50ms);
    }
    for (std::size_t i = 0; i < slow.size(); ++i) {
        if (!ended[i]) replies[i] += slow[i]->ReadUntilClosed(kPatience, nullptr);
        EXPECT_EQ(replies[i].rfind("HTTP/1.1 408", 0), 0u) << i << ": " << replies[i];
    }
    // Their slots are free again once they hang up (the server notices soon after).
    slow.clear();
    int status = 0;
    for (const auto until = std::chrono::steady_clock::now() + kPatience;
         status != 200 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
        RawConnection again(Port(), "127.0.0.2");
        if (!again.Send(kTime)) continue;
        auto later = again.ReadReply(kPatience);
        status = later ? later->status : 0;
    }
    EXPECT_EQ(status, 200);
}

TEST(ConnectionCounter, EachAddressHasAShareAndTheLastSlotsGoToNewcomers) {
    FrontLimits limits;
    limits.maxConnections = 32;
    limits.perAddress = 30;
    limits.reserve = 4;
    limits.unlimitedAddresses = {"10.0.0.9"};
    ConnectionCounter counter(limits);
    int first = 0;
    while (counter.TryOpen("10.0.0.1")) ++first;
    EXPECT_EQ(first, 28);  // up to the reserve
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(counter.TryOpen("10.0.0." + std::to_string(2 + i))) << i;
    EXPECT_FALSE(counter.TryOpen("10.0.0.7"));  // full
    counter.Close("10.0.0.1");
    EXPECT_FALSE(counter.TryOpen("10.0.0.2"));  // holds one already: not from the reserve
    EXPECT_TRUE(counter.TryOpen("10.0.0.7"));
    EXPECT_EQ(counter.Open(), 32u);

    // A trusted proxy carries many clients: only the total binds it.
    FrontLimits proxied = limits;
    proxied.perAddress = 2;
    ConnectionCounter behindProxy(proxied);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(behindProxy.TryOpen("10.0.0.9")) << i;
    EXPECT_FALSE(behindProxy.TryOpen("10.0.0.9"));
}

using Framing = Front;

// Each of these is answered at once (the body is never sent) and the connection closes.
TEST_F(Framing, MalformedOrOversizedRequestsAreRefusedAtOnce) {
    const std::string post = "POST /live/geo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"length of 2^64", post + "Content-Length: 18446744073709551616\r\n\r\n", 413},
        {"length of 10^30", post + "Content-Length: 1000000000000000000000000000000\r\n\r\n", 413},
        {"length past the body limit", post + "Content-Length: 6291457\r\n\r\n", 413},
        {"huge chunk", post + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFFFF\r\n", 413},
        {"chunk past the body limit", post + "Transfer-Encoding: chunked\r\n\r\n600001\r\n", 413},
        {"chunks adding up past the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" + "300000\r\n" + std::string(0x300000, 'x') + "\r\n300001\r\n",
         413},
        {"line without a colon", post + "X-Broken header\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"folded line", post + "X-A: one\r\n two\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"length with a transfer coding", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}", 400},
        {"two lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"length not a number", post + "Content-Length: 2x\r\n\r\n{}", 400},
        {"space before the colon", post + "Content-Length : 2\r\n\r\n{}", 400},
        {"unknown transfer coding", post + "Transfer-Encoding: gzip\r\n\r\n", 501},
        {"bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"bad request line", "GET /live/time\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        RawConnection conn(Port());
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        bool closed = false;
        const std::string reply = conn.ReadUntilClosed(kPatience, &closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.what << ": " << reply;
    }
}

// Request targets the routes know nothing of are the client's mistake, never a
// server error (a bare query once reached the object route with no path).
TEST_F(Framing, TargetsWithoutAPathAreNotFound) {
    for (const std::string method : {"GET", "POST"}) {
        for (const std::string target : {"?x", "?", "*", "x", "%2F"}) {
            RawConnection conn(Port());
            ASSERT_TRUE(conn.Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
            auto reply = conn.ReadReply(kPatience);
            ASSERT_TRUE(reply) << method << " " << target;
            EXPECT_GE(reply->status, 400) << method << " " << target;
            EXPECT_LT(reply->status, 500) << method << " " << target;
        }
    }
}

TEST_F(Framing, ChunkedPipelinedContinuedAndHalfClosedRequestsAreAnswered) {
    const std::string chunked =
        "POST /live/geo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
        "chunked\r\n\r\n1;ext=1\r\n{\r\n1\r\n}\r\n0\r\n\r\n";
    {
        RawConnection conn(Port());
        ASSERT_TRUE(conn.Send(chunked + kTime));  // two requests in one write
        auto geo = conn.ReadReply(kPatience);
        auto time = conn.ReadReply(kPatience);
        ASSERT_TRUE(geo && time);
        EXPECT_EQ(geo->status, 200) << geo->body;
        EXPECT_NE(geo->body.find("country"), std::string::npos);
        EXPECT_EQ(time->status, 200);
        EXPECT_NE(time->body.find("time"), std::string::npos);
    }
    {
        // The client waits for the go-ahead before sending the body.
        RawConnection conn(Port());
        ASSERT_TRUE(conn.Send(
            "POST /live/geo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
        auto go = conn.ReadReply(kPatience);
        ASSERT_TRUE(go);
        EXPECT_EQ(go->status, 100);
        ASSERT_TRUE(conn.Send("{}"));
        auto geo = conn.ReadReply(kPatience);
        ASSERT_TRUE(geo);
        EXPECT_EQ(geo->status, 200);
    }
    // A client that closes its sending side after the request still hears the answer.
    for (const std::string& request :
         {kTime, std::string("POST /live/geo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")}) {
        RawConnection conn(Port());
        ASSERT_TRUE(conn.Send(request));
        conn.ShutdownWrite();
        bool closed = false;
        const std::string reply = conn.ReadUntilClosed(kPatience, &closed);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_TRUE(closed);
    }
}

}  // namespace
}  // namespace server::testing
