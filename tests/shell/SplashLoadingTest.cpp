// Both splashes with the main scene's held activation, and the loading
// overlay's bar and hide routine.

#include <gtest/gtest.h>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "shell/LoadingScreen.hpp"
#include "shell/ProgressBar.hpp"
#include "shell/SplashScreen.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using shelltest::Phone;

// Uses a bare headless world and a stub main scene with a single root object, so the splashes are
// timed without building the shell.
class SplashTest : public ::testing::Test {
protected:
    SplashTest() {
        // The builder runs when the scene is really built, not when its load begins, so the
        // recorded time marks the end of the splash. It stays at -1 until then.
        world->RegisterScene(shell::kMainScene, [this](engine::Scene& s) {
            s.CreateRoot("MainRoot");
            mainBuiltAt = world->time().unscaledTime;
        });
    }
    bool MainLoaded() const { return world->Find("MainRoot") != nullptr; }
    std::unique_ptr<engine::World> world = engine::World::CreateHeadless();
    double mainBuiltAt = -1;
};

TEST_F(SplashTest, TheMakersSplashWaitsForItsLogoAnimationEvenWhenTheLoadIsFast) {
    // Registering returns the scene to load, and the stub main scene is already registered by the
    // fixture at this point.
    world->LoadScene(shell::RegisterSplashScenes(*world, shell::SplashKind::Maker));
    auto* splash = world->Find("SplashCanvas/Phone")->GetComponent<shell::OstrelSplashScreen>();
    ASSERT_NE(splash, nullptr);
    engine::GameObject* logo = world->Find("SplashCanvas/Phone/OstrelLogo");
    world->StepSeconds(0.15);
    EXPECT_FALSE(splash->load());  // the load starts after 0.2 s
    // The clock is now at 0.35 s, past the 0.2 s delay, so the load object exists.
    world->StepSeconds(0.2);
    ASSERT_TRUE(splash->load());
    world->StepSeconds(0.5);
    // At 0.85 s the load is ready but held, which shows that the wait from here on is for the
    // animation.
    EXPECT_GE(splash->load()->progress(), 0.9f);  // held at its hold point already
    EXPECT_FALSE(logo->activeSelf());
    world->StepSeconds(0.5);  // the words' animation ends: the logo grows
    EXPECT_TRUE(logo->activeSelf());
    EXPECT_LT(logo->transform().localScale().x, 1.0f);
    // This brings the clock to 2.55 s. The grow starts at about 0.2 + 0.9 = 1.1 s and lasts 1.5 s,
    // so it ends near 2.6 s, just after this check and before the next one at 2.67 s.
    world->StepSeconds(1.2);
    EXPECT_FALSE(splash->finishedAnimation);
    EXPECT_FALSE(MainLoaded());
    world->StepSeconds(0.12);  // 1.5 s after the grow started
    EXPECT_TRUE(splash->finishedAnimation);
    EXPECT_FALSE(MainLoaded());  // fading first
    world->StepSeconds(0.35);
    EXPECT_TRUE(MainLoaded());
    // The terms are the delay before the load, the words' animation, the logo's growth and the
    // fade, 2.9 s together. The last step ended at 3.02 s.
    EXPECT_NEAR(mainBuiltAt, 0.2 + 0.9 + 1.5 + 0.3, 0.1);
}

TEST_F(SplashTest, TheGamesSplashFadesItsLogoOnceTheLoadHolds) {
    world->LoadScene(shell::RegisterSplashScenes(*world, shell::SplashKind::Game));
    auto* logo = world->Find("SplashCanvas/Phone/SolitaireLogo")->GetComponent<engine::ui::CanvasGroup>();
    // Half a second falls inside the fade, so the alpha is strictly between its two ends and the
    // main scene must still be held.
    world->StepSeconds(0.5);
    EXPECT_LT(logo->alpha(), 1.0f);
    EXPECT_GT(logo->alpha(), 0.0f);
    EXPECT_FALSE(MainLoaded());
    world->StepSeconds(0.9);
    EXPECT_TRUE(MainLoaded());
    // Two frames, the climb to the hold point, 0.2 s, then the 0.8 s fade.
    EXPECT_GT(mainBuiltAt, 1.0);
    // The fixed waits alone make 1.0 s, so the lower bound proves that none was skipped, and the
    // upper one leaves room for the frames and the climb.
    EXPECT_LT(mainBuiltAt, 1.35);
}

TEST(SplashKind, TheDeploymentSettingPicksTheSplash) {
    EXPECT_EQ(shell::ParseSplashKind("maker"), shell::SplashKind::Maker);
    EXPECT_EQ(shell::ParseSplashKind("Ostrel"), shell::SplashKind::Maker);
    // A setting that is not recognised falls back to the game's splash instead of failing.
    for (const char* s : {"game", "", "anything"}) EXPECT_EQ(shell::ParseSplashKind(s), shell::SplashKind::Game) << s;
}

class LoadingOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are static and outlive a test, so they are set afresh each time. With eight
        // steps, each one is worth 0.125 of the bar: 2 give 0.25 and 6 give 0.75.
        Ostrel::LoadingProgress::LoadingSteps = 8;
        Ostrel::LoadingProgress::StepsCompleted = 0;
        h.setup.gameplay.build = [](engine::GameObject& parent) { return parent.CreateChild("Table"); };
        h.Build();
        bar = h.Find(Phone("LoadingScreen/Elements/Bar/Fill"))->GetComponent<shell::ProgressBar>();
    }
    void Complete() {
        Ostrel::LoadingProgress::StepsCompleted = Ostrel::LoadingProgress::LoadingSteps;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
    }
    shelltest::ShellHarness h;
    shell::ProgressBar* bar = nullptr;
};

TEST_F(LoadingOverlayTest, TheBarMovesInHalfSecondStepsTowardTheCountedProgress) {
    Ostrel::LoadingProgress::StepsCompleted = 2;
    // Halfway through the first half-second step, the bar must have left empty without reaching
    // its target.
    h.Step(0.25);
    EXPECT_GT(bar->fillAmount(), 0.05f);
    EXPECT_LT(bar->fillAmount(), 0.25f);  // never a jump
    // At 0.55 s the first step is over, so the fill is exactly 2 / 8.
    h.Step(0.3);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.25f);
    // Progress made between two looks at it is reached within the next step.
    Ostrel::LoadingProgress::StepsCompleted = 6;
    // Long enough for two half-second steps: the one under way may still aim at the old value, and
    // the one after it picks up the new count.
    h.Step(1.05);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.75f);
    EXPECT_TRUE(h.Active(Phone("LoadingScreen")));
    EXPECT_FALSE(h.Active(Phone("Screens/Lobby")));
}

TEST_F(LoadingOverlayTest, ALoadThatCompletesEarlyWaitsForAFullBarThenFadesToTheLobby) {
    // The overlay starts on an empty count first, so completion arrives while the bar is already
    // running.
    h.Frames(2);
    Complete();
    auto* group = h.Find(Phone("LoadingScreen"))->GetComponent<engine::ui::CanvasGroup>();
    h.Step(0.3);
    EXPECT_LT(bar->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
    EXPECT_FALSE(h.Active(Phone("Screens/Lobby")));
    // Stops on the first frame where the alpha drops, so the checks below see the very start of
    // the fade.
    ASSERT_TRUE(h.StepUntil([&] { return group->alpha() < 1.0f; }, 2));
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby")));  // shown as the fade starts
    h.Step(0.4);
    EXPECT_TRUE(h.Active(Phone("LoadingScreen")));
    // Visible 0.4 s into the fade and gone by 0.55 s, which brackets a fade of about half a
    // second.
    h.Step(0.15);
    EXPECT_FALSE(h.Active(Phone("LoadingScreen")));
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);  // ready for the next showing
}

TEST_F(LoadingOverlayTest, AfterReturningOnlineTheOverlayFadesWithoutSwitchingScreens) {
    Complete();
    ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 3));
    auto* nav = h.ui().navigator;
    nav->showGameplay();
    // Lets the screen transition finish, since the lobby is inactive only after that.
    h.Step(0.7);
    ASSERT_FALSE(h.Active(Phone("Screens/Lobby")));  // under the game screen
    // The connectivity component's retry succeeded: it shows the overlay and restarts.
    h.Find(Phone("LoadingScreen"))->SetActive(true);
    Ostrel::LoadingProgress::StepsCompleted = 0;
    // The count is back at zero before the restart is raised, so the bar begins again from empty
    // instead of from the full value of the first load.
    Ostrel::OfflineController::OnRestartLoading().Raise();
    h.Frames(2);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f);
    Complete();
    ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 3));
    // The first load already led to the lobby, so this hide must leave the current screen alone.
    EXPECT_FALSE(h.Active(Phone("Screens/Lobby")));
    EXPECT_EQ(nav->currentScreen, "Gameplay");
}

TEST_F(LoadingOverlayTest, ARetryStraightFromTheStartUpOfflinePopupStillEndsOnTheLobby) {
    h.Step(1);  // offline at start: the bar stops, the overlay stays
    // Unlike the test above, no load has completed yet and no screen was chosen, so the restarted
    // run still has to show the lobby.
    Ostrel::OfflineController::OnRestartLoading().Raise();
    Complete();
    ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 3));
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby")));
}

}  // namespace
