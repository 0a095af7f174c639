// Advertising through the driver: the real game, headless, on its embedded
// back end. A first start asks the consent question; the lobby's "Watch a
// video for sats" plays a rewarded video whose countdown the server checks
// on its clock (following the virtual one), and the wallet rises by the
// server's reward once the video is closed after its end.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <string>

#include "tests/app/GameProcess.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using apptest::Game;

class AdsDriver : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brightpip-ads-driver-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static json::object Reply(const std::string& line) {
        boost::system::error_code ec;
        json::value v = json::parse(line, ec);
        EXPECT_FALSE(ec) << line;
        return v.is_object() ? v.as_object() : json::object{};
    }
    static std::int64_t Balance(Game& game) { return Reply(game.Ask(R"({"do":"wallet"})")).at("balance").as_int64(); }

    fs::path dir;
};

TEST_F(AdsDriver, AVideoFromTheLobbyWatchedToItsEndRaisesTheWalletByTheServersReward) {
    Game game({"--headless", "--virtual-server-clock", "--data-dir", (dir / "data").string()});
    ASSERT_TRUE(game.started());
    const std::string P = "Canvas/Phone/";
    // The object that took the tap.
    auto tap = [&](const std::string& path) {
        const json::object r = Reply(game.Ask(R"({"do":"tap","path":")" + P + path + "\"}"));
        return r.contains("hit") && r.at("hit").is_string() ? std::string(r.at("hit").as_string()) : std::string();
    };
    auto step = [&](double s) { game.Ask(R"({"do":"step","seconds":)" + std::to_string(s) + "}"); };
    auto popups = [&] { return Reply(game.Ask(R"({"do":"screen"})")).at("popups"); };

    game.Ask(R"({"do":"settle"})");
    EXPECT_EQ(popups(), json::array({"AdConsent"}));  // asked once, before any ad
    EXPECT_EQ(tap("Popups/AdConsent/Content/Panel/Accept"), P + "Popups/AdConsent/Content/Panel/Accept");
    tap("WalletOverlays/WalletWelcome/Content/Continue");
    auto ads = [&](const char* until) {
        return Reply(game.Ask(std::string(R"({"do":"ads","until":")") + until + "\"}"));
    };
    ASSERT_TRUE(ads("rewardedReady").at("rewardedReady").as_bool());  // the first video has loaded
    const std::int64_t before = Balance(game);

    EXPECT_EQ(tap("Screens/Lobby/WatchVideo"), P + "Screens/Lobby/WatchVideo");
    step(0.5);
    EXPECT_EQ(popups(), json::array({"RewardedVideo"}));
    step(15);  // the countdown runs out; the server confirms the view
    EXPECT_EQ(ads("answered").at("phase"), "rewarded");
    EXPECT_EQ(tap("Popups/RewardedVideo/Creative/Close"), P + "Popups/RewardedVideo/Creative/Close");
    EXPECT_EQ(popups(), json::array());
    // The reward is asked for, then the wallet re-read: however long the machine takes.
    for (int i = 0; i < 60 && Balance(game) < before + 10; ++i) step(0.5);
    EXPECT_EQ(Balance(game), before + 10);  // the server's ad-watch reward (ads.json)

    // A second video at once pays nothing: the reward waits for its interval.
    ASSERT_TRUE(ads("rewardedReady").at("rewardedReady").as_bool());
    tap("Screens/Lobby/WatchVideo");
    step(15.5);
    EXPECT_EQ(ads("answered").at("phase"), "rewarded");
    tap("Popups/RewardedVideo/Creative/Close");
    step(3);
    EXPECT_EQ(Balance(game), before + 10);
    EXPECT_EQ(game.Quit(), 0);
}

}  // namespace
