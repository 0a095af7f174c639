#pragma once
// The brightpip executable (or the server's) as a child of the test, talked
// to one line at a time and stopped by its pid.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/fixtures/ChildProcess.hpp"

namespace apptest {

// The game as a child with a pipe each way, talked to one line at a time.
class Game {
public:
    // The child dies with the test process, however that ends.
    explicit Game(const std::vector<std::string>& args, const char* exe = BRIGHTPIP_EXE) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        testchild::Options child{{exe}};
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
    // Stopped by its pid whatever happened to the test.
    ~Game() { Terminate(); }

    // Sends one command; its one-line answer, or "" when none came in time.
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        return ReadLine();
    }
    std::string ReadLine() {
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char c;
            if (::read(from_, &c, 1) != 1) return answer;
            if (c == '\n') return answer;
            answer += c;
        }
        return answer;
    }
    void Terminate() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        Quit();
    }
    int Quit() {
        if (pid_ <= 0) return -1;
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (from_ >= 0) ::close(from_);
        from_ = -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The signal that ended it (after Quit), 0 when it exited.
    int endedBySignal() const { return signal_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int signal_ = 0;
};

// Runs to the end of `input`; the lines it answered.
inline std::vector<std::string> Drive(const std::vector<std::string>& args, const std::string& input) {
    Game game(args);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        const auto end = input.find('\n', start);
        lines.push_back(game.Ask(input.substr(start, end - start)));
        start = end == std::string::npos ? input.size() : end + 1;
    }
    game.Quit();
    return lines;
}

// The address a server child says it listens on ("" when it never says).
inline std::string ListeningUrl(Game& server) {
    for (int i = 0; i < 20; ++i) {
        const std::string text = server.ReadLine();
        if (auto at = text.find("http://127.0.0.1:"); at != std::string::npos)
            return text.substr(at, text.find_first_of(" \n)", at) - at);
    }
    return {};
}

// Steps the game half a second at a time, leaving the servers' threads real
// time between steps, until `done` holds; false once `limit` of real time
// passed. A loaded machine answers late, so what follows a server's reply is
// waited for by condition, never by a count of steps.
template <class Done> bool StepUntil(Game& game, Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (game.Ask(R"({"do":"step","seconds":0.5})").empty()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Whether the game's `screen` reply names `popup` among its open popups.
inline bool Shows(Game& game, const std::string& popup) {
    const std::string screen = game.Ask(R"({"do":"screen"})");
    const auto at = screen.find("\"popups\":");
    return at != std::string::npos && screen.find("\"" + popup + "\"", at) != std::string::npos;
}

// An empty folder under the temporary one, named for `tag` and this process.
inline std::filesystem::path FreshFolder(const std::string& tag) {
    const auto dir = std::filesystem::temp_directory_path() / ("brightpip-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

#ifdef BRIGHTPIP_SERVER_EXE
// brightpip-server on a free loopback port over `data`; `url` is empty when it did not start.
struct StandaloneServer {
    explicit StandaloneServer(const std::filesystem::path& data)
        : process({"--listen", "127.0.0.1:0", "--data", data.string()}, BRIGHTPIP_SERVER_EXE),
          url(ListeningUrl(process)) {}
    Game process;
    std::string url;
};
#endif

}  // namespace apptest
