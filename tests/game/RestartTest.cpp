// A restart in a new process: the real brightpip binary run twice over the
// same data folder, driven by scripts of driver commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/json.hpp>

#include "TableFixture.hpp"

namespace game {
namespace {

std::vector<boost::json::object> RunBrightpip(const std::filesystem::path& data, const std::vector<std::string>& lines)
{
    const auto script = data / "script.jsonl";
    {
        std::ofstream out(script);
        for (const auto& l : lines) out << l << '\n';
    }
    const std::string cmd = std::string(BRIGHTPIP_EXE) + " --headless --data-dir " + data.string() +
                            " --script " + script.string() + " 2>/dev/null";
    std::vector<boost::json::object> replies;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return replies;
    char buf[1 << 16];
    std::string acc;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) acc.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    std::istringstream in(acc);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) replies.push_back(boost::json::parse(line).as_object());
    return replies;
}

TEST(GameManager, ANewProcessOverTheSameDataContinuesTheGame)
{
    const auto data = testing::TableFixture::FreshFolder();
    std::string order = "[";
    for (int i = 0; i < 52; ++i) order += std::to_string(i) + (i < 51 ? "," : "]");
    // From the lobby, as a player: the play button opens the table.
    const std::string play = R"({"do":"tap","path":"Canvas/Phone/Screens/Lobby/Buttons/Play"})";
    // A first start with a working wallet shows its welcome screen over the lobby.
    const std::string welcome = R"({"do":"tap","path":"Canvas/Phone/WalletOverlays/WalletWelcome/Content/Continue"})";
    // And asks once whether ads may be personalised.
    const std::string consent = R"({"do":"tap","path":"Canvas/Phone/Popups/AdConsent/Content/Panel/Accept"})";
    const auto first =
        RunBrightpip(data, {R"({"do":"settle"})", consent, welcome, play, R"({"do":"settle"})",
                            R"({"do":"deal","order":)" + order + "}", R"({"do":"settle"})",
                            R"({"do":"move","card":49,"to":8})", R"({"do":"settle"})", R"({"do":"stock"})",
                            R"({"do":"settle"})", R"({"do":"table"})", R"({"do":"quit"})"});
    ASSERT_EQ(first.size(), 13u);
    EXPECT_TRUE(first[7].at("accepted").as_bool());
    const auto& before = first[11];

    const auto second = RunBrightpip(data, {R"({"do":"settle"})", play, R"({"do":"settle"})",
                                            R"({"do":"screen"})", R"({"do":"continue","yes":true})",
                                            R"({"do":"settle"})", R"({"do":"table"})", R"({"do":"quit"})"});
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(second[3].at("screen").as_string(), "Gameplay");
    const auto& popups = second[3].at("popups").as_array();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].as_string(), "ContinuePrompt");
    EXPECT_TRUE(second[4].at("prompt").as_bool());
    const auto& after = second[6];
    EXPECT_EQ(after.at("piles"), before.at("piles"));
    EXPECT_EQ(after.at("moves"), before.at("moves"));
    EXPECT_TRUE(after.at("undoAvailable").as_bool());
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace game
