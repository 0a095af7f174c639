// The navigator on the real shell screens: the back stack, the header of
// each screen, the banner, the game screen's deal logic, the tournament
// countdown around the withdrawal screen and the tutorial from the menu.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using shelltest::Phone;

// Which of the four header controls are visible. The defaulted comparison lets a test check them
// all in one expectation, so a control that is wrongly left on fails just like a missing one.
struct Header {
    bool menu, back, logo, close;
    bool operator==(const Header&) const = default;
};
// Lets a failed comparison print the four flags by name; without it the test library would show
// the struct as raw bytes.
std::ostream& operator<<(std::ostream& o, const Header& h) {
    return o << "{menu " << h.menu << ", back " << h.back << ", logo " << h.logo << ", close " << h.close << "}";
}

class NavigatorTest : public ::testing::Test {
protected:
    // The table, banner, tournaments and tutorial are replaced by counters and flags, so the tests
    // see which hooks the navigator calls and how often. The hooks are filled in before Build,
    // which creates the screens from this setup.
    void SetUp() override {
        auto& g = h.setup.gameplay;
        g.build = [](engine::GameObject& parent) { return parent.CreateChild("Table"); };
        g.InitGameState = [this] { ++firstOpenings; };
        g.shuffleGameplay = [this] { ++shuffles; };
        g.stopTimer = [this] { ++timerStops; };
        h.setup.hideBanner = [this] { ++bannerHides; };
        // Reads the fixture's flag at each call, so a test can start and end a tournament between
        // two screen changes.
        h.setup.tournaments.isTournamentActive = [this] { return tournamentActive; };
        h.setup.tournaments.exitTournament = [this] { ++tournamentExits; };
        h.setup.tutorial.startTutorial = [this](bool showGameplay) { tutorialStarts.push_back(showGameplay); };
        h.Build();
        nav = h.ui().navigator;
        // Loading has completed: screen changes are recorded from here on.
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
        // Subscribed only after the loading screen has gone, so the recorded list starts empty and
        // holds just the changes a test makes. A missing target name is recorded as an empty
        // string.
        transitions = Ostrel::OstrelEvents::SubscribeToTransition(
            [this](const Ostrel::Text& to, const Ostrel::Text&) { recorded.push_back(to.value_or("")); });
    }
    Header HeaderNow() const {
        return {h.Active(Phone("Header/Menu")), h.Active(Phone("Header/Back")), h.Active(Phone("Header/Logo")),
                h.Active(Phone("Header/Close"))};
    }
    // Slightly more than one slide. Code that checks a state before calling this sees what changes
    // at once; code after it sees the state at rest.
    void Settle() { h.Step(0.35); }

    shelltest::ShellHarness h;
    shell::TransitionsController* nav = nullptr;
    int firstOpenings = 0, shuffles = 0, timerStops = 0, bannerHides = 0, tournamentExits = 0;
    bool tournamentActive = false;
    std::vector<bool> tutorialStarts;
    std::vector<std::string> recorded;
    engine::Connection transitions;
};

TEST_F(NavigatorTest, ScreensCloseInReverseOrderAndTheLobbyHeaderReturns) {
    const Header lobby{true, false, false, false}, inner{false, true, true, false};
    EXPECT_EQ(HeaderNow(), lobby);
    h.Tap(Phone("Header/Menu"));
    Settle();
    h.Tap(Phone("Screens/Menu/Rows/Settings"));
    Settle();
    EXPECT_EQ(nav->currentScreen, "Settings");
    // The stack holds the screens underneath, oldest first; the current screen is not part of it.
    EXPECT_EQ(nav->lastScreens, (std::vector<std::string>{"Lobby", "Menu"}));
    EXPECT_EQ(HeaderNow(), inner);

    h.Tap(Phone("Header/Back"));
    // The name changes at the tap, while the old screen's object stays active until its slide has
    // ended. Code that needs to know where the player is must use the name and not the active
    // objects.
    EXPECT_EQ(nav->currentScreen, "Menu");
    EXPECT_TRUE(h.Active(Phone("Screens/Settings")));  // still sliding out
    Settle();
    EXPECT_FALSE(h.Active(Phone("Screens/Settings")));
    EXPECT_TRUE(h.Active(Phone("Screens/Menu")));
    EXPECT_EQ(HeaderNow(), inner);

    h.Tap(Phone("Header/Back"));
    Settle();
    EXPECT_EQ(nav->currentScreen, "Lobby");
    EXPECT_TRUE(nav->lastScreens.empty());
    EXPECT_FALSE(h.Active(Phone("Screens/Menu")));
    EXPECT_EQ(HeaderNow(), lobby);
    // Going back is recorded as a change to the uncovered screen, so two openings and two backs
    // give four records.
    EXPECT_EQ(recorded, (std::vector<std::string>{"Menu", "Settings", "Menu", "Lobby"}));
}

TEST_F(NavigatorTest, ScreensSlideInFromTheirSideOverAThirdOfASecond) {
    engine::GameObject* menu = h.Find(Phone("Screens/Menu"));
    nav->showMenu();
    h.Frames(1);
    const float start = menu->transform().anchoredPosition().x;
    // The bound is looser than a full canvas width because one frame of the slide has already been
    // played.
    EXPECT_LT(start, -900.0f);  // from the left, one canvas width away
    h.Step(0.15);
    const float mid = menu->transform().anchoredPosition().x;
    EXPECT_GT(mid, start);
    EXPECT_LT(mid, 0.0f);
    h.Step(0.2);
    EXPECT_FLOAT_EQ(menu->transform().anchoredPosition().x, 0.0f);
    EXPECT_FALSE(nav->transitioning());
}

TEST_F(NavigatorTest, EveryScreenChangeHidesTheBanner) {
    const int before = bannerHides;
    nav->showMenu();
    EXPECT_EQ(bannerHides, before + 1);
    // These changes follow each other with no pause, so the later ones arrive while a slide is
    // still running, and each must still take effect.
    nav->showSettings();
    nav->goBack();
    nav->goBack();
    Settle();
    nav->showGameplay();
    h.Step(0.7);
    EXPECT_EQ(nav->currentScreen, "Gameplay");
    // Each change refreshed the header (and so the banner) at least once.
    EXPECT_GE(bannerHides, before + 5);
    const int atGame = bannerHides;
    nav->goBack();
    EXPECT_GT(bannerHides, atGame);
}

TEST_F(NavigatorTest, TheGameScreenDealsOnceThenKeepsTheDealUnlessATournamentCameBetween) {
    engine::GameObject* table = h.Find(Phone("Screens/GameplayFrame/Gameplay"));
    ASSERT_NE(table, nullptr);
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    EXPECT_EQ(nav->currentScreen, "Gameplay");
    EXPECT_EQ(firstOpenings, 0);  // the lobby's blocks are still moving aside
    // The lobby's blocks need about 0.3 s to move aside, and only then is the table opened and
    // dealt. The next 0.35 s are the table's fade in, which is why other places step 0.7 s for the
    // whole change.
    h.Step(0.32);
    EXPECT_EQ(firstOpenings, 1);
    EXPECT_TRUE(table->activeInHierarchy());
    h.Step(0.35);
    EXPECT_FLOAT_EQ(table->GetComponent<engine::ui::CanvasGroup>()->alpha(), 1.0f);
    EXPECT_FALSE(h.Active(Phone("Screens/Lobby")));  // covered: not drawn
    EXPECT_EQ(HeaderNow(), (Header{false, true, true, false}));

    h.Tap(Phone("Header/Back"));
    // The game timer stops at the tap itself, before the slide back has finished.
    EXPECT_EQ(timerStops, 1);
    Settle();
    EXPECT_EQ(nav->currentScreen, "Lobby");
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby")));
    EXPECT_FALSE(table->activeInHierarchy());
    // The lobby's blocks are back where they were.
    EXPECT_FLOAT_EQ(h.Find(Phone("Screens/Lobby/Logo"))->transform().anchoredPosition().x, 540.0f);

    nav->showGameplay();
    h.Step(0.7);
    // The table was initialised once and is not initialised again on a second visit; with no
    // shuffle either, the player finds the same game.
    EXPECT_EQ(firstOpenings, 1);
    EXPECT_EQ(shuffles, 0);  // the deal in progress continues
    nav->goBack();
    Settle();

    // A tournament deal, then the lobby's play button: a new deal, once.
    tournamentActive = true;
    nav->showGameplayTournaments();
    // The count from here: the tournament deal makes 1, the first normal game after it makes 2
    // because the cards on the table belong to the tournament, and the visit after that stays at
    // 2.
    EXPECT_EQ(shuffles, 1);
    h.Step(0.35);
    nav->goBack();
    // The flag is still set when the player goes back, so the navigator leaves a running
    // tournament; it is cleared only afterwards.
    EXPECT_EQ(tournamentExits, 1);
    tournamentActive = false;
    Settle();
    nav->showGameplay();
    h.Step(0.7);
    EXPECT_EQ(shuffles, 2);
    nav->goBack();
    Settle();
    nav->showGameplay();
    h.Step(0.7);
    EXPECT_EQ(shuffles, 2);
}

TEST_F(NavigatorTest, TheWithdrawalScreenHidesTheTournamentCountdownWhileItShows) {
    // Plain objects take the place of the countdown and the withdrawal screen. The screen is
    // created inactive and has to be registered under its name before ShowWithdraw can find it.
    auto* countdown = h.Find(Phone("Header"))->CreateChild("Countdown");
    nav->tournaments.countdown = countdown;
    auto* withdraw = h.Find(Phone("Screens"))->CreateChild("Withdraw", false);
    withdraw->transform().Stretch();
    nav->RegisterScreen("Withdraw", withdraw);
    tournamentActive = true;
    nav->ShowWithdraw();
    // Checked without any step in between: the countdown disappears as soon as the screen opens
    // and returns at the tap on Close, not at the end of a slide.
    EXPECT_FALSE(countdown->activeSelf());
    EXPECT_EQ(HeaderNow(), (Header{false, false, true, true}));
    h.Tap(Phone("Header/Close"));
    EXPECT_TRUE(countdown->activeSelf());
    EXPECT_EQ(nav->currentScreen, "Lobby");
}

TEST_F(NavigatorTest, UnbuiltFeatureScreensKeepTheStackAsItWas) {
    // None of these screens was registered in this setup. The calls must neither change the
    // current screen nor push the lobby, or a later back would lead to a screen that never opened.
    nav->showDailyBonus();
    nav->showTournaments();
    nav->ShowGroupCreation();
    EXPECT_EQ(nav->currentScreen, "Lobby");
    EXPECT_TRUE(nav->lastScreens.empty());
    // Unknown names change nothing either.
    nav->currentScreen = "Nowhere";
    nav->refreshHeaders();
    EXPECT_EQ(HeaderNow(), (Header{true, false, false, false}));
}

TEST_F(NavigatorTest, TheTutorialFromSettingsClosesBothScreensFirst) {
    nav->showMenu();
    nav->showSettings();
    Settle();
    auto* popups = h.ui().popups;
    nav->showTutorialFromMenu();
    // The block is taken at once, so no tap can disturb the sequence, and it is released by the
    // time the tutorial starts. The timeline is: Menu at 0 s, still Menu at 0.2 s, Lobby by 0.35
    // s, tutorial by 0.7 s, when the lobby is at rest.
    EXPECT_EQ(popups->inputBlock(), 1);
    EXPECT_EQ(nav->currentScreen, "Menu");
    h.Step(0.2);
    EXPECT_EQ(nav->currentScreen, "Menu");  // the next back waits 0.31 s
    h.Step(0.15);
    EXPECT_EQ(nav->currentScreen, "Lobby");
    EXPECT_TRUE(tutorialStarts.empty());
    h.Step(0.35);
    EXPECT_EQ(tutorialStarts, (std::vector<bool>{true}));
    EXPECT_EQ(popups->inputBlock(), 0);
}

}  // namespace
