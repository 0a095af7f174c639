/*
 * Runs the HTTP client against local servers and checks what its callbacks receive. Send only
 * queues a request; callbacks run on the test's own thread from inside Poll, so the tests
 * alternate Wait and Poll before they look at results. RawHttpServer answers with whatever bytes
 * its handler returns, which allows broken replies and, with a Gate, replies held back until the
 * test releases them. A TLS server with freshly made certificates covers the trust decisions.
 */
#include "engine/net/HttpClient.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/fixtures/RawHttpServer.hpp"
#include "tests/engine/net/TestCertificates.hpp"

#include <httplib.h>

namespace {

using engine::net::ClientOptions;
using engine::net::HttpClient;
using engine::net::Method;
using engine::net::Request;
using engine::net::Response;
using fixtures::RawHttpServer;
using fixtures::RawRequest;

// Polls until every sent request has called back (or a generous number of rounds passed).
void Drain(HttpClient& client) {
    // The bound turns a lost callback into a failed assertion in the caller instead of a hang. At
    // 5 ms a round, 20000 rounds come to about 100 seconds at most spent waiting.
    for (int i = 0; i < 20000 && client.Pending() > 0; ++i) {
        client.Wait(std::chrono::milliseconds(5));
        client.Poll();
    }
}

// Works for one request at a time. An empty result means that the callback never ran, so callers
// assert on it before they read a field.
std::optional<Response> SendAndWait(HttpClient& client, Request request) {
    std::optional<Response> got;
    client.Send(std::move(request), [&](Response r) { got = std::move(r); });
    Drain(client);
    return got;
}

// Lets a test decide when the server answers each request.
class Gate {
public:
    void Open(const std::string& name) {
        std::lock_guard lock(mutex_);
        // An opened name stays open, so Open may come before the matching WaitFor without being
        // lost. Waiters for different names share one condition variable, hence notify_all: waking
        // a single one could pick a waiter whose name is still closed.
        open_[name] = true;
        cv_.notify_all();
    }
    void WaitFor(const std::string& name) {
        std::unique_lock lock(mutex_);
        // Checks the name under the lock, so spurious wake-ups do no harm. After 10 seconds the
        // wait ends even if the name was never opened, and the handler goes on to reply.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_[name]; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, bool> open_;
};

TEST(HttpClient, PostAndGetCarryMethodHeadersAndBody) {
    RawHttpServer server([](const RawRequest& r) {
        const std::string* type = r.Header("Content-Type");
        const std::string* custom = r.Header("X-Test");
        // Absent headers are echoed as "-", so the expected text also proves that a header was not
        // sent. The plain GET below gives "- -" and then a trailing space before its empty body.
        std::string echo = r.method + " " + r.target + " " + (type ? *type : "-") + " " + (custom ? *custom : "-") +
                           " " + r.body;
        return RawHttpServer::Reply(200, echo, "X-Reply: yes\r\n");
    });
    HttpClient client;

    Request post{Method::Post, server.Url("/live/geo?a=1"), {{"Content-Type", "application/json"}, {"X-Test", "7"}},
                 R"({"UID":"u"})"};
    auto r = SendAndWait(client, post);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Succeeded()) << r->error;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"(POST /live/geo?a=1 application/json 7 {"UID":"u"})");
    // The server sends X-Reply and the lookup asks for x-reply, so finding it must not depend on
    // case.
    ASSERT_NE(r->HeaderValue("x-reply"), nullptr);
    EXPECT_EQ(*r->HeaderValue("x-reply"), "yes");

    auto g = SendAndWait(client, Request{Method::Get, server.Url("/live/time"), {}, {}});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->body, "GET /live/time - - ");
}

TEST(HttpClient, ThePrepareStepRunsAsTheTransferLeavesAndCanRefuseIt) {
    RawHttpServer server([](const RawRequest& r) {
        const std::string* stamp = r.Header("X-Stamp");
        return RawHttpServer::Reply(200, stamp ? *stamp : "-");
    });
    HttpClient client;
    int prepared = 0;
    Request stamped{Method::Get, server.Url(), {}, {}};
    // The step may change the request before it leaves, and here its added header reaches the
    // server. Returning nullopt lets the transfer go ahead; returning a text refuses it, and that
    // text becomes the error of the response.
    stamped.prepare = [&](Request& r) -> std::optional<std::string> {
        r.headers.push_back({"X-Stamp", std::to_string(++prepared)});
        return std::nullopt;
    };
    std::optional<Response> got;
    client.Send(std::move(stamped), [&](Response r) { got = std::move(r); });
    EXPECT_EQ(prepared, 0);  // not at Send
    Drain(client);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "1");

    Request refused{Method::Get, server.Url(), {}, {}};
    refused.prepare = [](Request&) -> std::optional<std::string> { return std::string("cannot sign"); };
    auto r = SendAndWait(client, std::move(refused));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "cannot sign");
    EXPECT_EQ(server.RequestCount(), 1);  // the refused one never left
}

TEST(HttpClient, HttpErrorStatusIsAReplyNotATransportFailure) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Reply(403, R"({"message":"Forbidden"})"); });
    HttpClient client;
    auto r = SendAndWait(client, Request{Method::Get, server.Url(), {}, {}});
    ASSERT_TRUE(r);
    // Succeeded and TransportFailed are not opposites. A 403 is neither: the exchange worked, so
    // status and body are kept, but the status is not a success.
    EXPECT_FALSE(r->TransportFailed());
    EXPECT_FALSE(r->Succeeded());
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->body, R"({"message":"Forbidden"})");
}

TEST(HttpClient, CallbacksRunInCompletionOrderAndOnlyFromPoll) {
    Gate gate;
    RawHttpServer server([&](const RawRequest& r) {
        const std::string name = r.target.substr(1);
        // Each reply waits for the gate named after its path, "/third" for "third", so the test
        // chooses the order of completion. All three requests must be in flight together, or the
        // first would block the others.
        gate.WaitFor(name);
        return RawHttpServer::Reply(200, name);
    });
    HttpClient client;
    std::vector<std::string> order;
    for (const char* name : {"first", "second", "third"})
        client.Send(Request{Method::Get, server.Url(std::string("/") + name), {}, {}},
                    [&](Response r) { order.push_back(r.body); });
    EXPECT_TRUE(order.empty());  // nothing runs inside Send

    // Waits until n callbacks have run before the next gate is opened. Opening the gates without
    // this pause would let replies overtake each other and make the order a matter of luck.
    auto wait_for = [&](std::size_t n) {
        for (int i = 0; i < 4000 && order.size() < n; ++i) {
            client.Wait(std::chrono::milliseconds(5));
            client.Poll();
        }
    };
    gate.Open("third");
    wait_for(1);
    gate.Open("first");
    wait_for(2);
    gate.Open("second");
    wait_for(3);
    EXPECT_EQ(order, (std::vector<std::string>{"third", "first", "second"}));
    EXPECT_EQ(client.Pending(), 0u);
}

TEST(HttpClient, DeferredTasksRunAtTheNextPollInOrder) {
    HttpClient client;
    std::vector<int> ran;
    client.Defer([&] {
        ran.push_back(1);
        // Runs inside the first Poll, so a Poll takes just the tasks that were queued when it
        // began. A task that defers itself again therefore cannot keep Poll from returning.
        client.Defer([&] { ran.push_back(3); });  // queued from a callback: not in this Poll
    });
    client.Defer([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    client.Poll();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    client.Poll();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(HttpClient, CallbacksPerPollAreCappedAndTheRestFollowNextFrame) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Reply(200, "ok"); });
    ClientOptions options;
    // Five callbacks at two per Poll need at least three rounds, for example 2, 2 and 1.
    options.max_callbacks_per_poll = 2;
    HttpClient client(options);
    int done = 0;
    for (int i = 0; i < 5; ++i) client.Send(Request{Method::Get, server.Url(), {}, {}}, [&](Response) { ++done; });
    // Let every transfer finish without running more than the cap per Poll.
    int last = 0;
    for (int i = 0; i < 4000 && done < 5; ++i) {
        client.Wait(std::chrono::milliseconds(5));
        client.Poll();
        // last holds the count after the previous Poll, so the difference is what this Poll alone
        // ran.
        EXPECT_LE(done - last, 2);
        last = done;
    }
    EXPECT_EQ(done, 5);
}

// One broken or oversized reply and the error expected for it. In the rows about closed
// connections the limit is 1 << 20, far above the reply, so that the size check cannot be what
// fails.
struct TransportCase {
    const char* name;
    std::string reply;        // bytes the server writes before closing
    std::size_t max_bytes;    // client's reply limit
    const char* expect_text;  // part of the error text
};

TEST(HttpClient, BrokenRepliesEndInAClearErrorTextAndNoBody) {
    // 4096 bytes is 1000 in hexadecimal, the chunk size written in the last case. The short
    // replies promise more than they hold: 100 bytes declared and 10 sent, or a chunk of
    // hexadecimal 40, which is 64 bytes, with 3 sent.
    const std::string big(4096, 'x');
    const std::vector<TransportCase> cases = {
        {"closed mid-reply", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"time\":17", 1 << 20,
         "connection closed before the reply was complete"},
        {"closed mid-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\nabc", 1 << 20,
         "connection closed before the reply was complete"},
        {"closed without reply", "", 1 << 20, "connection closed without a reply"},
        {"declared too large", RawHttpServer::Reply(200, big), 1024, "reply larger than 1024 bytes"},
        {"chunked too large",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" + big + "\r\n0\r\n\r\n", 1024,
         "reply larger than 1024 bytes"},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawRequest&) { return c.reply; });
        ClientOptions options;
        options.max_response_bytes = c.max_bytes;
        HttpClient client(options);
        auto r = SendAndWait(client, Request{Method::Get, server.Url(), {}, {}});
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->TransportFailed());
        EXPECT_NE(r->error.find(c.expect_text), std::string::npos) << r->error;
        // Several of these replies began with a good 200 line and some body. A failed transfer
        // must show none of it, so callers cannot mistake part of a reply for a whole one.
        EXPECT_EQ(r->status, 0);
        EXPECT_TRUE(r->body.empty());
    }
}

TEST(HttpClient, RefusesUnreachableHostsAndNonWebSchemes) {
    // A port nobody listens on: bind one, note it, close it.
    int closed_port = 0;
    { RawHttpServer probe([](const RawRequest&) { return std::string(); }); closed_port = probe.Port(); }
    HttpClient client;
    // Three ways to fail before any reply: a refused connection, a scheme that is not for the web,
    // and text that is no URL. Each must still call back with a transport failure, because the
    // caller waits for its callback.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closed_port) + "/",
                                   std::string("file:///etc/hostname"), std::string("not a url")}) {
        SCOPED_TRACE(url);
        auto r = SendAndWait(client, Request{Method::Get, url, {}, {}});
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->TransportFailed());
        EXPECT_TRUE(r->body.empty());
    }
}

TEST(HttpClient, ManyRequestsInFlightAllCallBackOnce) {
    RawHttpServer server([](const RawRequest& r) { return RawHttpServer::Reply(200, r.target); });
    ClientOptions options;
    // With 8 transfers at a time, 192 of the 200 requests have to wait their turn at first. Each
    // has its own path, echoed as the body, so a callback that ran twice would show as a count of
    // 2.
    options.max_active_transfers = 8;
    HttpClient client(options);
    std::map<std::string, int> calls;
    for (int i = 0; i < 200; ++i)
        client.Send(Request{Method::Get, server.Url("/" + std::to_string(i)), {}, {}},
                    [&](Response r) { ++calls[r.body]; });
    Drain(client);
    ASSERT_EQ(calls.size(), 200u);
    for (const auto& [target, count] : calls) EXPECT_EQ(count, 1) << target;
}

TEST(HttpClient, DestroyingTheClientDropsUnfinishedRequestsSilently) {
    Gate gate;
    // The gate is declared before the server because this handler refers to it from the server's
    // side and must not outlive it.
    RawHttpServer server([&](const RawRequest&) {
        gate.WaitFor("never before teardown");
        return RawHttpServer::Reply(200, "late");
    });
    bool called = false;
    {
        HttpClient client;
        client.Send(Request{Method::Get, server.Url(), {}, {}}, [&](Response) { called = true; });
        client.Send(Request{Method::Get, server.Url(), {}, {}}, [&](Response) { called = true; });
        // Polls without waiting give the transfers a chance to start, so the client is destroyed
        // with work under way and not just with queued requests.
        for (int i = 0; i < 10; ++i) client.Poll();
    }
    // Opened after the client is gone, so no reply can arrive while it lives. It also frees the
    // blocked handlers at once instead of after the gate's 10 seconds.
    gate.Open("never before teardown");
    EXPECT_FALSE(called);
}

// Starts an HTTPS server on loopback with a new private CA for each test. A fatal failure in SetUp
// skips the test body but TearDown still runs, which is why TearDown checks the server and the
// thread before it uses them.
class HttpClientTls : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("net-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        auto error = testcerts::WriteCertificates(dir_, "127.0.0.1");
        ASSERT_FALSE(error) << *error;
        server_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str());
        ASSERT_TRUE(server_->is_valid());
        server_->Get("/live/time", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"time":1700000000000})", "application/json");
        });
        // Binding comes before the thread starts, so port_ is already set when Url is built.
        // listen_after_bind then blocks until stop is called, so it needs a thread of its own.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stop must come before join: the thread returns only once the listening ends. The files
        // are removed last, when the server is down.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        std::filesystem::remove_all(dir_);
    }
    // The address here must be the one passed to WriteCertificates, or the host check would fail
    // in the test that expects success.
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/live/time"; }

    std::filesystem::path dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(HttpClientTls, AServerOutsideTheTrustedRootsIsRefused) {
    HttpClient client;  // the system store does not know our private CA
    auto r = SendAndWait(client, Request{Method::Get, Url(), {}, {}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->TransportFailed());
    EXPECT_TRUE(r->body.empty());
}

TEST_F(HttpClientTls, APrivateCaFileMakesItsServersTrusted) {
    ClientOptions options;
    // Names the CA certificate, not the server's own, so trust has to come through the signature.
    options.ca_file = (dir_ / "ca.pem").string();
    HttpClient client(options);
    auto r = SendAndWait(client, Request{Method::Get, Url(), {}, {}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Succeeded()) << r->error;
    EXPECT_EQ(r->body, R"({"time":1700000000000})");
}

TEST_F(HttpClientTls, ACertificateForAnotherHostIsRefusedEvenFromTheTrustedCa) {
    ClientOptions options;
    options.ca_file = (dir_ / "ca.pem").string();
    HttpClient client(options);
    // Same server, reached by a name the certificate does not carry.
    auto r = SendAndWait(client, Request{Method::Get, "https://localhost:" + std::to_string(port_) + "/live/time", {}, {}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->TransportFailed());
}

}  // namespace
