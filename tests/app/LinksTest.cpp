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
    explicit Game(const std::vector<std::string>& args, const char* exe = BRIGHTPIP_EXE) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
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
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// Runs to the end of `input`; the lines it answered.
std::vector<std::string> Drive(const std::vector<std::string>& args, const std::string& input) {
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

// A fresh install opened through a friend's invite: the redeemer's popup
// after loading, collected once, and the header counts up by the reward.
TEST(DesktopLinks, AnInstallReferrerPaysTheNewPlayerThroughThePopup) {
    const fs::path dir = fs::temp_directory_path() / ("brightpip-referrer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Game server({"--listen", "127.0.0.1:0", "--data", (dir / "server").string()}, BRIGHTPIP_SERVER_EXE);
    ASSERT_TRUE(server.started());
    std::string url;
    for (int i = 0; i < 20 && url.empty(); ++i) {
        const std::string text = server.ReadLine();
        if (auto at = text.find("http://127.0.0.1:"); at != std::string::npos)
            url = text.substr(at, text.find_first_of(" \n)", at) - at);
    }
    ASSERT_FALSE(url.empty());

    // The inviter's first start learns its code (logged with the reply).
    const auto inviter = Drive({"--headless", "--server", url, "--data-dir", (dir / "inviter").string()},
                               "{\"do\":\"settle\"}\n{\"do\":\"log\",\"last\":400}\n");
    ASSERT_EQ(inviter.size(), 2u);
    const auto at = inviter[1].find("\\\"code\\\":\\\"");
    ASSERT_NE(at, std::string::npos) << inviter[1].substr(0, 2000);
    const std::string code = inviter[1].substr(at + 11, 8);

    const std::string tap = R"({"do":"tap","path":"Canvas/Phone/Popups/ReferralReward/Content/Panel/Collect"})";
    const auto friendRun = Drive({"--headless", "--server", url, "--data-dir", (dir / "friend").string(),
                                  "--install-referrer", "utm_source=referral&utm_content=" + code},
                                 "{\"do\":\"settle\"}\n{\"do\":\"screen\"}\n" + tap +
                                     "\n{\"do\":\"step\",\"seconds\":4}\n" + R"({"do":"wallet"})" + "\n" + tap + "\n");
    ASSERT_EQ(friendRun.size(), 6u);
    EXPECT_NE(friendRun[1].find("ReferralReward"), std::string::npos) << friendRun[1];
    EXPECT_NE(friendRun[2].find("Collect"), std::string::npos) << friendRun[2];
    EXPECT_NE(friendRun[4].find("\"balance\":100"), std::string::npos) << friendRun[4];
    EXPECT_NE(friendRun[4].find("\"shown\":\"100\""), std::string::npos) << friendRun[4];
    EXPECT_EQ(friendRun[5].find("\"hit\":\"Canvas"), std::string::npos) << "the popup is gone: " << friendRun[5];

    server.Terminate();
    fs::remove_all(dir);
}

}  // namespace
