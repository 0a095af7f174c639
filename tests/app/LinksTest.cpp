// Links on the desktop: one game per data folder; a second start hands its
// link to the running game through the folder's socket and leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The game as a child with a pipe each way, talked to one line at a time.
class Game {
public:
    explicit Game(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> all{BRIGHTPIP_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, BRIGHTPIP_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Game() { Quit(); }

    // Sends one command; its one-line answer, or "" when none came in time.
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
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
    int Quit() {
        if (pid_ <= 0) return -1;
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (from_ >= 0) ::close(from_);
        from_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

int RunAlone(const std::vector<std::string>& args) {
    std::string cmd = BRIGHTPIP_EXE;
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " < /dev/null > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopLinks, ASecondStartHandsItsLinkToTheRunningGameAndLeaves) {
    const fs::path dir = fs::temp_directory_path() / ("brightpip-links-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        Game first({"--headless", "--offline", "--data-dir", dir.string()});
        ASSERT_TRUE(first.started());
        ASSERT_NE(first.Ask(R"({"do":"settle"})").find("\"ok\":true"), std::string::npos);
        ASSERT_TRUE(fs::exists(dir / "brightpip.sock"));
        EXPECT_EQ((fs::status(dir / "brightpip.sock").permissions() & (fs::perms::group_all | fs::perms::others_all)),
                  fs::perms::none);

        const std::string link = "brightpip://open?utm_source=referral&utm_content=ABCD2345";
        EXPECT_EQ(RunAlone({"--data-dir", dir.string(), link}), 0);
        EXPECT_EQ(RunAlone({"--data-dir", dir.string()}), 0);  // no link: the running game stays in front
        EXPECT_EQ(RunAlone({"--data-dir", dir.string(), "https://example.org/"}), 2);  // not a link of ours

        // The running game hears the link between frames.
        bool heard = false;
        for (int i = 0; i < 300 && !heard; ++i) {
            first.Ask(R"({"do":"step","seconds":0.05})");
            heard = first.Ask(R"({"do":"log","last":400})").find("Deeplink received: " + link) != std::string::npos;
        }
        EXPECT_TRUE(heard);
        EXPECT_EQ(first.Quit(), 0);
    }
    // The game that left took its socket along; the next start is the game again.
    EXPECT_FALSE(fs::exists(dir / "brightpip.sock"));
    fs::remove_all(dir);
}

}  // namespace
