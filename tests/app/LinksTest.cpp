// Links on the desktop: one game per data folder; a second start hands its
// link to the running game through the folder's socket and leaves.

#include <gtest/gtest.h>

#include "tests/app/GameProcess.hpp"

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

namespace {

namespace fs = std::filesystem;
using apptest::Drive;
using apptest::Game;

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
    const fs::path dir = apptest::FreshFolder("referrer");
    apptest::StandaloneServer standalone(dir / "server");
    Game& server = standalone.process;
    const std::string& url = standalone.url;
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
