// The settings row of the reminder switch on the real settings screen.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/ui/Text.hpp"
#include "notifications/GlimboNotifications.hpp"
#include "notifications/NotificationsToggle.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using notifications::GlimboNotifications;

// Path of the row in the scene tree; the tests append "/Label" or "/Toggle" to reach its children.
const std::string kRow = "Canvas/Phone/Screens/Settings/Notifications";

struct Screen {
    shelltest::ShellHarness h;
    notifications::NotificationsToggle* toggle = nullptr;

    // Brings the app to an open settings screen. The checks in here are EXPECT because gtest's
    // ASSERT returns from the function and cannot be used in a constructor.
    Screen() {
        h.Build();
        toggle = &notifications::AddNotificationsToggle(*h.ui().navigator->ScreenObject(shell::screen::Settings));
        // One step of one counts as all steps done, so together with SetLoadingComplete the
        // loading screen can go away without any real loading.
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(h.StepUntil([&] { return !h.Active("Canvas/Phone/LoadingScreen"); }, 5));
        h.ui().navigator->showSettings();
        h.Step(0.35);
    }
    engine::render::Color LabelColour() { return h.Find(kRow + "/Label")->GetComponent<engine::ui::Text>()->color(); }
};

TEST(NotificationsToggleScene, TheLabelShowsTheSwitchAndATapFlipsAndStoresIt) {
    Screen s;
    ASSERT_TRUE(s.h.Active(kRow));
    EXPECT_EQ(s.LabelColour(), s.toggle->_enabledColor) << "on when nothing is stored";
    // Tap returns the object that was hit, so this also proves that nothing lies over the switch.
    EXPECT_EQ(s.h.Tap(kRow + "/Toggle"), s.h.Find(kRow + "/Toggle"));
    EXPECT_FALSE(GlimboNotifications::Enabled());
    EXPECT_EQ(s.LabelColour(), s.toggle->_disabledColor);
    // The default of 7 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt(GlimboNotifications::kEnabledKey, 7), 0);
    s.h.Tap(kRow + "/Toggle");
    EXPECT_TRUE(GlimboNotifications::Enabled());
    EXPECT_EQ(s.LabelColour(), s.toggle->_enabledColor);
}

}  // namespace
