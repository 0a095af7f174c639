// Every screen of the shell on the real game screen, reached through taps on
// the virtual clock; with BRIGHTPIP_SHOTS set each one is photographed.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "game/stats/CoreManager.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ProfileScreen.hpp"
#include "shell/SplashScreen.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "shell/ShellInput.hpp"
#include "game/InputBlocker.hpp"
#include "game/Table.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using shelltest::Phone;

// Fixture that builds the shell around the real gameplay screen, without a tutorial or any extra
// game services. A test first lets loading finish, then moves between screens with taps and steps
// the virtual clock so that each transition can end before the next tap. Pictures are taken at the
// resting points, and the checks read the navigator, the popups and the bounds of the laid-out
// objects.
class Walkthrough : public ::testing::Test {
protected:
    void SetUp() override {
        // The services are left empty here, and the bridge comes first because its link has to be
        // in the setup before Build.
        bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), {});
        h.setup.gameplay = bridge->link;
        h.setup.version = "0.1.0";
        // Pointers to the harness's own device, so copying and sharing stay inside the test and do
        // not touch the machine it runs on.
        h.setup.clipboard = &h.framework().device().clipboard;
        h.setup.shareSheet = &h.framework().device().shareSheet;
        h.Build();
    }
    void FinishLoading() {
        // One step out of one marks loading as finished. The loading screen then takes a while to
        // leave, hence the wait of up to five seconds.
        Ostrel::LoadingProgress::LoadingSteps = 1;
        Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
    }
    // Play from the lobby; the deal flies out under the table's own blocker first.
    bool PlayAndWaitForTheDeal() {
        h.Tap(Phone("Screens/Lobby/Buttons/Play"));
        return h.StepUntil(
            [&] {
                // The order of the conditions counts: the table is asked for its blocker only
                // after the screen is known to be active. The result is returned and not asserted
                // here, so the calling test can stop on a failure.
                return h.ui().input->Busy().empty() && bridge->screen->gameObject().activeInHierarchy() &&
                       !bridge->screen->table().blocker->active();
            },
            10);
    }
    shelltest::ShellHarness h;
    std::shared_ptr<shell::GameplayBridge> bridge;
};

// One long tour in a fixed order, since each part starts from the screen the previous one left.
// The pauses of 0.3 to 0.4 s let a transition end; a tap during one might be ignored and a picture
// would show it halfway.
TEST_F(Walkthrough, EveryScreenIsReachedByTapsAndLooksFinished) {
    h.Step(0.6);
    h.Shot("01-loading");
    FinishLoading();
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby")));
    h.Shot("02-lobby");

    h.Tap(Phone("Header/Menu"));
    h.Step(0.4);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Menu");
    h.Shot("03-menu");
    h.Tap(Phone("Screens/Menu/Rows/Settings"));
    h.Step(0.4);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Settings");
    h.Shot("04-settings");
    h.Tap(Phone("Screens/Settings/UserId/Copy"));
    h.Step(0.35);
    h.Shot("05-settings-copied");
    h.Tap(Phone("Header/Back"));
    h.Step(0.4);
    h.Tap(Phone("Screens/Menu/Rows/HowToPlay"));
    h.Step(0.4);
    EXPECT_EQ(h.ui().navigator->currentScreen, "HowToPlay");
    h.Shot("06-how-to-play");
    h.Tap(Phone("Header/Back"));
    h.Step(0.4);
    h.Tap(Phone("Screens/Menu/Rows/Profile"));
    h.Step(0.4);
    // Invented statistics are handed straight to the profile screen, so the picture has full rows
    // without a server. The same values serve the summary popup further down.
    game::stats::Core core;
    core.played = 12;
    core.won = 7;
    // Kept in line with the counts above: 7 won of 12 played is about 0.58.
    core.winRatio = 7.0f / 12.0f;
    core.bestTime = game::stats::BestTime{125, "2026-12-20"};
    core.averagetime = 311;
    core.averageMoves = 118.5f;
    core.currentStreak = 3;
    core.bestStreak = 4;
    core.bestTimes = {{125, "2026-12-20"}, {162, "2026-12-18"}, {240, "2026-12-11"}, {3725, "2026-11-30"}};
    if (auto* profile = h.Find(Phone("Screens/Profile")))
        if (auto* p = profile->GetComponent<shell::ProfileScreen>()) p->Show(core);
    h.Frames(2);
    h.Shot("07-profile");
    h.Tap(Phone("Header/Back"));
    h.Step(0.4);
    h.Tap(Phone("Header/Back"));
    h.Step(0.4);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Lobby");

    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    h.Step(1.5);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Gameplay");
    h.Shot("08-gameplay");

    auto* popups = h.ui().popups;
    // From here on the popups are opened through their manager and not by play, because a finished
    // game, a server answer or an error would otherwise be needed for each. Each is closed before
    // the next opens, so that no picture shows two of them.
    popups->showGameplaySummary(true, 125, 96, core);
    h.Step(0.4);
    h.Shot("09-summary-online");
    popups->hideGameplaySummary();
    h.Step(0.4);
    popups->showLoading();
    h.Step(0.4);
    h.Shot("10-loading-overlay");
    popups->hideLoading();
    popups->showHowToPlay();
    h.Step(0.4);
    h.Shot("11-how-to-play-popup");
    popups->hideHowToPlay();
    h.Step(0.4);
    popups->showAlert("Your deal was saved. Pick it up any time from the lobby.");
    h.Step(0.3);
    h.Shot("12-alert");
    // The alert is closed as the topmost popup, unlike the others, which have a hide call of their
    // own.
    popups->DismissTop();
    h.Step(0.3);
    // Both callbacks are empty, as the query is only shown and never answered.
    popups->showQuery("Start a new deal? This one counts as given up.", {}, {});
    h.Frames(2);
    h.Shot("13-query");
    popups->hideQuery();
    popups->showYouWin({});
    h.Step(0.4);
    h.Shot("14-you-win");
    popups->hideYouWin();
    h.Step(0.4);
    popups->showError("submitCore", "The statistics service did not answer.");
    h.Frames(2);
    h.Shot("15-error");
}

}  // namespace

namespace {

TEST(SplashWalkthrough, BothSplashesAreDrawn) {
    for (auto kind : {shell::SplashKind::Maker, shell::SplashKind::Game}) {
        // A new harness for each kind, so the second splash does not start in a world that has
        // already switched to the main scene.
        shelltest::ShellHarness h;
        // An almost empty main scene gives the splash something to switch to. Its single root
        // object is the sign, looked for below, that the switch has happened.
        h.world().RegisterScene(shell::kMainScene, [](engine::Scene& s) { s.CreateRoot("Main"); });
        h.world().LoadScene(shell::RegisterSplashScenes(h.world(), kind));
        const std::string name = kind == shell::SplashKind::Maker ? "maker" : "game";
        h.Step(0.3);
        // The first picture is taken at 0.3 s and the second at 1.5 s, early and late in the
        // splash.
        h.Shot("00-splash-" + name + "-a");
        h.Step(1.2);
        h.Shot("00-splash-" + name + "-b");
        ASSERT_TRUE(h.StepUntil([&] { return h.Find("Main") != nullptr; }, 5));
        EXPECT_EQ(h.Find("SplashCanvas"), nullptr);  // the splash scene went with the switch
    }
}

}  // namespace

namespace {

TEST_F(Walkthrough, TheTablesOwnPopupsAreReportedAndHoldTheBackButton) {
    FinishLoading();
    ASSERT_TRUE(PlayAndWaitForTheDeal());
    ASSERT_EQ(h.ui().navigator->currentScreen, "Gameplay");
    // Ctrl+N on the table asks how to start the next deal.
    EXPECT_TRUE(h.world().events().SendKey(engine::KeyAction::New));
    h.Step(0.4);
    const auto popups = h.ui().input->Popups();
    // The whole list is compared, so a second popup left open or reported twice would fail as
    // well.
    EXPECT_EQ(popups, (std::vector<std::string>{"NewGame"}));
    EXPECT_TRUE(h.world().events().SendKey(engine::KeyAction::Back));
    // The key was used up by the popup. Had it gone on to the shell, the screen would have changed
    // to the lobby.
    EXPECT_EQ(h.ui().navigator->currentScreen, "Gameplay");
}

// "Playing offline" covers nothing: the table's top row, the menu's title and
// the lobby's logo all start below it, and everything is back once it goes.
TEST_F(Walkthrough, TheOfflineBannerHasARoomOfItsOwn) {
    FinishLoading();
    auto bounds = [&](const std::string& path) {
        engine::GameObject* g = h.Find(Phone(path));
        // A lambda that returns a value cannot use ASSERT, so a missing object is reported and an
        // empty rectangle returned in its place.
        EXPECT_NE(g, nullptr) << path;
        return g ? g->transform().worldBounds() : engine::RectF{};
    };
    // Measured before the banner is switched on, to have something to compare with when it is gone
    // again.
    const float menuTitleTop = bounds("Screens/Menu/Title").y;
    const engine::RectF logo = bounds("Screens/Lobby/Logo");
    engine::GameObject* banner = h.Find(Phone("OfflineBanner"));
    ASSERT_NE(banner, nullptr);
    banner->SetActive(true);
    h.Step(0.1);
    const engine::RectF strip = bounds("OfflineBanner");
    // An empty strip would overlap nothing and make the checks below pass without meaning.
    EXPECT_GT(strip.h, 0);
    EXPECT_GE(bounds("Screens/Lobby/Logo").y, strip.yMax());
    EXPECT_EQ(bounds("Screens/Lobby/Logo").y, logo.y);  // already clear of it: not moved
    EXPECT_GE(bounds("Screens/Menu/Title").y, strip.yMax());

    ASSERT_TRUE(PlayAndWaitForTheDeal());
    h.Step(0.1);
    const std::string table = "Screens/GameplayFrame/Gameplay/";
    for (const char* label : {"TopBar/Moves", "TopBar/Time", "TopBar/Score"})
        EXPECT_FALSE(bounds(table + label).Overlaps(strip)) << label;
    // The table has to give up height at the top and not be pushed down as a whole, so its lowest
    // button must still end within 1920. The extra half unit allows for rounding.
    EXPECT_LE(bounds(table + "BottomButtons/NewGame").yMax(), 1920.0f + 0.5f);

    banner->SetActive(false);
    h.Step(0.1);
    EXPECT_FLOAT_EQ(bounds("Screens/Menu/Title").y, menuTitleTop);
    // The frame's lower edge is back at exactly 1920 once the banner is hidden.
    EXPECT_FLOAT_EQ(bounds("Screens/GameplayFrame").yMax(), 1920.0f);
}

}  // namespace

namespace {

TEST_F(Walkthrough, SettingsChoicesReachTheRealTable) {
    FinishLoading();
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    // The card sprites are waited for as well, since the choices made below are read back from
    // them.
    ASSERT_TRUE(h.StepUntil([&] { return h.ui().input->Busy().empty() && bridge->screen->table().sprites; }, 10));
    h.Tap(Phone("Header/Back"));
    h.Step(0.4);
    h.Tap(Phone("Header/Menu"));
    h.Step(0.4);
    h.Tap(Phone("Screens/Menu/Rows/Settings"));
    h.Step(0.4);
    // The table outlives its screen being left, so the reference taken here from the settings
    // screen stays usable through the taps below.
    game::Table& table = bridge->screen->table();
    h.Tap(Phone("Screens/Settings/CardBacks/Choice2"));
    h.Tap(Phone("Screens/Settings/Backgrounds/Choice3"));
    EXPECT_EQ(table.sprites->getCurrentCardBG(), 2);
    EXPECT_EQ(table.sprites->getCurrentTableBG(), 3);
    // Only a change is asked for, so the test holds whichever rule was in force to begin with.
    const auto before = table.logic->CurrentRule;
    h.Tap(Phone("Screens/Settings/ThreeCardDraw/Toggle"));
    EXPECT_NE(table.logic->CurrentRule, before);
}

}  // namespace
