// The settings, profile and rules screens through taps on the real screens.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Image.hpp"
#include "game/stats/CoreManager.hpp"
#include "platform/UrlOpener.hpp"
#include "shell/ProfileScreen.hpp"
#include "shell/RulesScreen.hpp"
#include "shell/SettingsScreen.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using Ostrel::LocalPrefs;
using shelltest::Phone;

class ShellScreensTest : public ::testing::Test {
protected:
    // Installs the hooks but does not build the screens. A test can thus store preferences or add
    // more hooks first and then call Start, which creates the screens from them.
    void SetUp() override {
        game::stats::CoreManager::Reset();
        h.setup.gameplay.updateBGAndCards = [this] { ++redraws; };
        h.setup.gameplay.updateCardRule = [this] { ++ruleUpdates; };
        h.setup.clipboard = &h.framework().device().clipboard;
    }
    void TearDown() override { game::stats::CoreManager::Reset(); }
    void Start() {
        h.Build();
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
    }
    // Opens a screen through the given navigator method and lets its slide finish, so the taps
    // that follow hit controls at rest.
    void Open(void (shell::TransitionsController::*show)()) {
        (h.ui().navigator->*show)();
        h.Step(0.35);
    }
    // Returns the key of the picture on a row's toggle. The tests mostly compare two keys with
    // each other, which checks on against off without fixing how the pictures are named.
    std::string ToggleKey(const char* row) {
        return h.Find(Phone(std::string("Screens/Settings/") + row + "/Toggle"))
            ->GetComponent<engine::ui::Image>()
            ->paintedKey();
    }
    shelltest::ShellHarness h;
    int redraws = 0, ruleUpdates = 0;
};

TEST_F(ShellScreensTest, SettingsShowTheStoredChoicesAndStoreAndApplyNewOnes) {
    // Stored before Start because the screens must pick up choices that were there already. The
    // draw value is 2 on purpose: it is neither of the two values the toggle itself writes.
    LocalPrefs::SetInt("CardBack", 3);
    LocalPrefs::SetInt("Background", 9);  // outside the choices: the first is shown
    LocalPrefs::SetInt("ThreeCardDraw", 2);
    Start();
    Open(&shell::TransitionsController::showSettings);
    const std::string cards = Phone("Screens/Settings/CardBacks/Choice");
    const std::string backs = Phone("Screens/Settings/Backgrounds/Choice");
    for (int i = 0; i < 5; ++i) {
        // Exactly one marker in each row of five may be active: the fourth for the card back, and
        // the first for the background, since 9 is out of range.
        EXPECT_EQ(h.Active(cards + std::to_string(i) + "/Marker"), i == 3) << i;
        EXPECT_EQ(h.Active(backs + std::to_string(i) + "/Marker"), i == 0) << i;
    }
    EXPECT_EQ(ToggleKey("ThreeCardDraw"), "shell.toggle.0");

    h.Tap(cards + "1");
    EXPECT_EQ(LocalPrefs::GetInt("CardBack"), 1);
    EXPECT_TRUE(h.Active(cards + "1/Marker"));
    EXPECT_FALSE(h.Active(cards + "3/Marker"));
    h.Tap(backs + "4");
    EXPECT_EQ(LocalPrefs::GetInt("Background"), 4);
    // One redraw for each of the two picks, so the table follows a choice at once and not when the
    // settings are closed.
    EXPECT_EQ(redraws, 2);

    // A stored value other than 0 toggles to 0; the toggle shows "on" only for 1.
    const std::string offKey = ToggleKey("ThreeCardDraw");
    h.Tap(Phone("Screens/Settings/ThreeCardDraw/Toggle"));
    // The stored 2 becomes 0, while the picture was off before and stays off. The next tap writes
    // 1 and turns it on. The rule is passed on after both taps, also after the one with no visible
    // change.
    EXPECT_EQ(LocalPrefs::GetInt("ThreeCardDraw"), 0);
    EXPECT_EQ(ToggleKey("ThreeCardDraw"), offKey);
    h.Tap(Phone("Screens/Settings/ThreeCardDraw/Toggle"));
    EXPECT_EQ(LocalPrefs::GetInt("ThreeCardDraw"), 1);
    EXPECT_NE(ToggleKey("ThreeCardDraw"), offKey);
    EXPECT_EQ(ruleUpdates, 2);

    // Haptics are on while the key is missing.
    EXPECT_FALSE(LocalPrefs::HasKey("HapticEnabled"));
    EXPECT_NE(ToggleKey("Haptics"), offKey);
    h.Tap(Phone("Screens/Settings/Haptics/Toggle"));
    EXPECT_EQ(LocalPrefs::GetInt("HapticEnabled"), 0);
    EXPECT_EQ(ToggleKey("Haptics"), offKey);
}

TEST_F(ShellScreensTest, SoundIsMutedAtOnceAndTheHandReachesTheTable) {
    bool leftHanded = false;
    int switches = 0;
    // The hand is owned by the table and not by a preference: the toggle asks leftHanded for its
    // picture and calls switchOrientation on a tap. Both hooks share one local flag, so the
    // picture can only change if the tap reached the table.
    h.setup.gameplay.switchOrientation = [&] {
        leftHanded = !leftHanded;
        ++switches;
    };
    h.setup.gameplay.leftHanded = [&] { return leftHanded; };
    Start();
    Open(&shell::TransitionsController::showSettings);
    engine::Audio& audio = h.world().audio();
    // Sound starts on, so its picture serves as the reference for "on" in both rows.
    const std::string onKey = ToggleKey("Sound");
    EXPECT_FALSE(audio.muted());
    EXPECT_NE(ToggleKey("LeftHand"), onKey);

    h.Tap(Phone("Screens/Settings/Sound/Toggle"));
    EXPECT_EQ(LocalPrefs::GetInt("Sound"), 0);
    // Muting takes effect at the tap, together with the stored value, and does not wait for the
    // screen to close.
    EXPECT_TRUE(audio.muted());
    EXPECT_NE(ToggleKey("Sound"), onKey);
    h.Tap(Phone("Screens/Settings/Sound/Toggle"));
    EXPECT_EQ(LocalPrefs::GetInt("Sound"), 1);
    EXPECT_FALSE(audio.muted());

    h.Tap(Phone("Screens/Settings/LeftHand/Toggle"));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(ToggleKey("LeftHand"), onKey);
}

// Cross-promotion goes away once the configuration says the version is in review.
class NoBrowser final : public platform::UrlOpener {
public:
    // Takes the place of the browser and opens nothing; the test looks only at whether the button
    // exists and never taps it.
    std::optional<std::string> Open(const std::string&) override { return std::nullopt; }
};

TEST_F(ShellScreensTest, MoreGamesIsHiddenWhileTheVersionIsInReview) {
    NoBrowser browser;
    h.setup.urlOpener = &browser;
    h.setup.links.moreGames = "https://games.example.org/more";
    Start();
    ASSERT_NE(h.Find(Phone("Screens/Lobby/Buttons/MoreGames")), nullptr);
    // The configuration arrives after the lobby has been built with the button, so the lobby has
    // to react to the change. Find also returns inactive objects, so null here means that the
    // button was removed and not just hidden. Its neighbour must survive.
    Ostrel::OstrelCommon::SetGameConfig(R"({"isInReview":true})");
    h.Step(0.1);
    EXPECT_EQ(h.Find(Phone("Screens/Lobby/Buttons/MoreGames")), nullptr);
    EXPECT_NE(h.Find(Phone("Screens/Lobby/Buttons/HowToPlay")), nullptr);
}

TEST_F(ShellScreensTest, CopyingTheUserIdTwiceCopiesTwiceButPlaysTheFeedbackOnce) {
    Start();
    Open(&shell::TransitionsController::showSettings);
    EXPECT_EQ(h.TextOf(Phone("Screens/Settings/UserId/Text")), "USER ID: device-under-test");
    engine::GameObject* copied = h.Find(Phone("Screens/Settings/Copied"));
    const float home = copied->transform().anchoredPosition().y;
    auto& clipboard = h.framework().device().clipboard;
    h.Tap(Phone("Screens/Settings/UserId/Copy"));
    EXPECT_TRUE(copied->activeSelf());
    h.Step(0.35);
    // The label has risen by 75 units and is still showing when the second tap comes, so this tap
    // falls into the middle of the feedback.
    EXPECT_FLOAT_EQ(copied->transform().anchoredPosition().y, home - 75);
    h.Tap(Phone("Screens/Settings/UserId/Copy"));
    // Two entries show that the second tap copied as well. The copied text is the whole caption
    // with its "USER ID: " prefix.
    EXPECT_EQ(clipboard.set, (std::vector<std::string>{"USER ID: device-under-test", "USER ID: device-under-test"}));
    h.Step(0.75);  // past the hold and the fade out
    EXPECT_FALSE(copied->activeSelf());
    // Back at its starting height as well as hidden; otherwise each new copy would start 75 units
    // away from the last one.
    EXPECT_FLOAT_EQ(copied->transform().anchoredPosition().y, home);
    h.Frames(2);
    h.Tap(Phone("Screens/Settings/UserId/Copy"));
    EXPECT_TRUE(copied->activeSelf());  // free to play again

    // Leaving mid-feedback puts it back, so it plays on the next copy.
    h.ui().navigator->goBack();
    h.Step(0.35);
    EXPECT_FALSE(copied->activeSelf());
    EXPECT_FLOAT_EQ(copied->transform().anchoredPosition().y, home);
    Open(&shell::TransitionsController::showSettings);
    h.Tap(Phone("Screens/Settings/UserId/Copy"));
    EXPECT_TRUE(copied->activeSelf());
}

TEST_F(ShellScreensTest, ProfileShowsTheStatisticsAndTheFirstFiveBestTimes) {
    Start();
    Open(&shell::TransitionsController::ShowProfile);
    EXPECT_TRUE(h.Active(Phone("Screens/Profile/NoBestTimes")));
    auto* profile = h.Find(Phone("Screens/Profile"))->GetComponent<shell::ProfileScreen>();
    game::stats::Core c;
    c.played = 9;
    // The numbers are chosen to contradict each other: 9 of 9 games won would be 100%, but the
    // ratio says 0.5 and the tile must show 50%. The screen displays what it is given and does not
    // work it out again.
    c.won = 9;
    c.winRatio = 0.5f;
    // 3725 s is 1 h, 2 min and 5 s, which shows the form with hours; 100 s in the first row below
    // shows the shorter 01:40.
    c.averagetime = 3725;
    c.averageMoves = 101.25f;
    c.currentStreak = 1;
    c.bestStreak = 6;
    // Seven times from 100 to 280 s, dated the 1st to the 7th. The rows take the first five in the
    // given order, so the fifth carries the date of the 5th.
    for (int i = 0; i < 7; ++i) c.bestTimes.push_back({100 + i * 30, "2026-12-0" + std::to_string(i + 1)});
    profile->Show(c);
    h.Frames(2);
    const std::string tiles = Phone("Screens/Profile/Statistics/");
    EXPECT_EQ(h.TextOf(tiles + "Played/Value"), "9");
    EXPECT_EQ(h.TextOf(tiles + "WinPercent/Value"), "50%");
    // The tile stays at the dashes although the list has times, so it is not filled from the list.
    EXPECT_EQ(h.TextOf(tiles + "BestTime/Value"), "--");
    EXPECT_EQ(h.TextOf(tiles + "AverageTime/Value"), "01:02:05");
    EXPECT_EQ(h.TextOf(tiles + "AverageMoves/Value"), "101.25");
    EXPECT_EQ(h.TextOf(tiles + "LongestStreak/Value"), "6");
    EXPECT_EQ(profile->rowCount(), 5u);
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/BestTimes/BestTime1/Time")), "01:40");
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/BestTimes/BestTime5/Number")), "5");
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/BestTimes/BestTime5/Date")), "2026-12-05");
    EXPECT_FALSE(h.Active(Phone("Screens/Profile/NoBestTimes")));
    // Rows are made again on every update, never piled up.
    c.bestTimes.resize(2);
    profile->Show(c);
    h.Frames(1);
    EXPECT_EQ(profile->rowCount(), 2u);
}

TEST_F(ShellScreensTest, TheProfileFollowsTheStatisticsTheServerComputes) {
    Start();
    h.framework().AddServerlessController();
    Open(&shell::TransitionsController::ShowProfile);
    game::stats::CoreSubmitPayload win;
    win.gameWon = true;
    win.moves = 96;
    win.gameTime = 125;
    // No callback is passed, so the screen has to learn of the new numbers by itself while it is
    // open.
    game::stats::CoreManager::SubmitCore(win, {});
    const std::string played = Phone("Screens/Profile/Statistics/Played/Value");
    // The submission travels through the serverless back end, so the result is polled for up to 10
    // s. One win in 125 s then gives 1 played, 100% and 02:05.
    ASSERT_TRUE(h.StepUntil([&] { return h.TextOf(played) == "1"; }, 10));
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/Statistics/BestTime/Value")), "02:05");
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/Statistics/WinPercent/Value")), "100%");
    EXPECT_EQ(h.TextOf(Phone("Screens/Profile/BestTimes/BestTime1/Time")), "02:05");
    // The date depends on the day the test runs, so it is only checked to be present.
    EXPECT_FALSE(h.TextOf(Phone("Screens/Profile/BestTimes/BestTime1/Date")).empty());
}

TEST_F(ShellScreensTest, InReviewTheRewardsPassageIsBlankedOut) {
    Start();
    const std::string rules = Phone("Screens/HowToPlay/Panel/Rules");
    Open(&shell::TransitionsController::showHowToPlay);
    EXPECT_NE(h.TextOf(rules).find("sats"), std::string::npos);
    h.ui().navigator->goBack();
    h.Step(0.35);
    // Set between two visits: the text has to be chosen when the screen opens, not once when it is
    // built. Leaving the screen first makes the second call a real opening.
    Ostrel::OstrelCommon::SetInReview(true);
    Open(&shell::TransitionsController::showHowToPlay);
    EXPECT_EQ(h.TextOf(rules).find("sats"), std::string::npos);
    // A sentence outside the blanked passage must still be there, so a screen that dropped the
    // whole text would fail.
    EXPECT_NE(h.TextOf(rules).find("plays itself."), std::string::npos);
    // Each occurrence becomes a single full stop, the last one at the end of the text included,
    // and the words around them stay.
    EXPECT_EQ(shell::RulesScreen::Blank("a XY b XY", "XY"), "a . b .");
}

}  // namespace
