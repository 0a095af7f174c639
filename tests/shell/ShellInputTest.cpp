// What the automation driver and the desktop see of the shell: the screen
// and popups it reports, what settle waits for, the keys, and a window of
// any shape.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/automation/Registry.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ShellInput.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using shelltest::Phone;

class ShellInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The gameplay hooks are filled in before Build, which takes the setup as its input. The
        // table is a bare child object, and the hint hook only counts its calls.
        h.setup.gameplay.build = [](engine::GameObject& parent) { return parent.CreateChild("Table"); };
        h.setup.gameplay.hint = [this] { ++hints; };
        h.Build();
        h.ui().input->Attach(registry);
    }
    void FinishLoading() {
        // One step of one makes the counted progress full before the completion flag goes up, so
        // the bar has a full target to reach.
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
    }
    // Steps until settle would stop (at most the driver's 30 s).
    double Settle() {
        double t = 0;
        // The 30 s cap turns a shell that never goes idle into a return value of about 30 instead
        // of a hang, which callers that check the time will notice.
        while (!registry.Busy().empty() && t < 30) {
            h.Step(1.0 / 60);
            t += 1.0 / 60;
        }
        return t;
    }
    shelltest::ShellHarness h;
    engine::automation::Registry registry;
    int hints = 0;
};

TEST_F(ShellInputTest, TheDriverSeesTheScreenThePopupsAndWhatIsStillMoving) {
    EXPECT_EQ(registry.Screen().screen, "Lobby");
    // The lobby is already the current screen while the loading overlay, reported as a popup,
    // still covers it.
    EXPECT_EQ(registry.Screen().popups, (std::vector<std::string>{"LoadingScreen"}));
    FinishLoading();
    EXPECT_EQ(registry.Busy(), "shell");  // the overlay is on its way out
    const double waited = Settle();
    EXPECT_GT(waited, 0.5);  // the bar fills and the overlay fades
    EXPECT_LT(waited, 2.0);
    EXPECT_TRUE(registry.Screen().popups.empty());

    h.Tap(Phone("Header/Menu"));
    EXPECT_EQ(registry.Screen().screen, "Menu");
    // The registry answers with the name of the busy source, "shell" above, while the shell's own
    // input object gives the reason.
    EXPECT_EQ(h.ui().input->Busy(), "screen transition");
    EXPECT_NEAR(Settle(), 0.3, 0.05);

    h.ui().popups->showAlert("hi");
    EXPECT_EQ(registry.Screen().popups, (std::vector<std::string>{"Alert"}));
    h.ui().popups->showInputBlocker();
    EXPECT_EQ(h.ui().input->Busy(), "input blocker");
    h.ui().popups->hideInputBlocker();
}

TEST_F(ShellInputTest, EscapeGoesBackAndPlainHAsksTheTableForAHint) {
    FinishLoading();
    Settle();
    auto& events = h.world().events();
    h.ui().navigator->showGameplay();
    Settle();
    EXPECT_TRUE(events.SendKey(engine::KeyEvent{engine::KeyAction::Other, 'h'}));
    EXPECT_EQ(hints, 1);
    h.ui().popups->showLoading();
    // The game screen is still current here, so it is the overlay alone that makes the key go
    // unhandled.
    EXPECT_FALSE(events.SendKey(engine::KeyEvent{engine::KeyAction::Other, 'h'}));  // not under an overlay
    h.ui().popups->hideLoading();
    EXPECT_TRUE(events.SendKey(engine::KeyAction::Back));
    EXPECT_EQ(h.ui().navigator->currentScreen, "Lobby");
    Settle();
    EXPECT_FALSE(events.SendKey(engine::KeyEvent{engine::KeyAction::Other, 'h'}));  // only on the game screen
    // Still 1: neither of the refused keys reached the hint hook.
    EXPECT_EQ(hints, 1);
}

TEST_F(ShellInputTest, AWindowOfAnyShapeKeepsThePhoneLayoutWholeAndCentred) {
    FinishLoading();
    Settle();
    // The expected rectangle is the largest 9:16 area that fits, centred. For 1600 by 1000 the
    // height limits it: 1000 * 9 / 16 = 562.5 wide, leaving 518.75 on each side. For 540 by 1400
    // the width limits it: 540 * 16 / 9 = 960 high, leaving 220 above and below. The last window
    // fits exactly, so it names no bar.
    struct Case {
        engine::Vec2 window;
        engine::RectF phone;
        const char* bar;
    } cases[] = {
        {{1600, 1000}, {(1600 - 562.5f) / 2, 0, 562.5f, 1000}, "Canvas/BarLeft"},
        {{540, 1400}, {0, (1400 - 960) / 2.0f, 540, 960}, "Canvas/BarTop"},
        {{1080, 1920}, {0, 0, 1080, 1920}, nullptr},
    };
    for (const Case& c : cases) {
        h.world().SetCanvasSize(c.window);
        // The new size is given two frames to reach the layout before the bounds are read.
        h.Frames(2);
        const engine::RectF r = h.Find("Canvas/Phone")->transform().worldBounds();
        EXPECT_NEAR(r.x, c.phone.x, 1) << c.window.x;
        EXPECT_NEAR(r.y, c.phone.y, 1) << c.window.x;
        EXPECT_NEAR(r.w, c.phone.w, 1) << c.window.x;
        EXPECT_NEAR(r.h, c.phone.h, 1) << c.window.x;
        if (c.bar) {
            EXPECT_TRUE(h.Active(c.bar)) << c.window.x;
        }
        // The layout still answers taps where it is drawn.
        h.Tap(Phone("Header/Menu"));
        EXPECT_EQ(h.ui().navigator->currentScreen, "Menu") << c.window.x;
        // Each case must start from the lobby with nothing moving, or the next tap on the menu
        // button would prove nothing.
        h.ui().navigator->goBack();
        Settle();
    }
    // The first case switched this bar on, so the exact fit at the end shows that it is also
    // switched off again.
    EXPECT_FALSE(h.Active("Canvas/BarLeft"));
}

}  // namespace
