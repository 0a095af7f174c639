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
    std::string code;
    {
        Game inviter({"--headless", "--server", url, "--data-dir", (dir / "inviter").string()});
        inviter.Ask(R"({"do":"settle"})");
        std::string log;
        ASSERT_TRUE(apptest::StepUntil(inviter, [&] {
            log = inviter.Ask(R"({"do":"log","last":400})");
            return log.find("\\\"code\\\":\\\"") != std::string::npos;
        })) << log.substr(0, 2000);
        const auto at = log.find("\\\"code\\\":\\\"");
        code = log.substr(at + 11, 8);
        EXPECT_EQ(inviter.Quit(), 0);
    }

    const std::string tap = R"({"do":"tap","path":"Canvas/Phone/Popups/ReferralReward/Content/Panel/Collect"})";
    Game friendGame({"--headless", "--server", url, "--data-dir", (dir / "friend").string(), "--install-referrer",
                     "utm_source=referral&utm_content=" + code});
    friendGame.Ask(R"({"do":"settle"})");
    // The popup comes once loading is done and the redemption answered.
    ASSERT_TRUE(apptest::StepUntil(friendGame, [&] { return apptest::Shows(friendGame, "ReferralReward"); }));
    friendGame.Ask(R"({"do":"settle"})");
    const std::string collected = friendGame.Ask(tap);
    EXPECT_NE(collected.find("Collect"), std::string::npos) << collected;
    friendGame.Ask(R"({"do":"step","seconds":4})");
    const std::string wallet = friendGame.Ask(R"({"do":"wallet"})");
    EXPECT_NE(wallet.find("\"balance\":100"), std::string::npos) << wallet;
    EXPECT_NE(wallet.find("\"shown\":\"100\""), std::string::npos) << wallet;
    const std::string again = friendGame.Ask(tap);
    EXPECT_EQ(again.find("\"hit\":\"Canvas"), std::string::npos) << "the popup is gone: " << again;
    EXPECT_EQ(friendGame.Quit(), 0);

    server.Terminate();
    fs::remove_all(dir);
}

}  // namespace
