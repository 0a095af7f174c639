// The shared overlays: the counted input blocker, the loading overlay (also
// raised by the framework around server requests), the slide of the animated
// popups, the fatal error popup and the back button over all of them.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/ui/Image.hpp"
#include "base/log/Log.hpp"
#include "shell/Popups.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ShellInput.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using shelltest::Phone;

class PopupsTest : public ::testing::Test {
protected:
    // Finishes loading first, because the loading screen would otherwise lie over the popups and
    // take the taps.
    void SetUp() override {
        h.Build();
        popups = h.ui().popups;
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
    }
    // True means that the key was consumed, even if nothing visible happened; false leaves it to
    // the platform.
    bool Back() { return h.world().events().SendKey(engine::KeyAction::Back); }
    shelltest::ShellHarness h;
    shell::PopupsManager* popups = nullptr;
};

TEST_F(PopupsTest, TheInputBlockerCountsItsHolds) {
    const std::string area = Phone("Popups/InputBlocker/Area");
    // The holds run 1, 2, 1, so the blocker is still up after one release, and the next release
    // takes it down.
    popups->showInputBlocker();
    popups->showInputBlocker();
    popups->hideInputBlocker();
    EXPECT_TRUE(h.Active(area));
    EXPECT_TRUE(popups->isInputBlockerOrLoadingActive());
    // A tap on the lobby's play button lands on the blocker instead.
    EXPECT_EQ(h.Tap(Phone("Screens/Lobby/Buttons/Play")), h.Find(area));
    EXPECT_EQ(h.ui().navigator->currentScreen, "Lobby");
    popups->hideInputBlocker();
    EXPECT_FALSE(h.Active(area));
    // One release too many must leave the count at 0. If it fell to -1, the next show would bring
    // it only to 0 and the area would stay inactive although someone holds it.
    popups->hideInputBlocker();
    EXPECT_EQ(popups->inputBlock(), 0);
    popups->showInputBlocker();
    EXPECT_TRUE(h.Active(area));  // a surplus release did not bank a hold
}

TEST_F(PopupsTest, OneHideUndoesAnyNumberOfShowsAndTheFrameworkDrivesTheOverlay) {
    popups->showLoading();
    popups->showLoading();
    // Unlike the input blocker, the loading overlay does not count: two shows and one hide leave
    // it hidden. Callers that overlap therefore cannot rely on their own show to keep it up.
    popups->hideLoading();
    EXPECT_FALSE(popups->loadingShown());
    // Server requests started by a screen cover themselves through the hub.
    Ostrel::OstrelCommon::ShowLoading();
    EXPECT_TRUE(popups->loadingShown());
    // Busy gives the reason the interface is not at rest, as text; an empty string means that
    // there is none.
    EXPECT_EQ(h.ui().input->Busy(), "loading overlay");
    Ostrel::OstrelCommon::HideLoading();
    EXPECT_FALSE(popups->loadingShown());
}

TEST_F(PopupsTest, AnimatedPopupsSlideInFromTheRightAndOutToTheLeftThenRunTheirDismiss) {
    engine::GameObject* content = h.Find(Phone("Popups/YouWin/Content"));
    auto* backdrop = h.Find(Phone("Popups/YouWin/BG"))->GetComponent<engine::ui::Image>();
    int dismissed = 0;
    popups->showYouWin([&] { ++dismissed; });
    // Checked before any frame has run: the content is already one canvas width to the right and
    // the backdrop transparent, so the popup never flashes at its final place.
    EXPECT_FLOAT_EQ(content->transform().anchoredPosition().x, 1080.0f);
    EXPECT_FLOAT_EQ(backdrop->alpha(), 0.0f);
    h.Step(0.32);
    EXPECT_FLOAT_EQ(content->transform().anchoredPosition().x, 0.0f);
    EXPECT_NEAR(backdrop->alpha(), 0.86f, 0.01f);
    EXPECT_EQ(popups->OpenPopups(), (std::vector<std::string>{"YouWin"}));

    h.Tap(Phone("Popups/YouWin/Content/Panel/Continue"));
    h.Step(0.15);
    EXPECT_LT(content->transform().anchoredPosition().x, 0.0f);
    // Halfway through the slide out the handler has not run yet. It runs once the content has
    // reached -1080 and the popup is inactive, so a handler can open the next screen without the
    // old popup in the way.
    EXPECT_EQ(dismissed, 0);
    h.Step(0.2);
    EXPECT_FLOAT_EQ(content->transform().anchoredPosition().x, -1080.0f);
    EXPECT_FALSE(h.Active(Phone("Popups/YouWin")));
    EXPECT_EQ(dismissed, 1);

    // A second popup before the first closed replaces the pending dismiss.
    int first = 0, second = 0;
    // There is a single place for the pending handler. Showing the second popup overwrites the
    // first one's handler, so closing the second runs only its own and first stays 0.
    popups->showYouWin([&] { ++first; });
    popups->showYouLose([&] { ++second; });
    h.Step(0.35);
    popups->hideYouLose();
    h.Step(0.35);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(PopupsTest, APopupWithoutBackdropAndPanelCannotSlide) {
    // Empties the log so that a match below can only come from this popup.
    engine::log::ClearLines();
    auto* plain = h.Find(Phone("Popups"))->CreateChild("Plain", false);
    // Without the two expected children there is nothing to animate, so the popup falls back to
    // switching on and off at once, and the log tells why.
    popups->showAnimatedPopup(*plain);
    EXPECT_TRUE(plain->activeSelf());
    bool complained = false;
    for (const auto& l : engine::log::LastLines(50))
        complained |= l.find("has no BG or Content") != std::string::npos;
    EXPECT_TRUE(complained);
    popups->hideAnimatedPopup(*plain);
    EXPECT_FALSE(plain->activeSelf());
}

TEST_F(PopupsTest, TheErrorPopupIsRecordedAndItsOnlyButtonQuits) {
    std::vector<Ostrel::EventData> events;
    auto sub = Ostrel::OstrelEvents::Subscribe([&](const Ostrel::EventData& e) { events.push_back(e); });
    popups->showError("getstatscallback", "no connection");
    EXPECT_TRUE(popups->errorShown());
    EXPECT_EQ(h.TextOf(Phone("Error/Panel/Name")), "getstatscallback");
    EXPECT_EQ(h.TextOf(Phone("Error/Panel/Detail")), "no connection");
    // An assertion and not an expectation, because back() on an empty vector is undefined
    // behaviour and the test must stop first.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().eventDescription, "Error_Popup_Shown");
    EXPECT_EQ(events.back().eventDescription2, Ostrel::Text("getstatscallback"));
    EXPECT_EQ(events.back().eventDescription3, Ostrel::Text("no connection"));
    // Back does not get past it; nothing behind it takes taps.
    EXPECT_TRUE(Back());
    EXPECT_TRUE(popups->errorShown());
    const engine::RectF play = h.Find(Phone("Screens/Lobby/Buttons/Play"))->transform().worldBounds();
    // Casts at the centre of the play button to see what lies on top there; the error screen
    // itself must be hit, so the lobby cannot be used behind it.
    EXPECT_EQ(h.world().events().Raycast({play.x + play.w / 2, play.y + play.h / 2}), h.Find(Phone("Error")));
    EXPECT_FALSE(h.world().quitRequested());
    h.Tap(Phone("Error/Panel/CloseApplication"));
    EXPECT_TRUE(h.world().quitRequested());
}

TEST_F(PopupsTest, BackIsIgnoredUnderTheBlockerAndLoadingAndClosesDismissablePopupsFirst) {
    auto* nav = h.ui().navigator;
    nav->showMenu();
    h.Step(0.35);
    popups->showInputBlocker();
    // The key is swallowed under the blocker and then under the loading overlay, and the menu
    // stays open both times.
    EXPECT_TRUE(Back());
    EXPECT_EQ(nav->currentScreen, "Menu");
    popups->hideInputBlocker();
    popups->showLoading();
    EXPECT_TRUE(Back());
    EXPECT_EQ(nav->currentScreen, "Menu");
    popups->hideLoading();

    popups->showAlert("Saved.");
    h.Step(0.25);
    // One key press undoes one layer: the first closes the alert and leaves the menu, the second
    // closes the menu.
    EXPECT_TRUE(Back());
    h.Step(0.3);
    EXPECT_FALSE(h.Active(Phone("Popups/Alert")));
    EXPECT_EQ(nav->currentScreen, "Menu");
    EXPECT_TRUE(Back());
    EXPECT_EQ(nav->currentScreen, "Lobby");
    h.Step(0.35);
    EXPECT_FALSE(Back());  // the lobby is the root: the platform may act
}

TEST_F(PopupsTest, AlertScalesInWithOvershootAndTheQuestionRunsTheChosenHandler) {
    engine::GameObject* panel = h.Find(Phone("Popups/Alert/Panel"));
    popups->showAlert("Hello");
    EXPECT_FLOAT_EQ(panel->transform().localScale().x, 0.0f);
    // The scale passes 1 before it settles there, so a value above 1 in mid-animation is expected
    // and not an error in the timing.
    h.Step(0.15);
    EXPECT_GT(panel->transform().localScale().x, 1.0f);  // the out-back overshoot
    h.Step(0.1);
    EXPECT_FLOAT_EQ(panel->transform().localScale().x, 1.0f);
    h.Tap(Phone("Popups/Alert/Panel/Ok"));
    h.Step(0.3);
    EXPECT_FALSE(h.Active(Phone("Popups/Alert")));

    int yes = 0, no = 0;
    popups->showQuery("Sure?", [&] { ++yes; }, [&] { ++no; });
    EXPECT_EQ(h.TextOf(Phone("Popups/Query/Panel/Text")), "Sure?");
    h.Tap(Phone("Popups/Query/Panel/No"));
    EXPECT_EQ(no, 1);
    // Checked right after the tap: the question closes at once, with no animation, and runs only
    // the handler of the chosen button.
    EXPECT_FALSE(h.Active(Phone("Popups/Query")));
    popups->showQuery("Really?", [&] { ++yes; }, [&] { ++no; });
    h.Tap(Phone("Popups/Query/Panel/Yes"));
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
}

TEST_F(PopupsTest, WaitingSquaresGrowInTurnAndKeepPulsing) {
    popups->showLoading();
    std::vector<engine::GameObject*> squares;
    for (int i = 0; i < 5; ++i) squares.push_back(h.Find(Phone("Popups/Loading/Card/Squares/Square" + std::to_string(i))));
    // With five squares the delays are i / 7 s: 0 for the first, about 0.14 s for the second and
    // 0.57 s for the last. At 0.1 s only the first one has begun.
    h.Step(0.1);
    // Square i starts after i / (n + 2) s: the first grows, the last has not begun.
    EXPECT_GT(squares[0]->transform().localScale().x, squares[4]->transform().localScale().x);
    h.Step(1.3);
    // Two samples of the same square, 0.25 s apart, long after the last start; if the pulse ran
    // just once, they would be equal.
    const float a = squares[0]->transform().localScale().x;
    h.Step(0.25);
    EXPECT_NE(squares[0]->transform().localScale().x, a);  // still moving, for ever
    // An endless pulse does not keep settle waiting; the overlay itself does.
    popups->hideLoading();
    EXPECT_EQ(h.ui().input->Busy(), "");
}

}  // namespace
