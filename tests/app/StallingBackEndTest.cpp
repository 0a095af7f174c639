// The game against a back end that stops answering one kind of call: the
// loading screen must not wait for ever, and the headless driver must not be
// held to the server's pace.
//
// A front of the test's own sits between the game and a real back end: it
// forwards every call except those of one route class, which it accepts and
// then leaves unanswered, or answers with a body that never ends.

#include "server/EmbeddedServer.hpp"
#include "tests/common/fixtures/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <boost/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Silent sends nothing at all; EndlessBody sends a complete head that promises 100000 bytes and
// then only the first two of them.
enum class Stall { Silent, EndlessBody };

// Which calls a route class covers, by method and path.
using RouteClass = std::function<bool(const std::string& method, const std::string& path)>;

// One thread accepts, and each connection gets a thread of its own that relays requests until the
// peer leaves, the upstream fails or the test ends. All of them wait through WaitFor, which also
// watches the stop pipe, so the destructor can wake them together.
class StallingFront {
public:
    StallingFront(int upstreamPort, RouteClass stalls, Stall how)
        : upstreamPort_(upstreamPort), stalls_(std::move(stalls)), how_(how) {
        ::pipe2(stop_, O_CLOEXEC);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listen_, 64);
        // The address was bound with port 0, so the port the system chose has to be read back.
        socklen_t size = sizeof at;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &size);
        port_ = ntohs(at.sin_port);
        // Started last, when the socket and the stop pipe it waits on exist. The socket already
        // listens, so a game may connect as soon as the constructor returns.
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~StallingFront() {
        ::close(stop_[1]);
        // Nothing is ever written to the pipe: closing its write end makes the read end report a
        // hang-up to every poll, and goes on doing so. The acceptor is joined first, after which
        // connections_ can no longer grow and is walked without the lock.
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listen_);
        ::close(stop_[0]);
    }
    int Port() const { return port_; }
    int Stalled() const { return stalled_.load(); }

private:
    // Waits for `fd` or the end of the test; false at the end.
    bool WaitFor(int fd) {
        // Waits without a time limit and starts again if a signal interrupts poll. When both
        // descriptors are ready, the end of the test wins.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return fds[1].revents == 0;
    }
    void Accept() {
        while (WaitFor(listen_)) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }
    // Handles one connection, request after request. Bytes read beyond the current request stay in
    // `in` and begin the next one.
    void Serve(int fd) {
        std::string in;
        httplib::Client upstream("127.0.0.1", upstreamPort_);
        while (true) {
            std::size_t headEnd;
            while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
                if (!Read(fd, in)) return;
            // Keeps the line end of the last header, so every header line ends in one. For "GET /x
            // HTTP/1.1", "Host: a" and the blank line, headEnd is 24 and head 26 long; the loop
            // starts at 17, finds the end at 24 and stops at 26.
            const std::string head = in.substr(0, headEnd + 2);
            std::size_t length = 0;
            httplib::Headers headers;
            for (std::size_t at = head.find("\r\n") + 2; at < head.size();) {
                const std::size_t end = head.find("\r\n", at);
                const std::string line = head.substr(at, end - at);
                const std::size_t colon = line.find(':');
                std::string name = line.substr(0, colon), value = line.substr(colon + 2);
                // Neither header is passed on: the upstream client writes the length for the body
                // it is given, and Connection concerns this hop alone.
                if (strcasecmp(name.c_str(), "Content-Length") == 0)
                    length = std::stoul(value);
                else if (strcasecmp(name.c_str(), "Connection") != 0)
                    headers.emplace(name, value);
                at = end + 2;
            }
            while (in.size() < headEnd + 4 + length)
                if (!Read(fd, in)) return;
            const std::string method = head.substr(0, head.find(' '));
            // In "POST /live/x?y=1 HTTP/1.1" the target starts at 5 and the next space is at 16,
            // which leaves 16 - 4 - 1 = 11 characters.
            const std::string target =
                head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
            const std::string body = in.substr(headEnd + 4, length);
            in.erase(0, headEnd + 4 + length);

            // The route class sees the path without its query; a target with no '?' is passed
            // whole.
            if (stalls_(method, target.substr(0, target.find('?')))) {
                ++stalled_;
                if (how_ == Stall::EndlessBody) {
                    const std::string start =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{\"";
                    ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
                }
                // Holds the connection open, silent, until the client gives up or the test ends.
                while (WaitFor(fd) && Read(fd, in)) {
                }
                return;
            }
            // Post takes the content type as an argument of its own, so it is removed from the
            // headers lest it be sent twice.
            std::string contentType = "application/json";
            if (auto it = headers.find("Content-Type"); it != headers.end()) {
                contentType = it->second;
                headers.erase(it);
            }
            auto reply =
                method == "GET" ? upstream.Get(target, headers) : upstream.Post(target, headers, body, contentType);
            if (!reply) return;
            // Clients go by the status number; the word after it has no meaning in HTTP.
            std::string out = "HTTP/1.1 " + std::to_string(reply->status) + " X\r\n";
            // strcasecmp is non-zero for names that differ, so the four headers about framing and
            // connection are left out. The client library has already put the body together; a
            // copied "Transfer-Encoding: chunked" would make the game look for chunk sizes that
            // are not there.
            for (const auto& [name, value] : reply->headers)
                if (strcasecmp(name.c_str(), "Content-Length") && strcasecmp(name.c_str(), "Transfer-Encoding") &&
                    strcasecmp(name.c_str(), "Connection") && strcasecmp(name.c_str(), "Keep-Alive"))
                    out += name + ": " + value + "\r\n";
            out += "Content-Length: " + std::to_string(reply->body.size()) + "\r\n\r\n" + reply->body;
            // MSG_NOSIGNAL turns a write to a game that hung up into an error; without it SIGPIPE
            // would end the whole test program.
            if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return;
        }
    }
    // False when the test ends, the peer closes or the read fails; Serve then gives the connection
    // up.
    bool Read(int fd, std::string& in) {
        if (!WaitFor(fd)) return false;
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int upstreamPort_;
    RouteClass stalls_;
    Stall how_;
    int listen_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    // Atomic because connection threads count while the test thread reads.
    std::atomic<int> stalled_{0};
    std::mutex mutex_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// brightpip --headless as a child, one command at a time.
class Game {
public:
    explicit Game(std::vector<std::string> args) {
        int in[2], out[2];
        // Without pipes the object stays at its -1 values; a write to -1 fails, so Ask then
        // returns an empty object.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        testchild::Options child{{BRIGHTPIP_EXE}};
        child.argv.insert(child.argv.end(), args.begin(), args.end());
        child.in = in[0];
        child.out = out[1];
        child.err = testchild::kNull;
        pid_ = testchild::Start(std::move(child));
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Game() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            // End of input is the driver's quit; a hung game is killed.
            for (int i = 0; i < 500 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
            // Up to 500 waits of 10 ms give the game 5 seconds. If the loop already collected the
            // child, this call returns -1 and not 0, so no signal goes to a process id that is no
            // longer ours.
            if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (from_ >= 0) ::close(from_);
    }
    // The reply to `command`, or an empty object when none comes within `limit`.
    boost::json::object Ask(const std::string& command, std::chrono::milliseconds limit = 60s) {
        const std::string line = command + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        // The limit covers the whole reply: the time left is worked out anew before each wait, so
        // output that trickles in cannot stretch it. A reply that comes too late would be read by
        // the next Ask, which is why the tests stop asking after an empty one.
        const auto until = std::chrono::steady_clock::now() + limit;
        std::size_t end;
        while ((end = buffer_.find('\n')) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{from_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string reply = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        boost::system::error_code ec;
        auto value = boost::json::parse(reply, ec);
        // An unreadable reply looks the same to the caller as none at all.
        return !ec && value.is_object() ? value.as_object() : boost::json::object{};
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
};

bool Shows(const boost::json::object& screen, const char* popup) {
    if (auto* popups = screen.if_contains("popups"); popups && popups->is_array())
        for (const auto& p : popups->as_array())
            if (p == popup) return true;
    return false;
}

struct Case {
    const char* name;
    RouteClass routes;
    Stall how;
};
// gtest finds this by name and prints the case's name in place of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const RouteClass kIdentity = [](const std::string& m, const std::string& p) { return m == "POST" && p == "/"; };
// rfind with position 0 matches only at the start of the path, so it is a prefix test.
const RouteClass kInvoke = [](const std::string&, const std::string& p) {
    return p.rfind("/2015-03-31/functions/", 0) == 0;
};
const RouteClass kFramework = [](const std::string& m, const std::string& p) {
    return m == "POST" && p.rfind("/live/", 0) == 0;
};
const RouteClass kTime = [](const std::string& m, const std::string& p) { return m == "GET" && p == "/live/time"; };
// GET requests only; the time call is left to kTime, and paths under /public/ are let through.
const RouteClass kConfig = [](const std::string& m, const std::string& p) {
    return m == "GET" && p != "/live/time" && p.rfind("/public/", 0) != 0;
};

// Runs the real back end inside the test process with a folder for each case. The front and the
// game are locals of the test body, so both are gone before TearDown stops the server behind them.
class StallingBackEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brightpip-stall-" + std::to_string(::getpid()) + "-" + std::string(GetParam().name));
        fs::remove_all(dir_);
        server::ServerOptions options;
        options.dataDir = dir_ / "server";
        server_ = std::make_unique<server::EmbeddedServer>(options);
        auto url = server_->Start();
        ASSERT_TRUE(url) << url.error();
    }
    void TearDown() override {
        if (server_) server_->Stop();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<server::EmbeddedServer> server_;
};

// Every call times out, fails, is retried; the loading screen then hands over
// to the offline popup or, when the call was not needed to start, the lobby.
TEST_P(StallingBackEnd, LoadingLeavesForTheOfflinePopupOrTheLobby) {
    // The front comes first because the game needs its port. At the end the game is destroyed
    // before it, in reverse order.
    StallingFront front(server_->Port(), GetParam().routes, GetParam().how);
    Game game({"--headless", "--data-dir", (dir_ / "data").string(), "--server",
               "http://127.0.0.1:" + std::to_string(front.Port()), "--request-timeout", "0.8"});
    boost::json::object screen;
    bool left = false;
    // At most 400 rounds of half a second, 200 s of game time. The 25 ms sleep lets real time pass
    // for the request timeout, which the driver's steps do not wait for: 0.8 s takes some 32
    // rounds.
    for (int i = 0; i < 400 && !left; ++i) {
        ASSERT_FALSE(game.Ask(R"({"do":"step","seconds":0.5})").empty());
        screen = game.Ask(R"({"do":"screen"})");
        ASSERT_FALSE(screen.empty());
        // The loading screen is listed among the popups, so the screen can be called Lobby while
        // loading still covers it; the lobby counts only once that popup is gone.
        left = Shows(screen, "Offline") || (screen.at("screen") == "Lobby" && !Shows(screen, "LoadingScreen"));
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(left) << boost::json::serialize(screen);
    // Without this a case would pass although the front had held nothing back.
    EXPECT_GT(front.Stalled(), 0) << "the route class was never called";
}

// Five route classes, each with both ways of stalling. The last argument makes the case name part
// of the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    RouteClasses, StallingBackEnd,
    ::testing::Values(Case{"IdentitySilent", kIdentity, Stall::Silent},
                      Case{"IdentityEndless", kIdentity, Stall::EndlessBody},
                      Case{"InvokeSilent", kInvoke, Stall::Silent}, Case{"InvokeEndless", kInvoke, Stall::EndlessBody},
                      Case{"FrameworkSilent", kFramework, Stall::Silent},
                      Case{"FrameworkEndless", kFramework, Stall::EndlessBody},
                      Case{"TimeSilent", kTime, Stall::Silent}, Case{"TimeEndless", kTime, Stall::EndlessBody},
                      Case{"ConfigSilent", kConfig, Stall::Silent}, Case{"ConfigEndless", kConfig, Stall::EndlessBody}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that never answers does not hold the driver: 30 s of game time pass
// in less real time than the call is allowed (60 s), so the driver did not wait for it.
TEST(StallingDriver, StepsRunAtVirtualSpeedWhileACallHangs) {
    const fs::path dir = fs::temp_directory_path() / ("brightpip-stall-driver-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        server::ServerOptions options;
        options.dataDir = dir / "server";
        server::EmbeddedServer server(options);
        ASSERT_TRUE(server.Start());
        // Stalls whatever the game asks for, so no call can complete during this test.
        StallingFront front(
            server.Port(), [](const std::string&, const std::string&) { return true; }, Stall::Silent);
        Game game({"--headless", "--data-dir", (dir / "data").string(), "--server",
                   "http://127.0.0.1:" + std::to_string(front.Port()), "--request-timeout", "60"});
        // 45 s: a sanitizer build on a busy machine draws 1800 frames slowly, yet a
        // step that waited for the call would still take its whole 60 s.
        const auto reply = game.Ask(R"({"do":"step","seconds":30})", 45s);
        ASSERT_FALSE(reply.empty()) << "the step waited for the server";
        // Game time counted from the start of the game, with a second's tolerance around the 30
        // stepped.
        EXPECT_NEAR(reply.at("time").to_number<double>(), 30.0, 1.0);
        const auto screen = game.Ask(R"({"do":"screen"})", 20s);
        // Still loading shows that the call was neither answered nor given up when the steps were
        // done.
        EXPECT_TRUE(Shows(screen, "LoadingScreen")) << boost::json::serialize(screen);
        EXPECT_GT(front.Stalled(), 0);
    }
    fs::remove_all(dir);
}

}  // namespace
