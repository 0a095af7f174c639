// The wallet header of the real shell: the counting balance, the minimum
// cash-out line and the reminder toasts, driven through the bus on the
// virtual clock.

#include <gtest/gtest.h>

#include "common/storage/LocalPrefs.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "wallet/JuiceSpawner.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletUi.hpp"

namespace {

using shelltest::Phone;
namespace W = Ostrel::Wallet;

class WalletHeaderTest : public ::testing::Test {
protected:
    WalletHeaderTest() {
        h.Build();
        ui = wallet::BuildWalletUi(h.world().activeScene(), *h.ui().phone, *h.ui().navigator, nullptr);
        display = ui.display;
    }
    std::string Shown() { return h.TextOf(Phone("Header/Wallet/Button/Value")); }
    std::string Minimum() { return h.TextOf(Phone("Header/Wallet/MinCashout")); }

    shelltest::ShellHarness h{fixtures::WithoutServer()};
    wallet::WalletUi ui;
    W::WalletDisplay* display = nullptr;
};

TEST_F(WalletHeaderTest, TheBalanceCountsToItsTargetAndASecondCallStartsFromTheFirstTarget) {
    ASSERT_NE(display, nullptr);
    auto* group = h.Find(Phone("Header/Wallet"))->GetComponent<engine::ui::CanvasGroup>();
    EXPECT_EQ(group->alpha(), 0.0f);  // hidden until a wallet reply
    display->SetUp(1234);
    EXPECT_EQ(group->alpha(), 1.0f);
    h.Step(0.5);
    const std::string midway = Shown();
    EXPECT_NE(midway, "0");
    EXPECT_NE(midway, "1,234");
    h.Step(0.6);
    EXPECT_EQ(Shown(), "1,234");

    display->SetUp(12.5f);
    h.Step(1.1);
    EXPECT_EQ(Shown(), "12.5");

    display->SetUp(100);
    h.Step(1.1);
    display->addToWalletValue(5);
    h.Step(0.3);
    display->addToWalletValue(5);
    h.Step(1.1);
    EXPECT_EQ(Shown(), "110");
    EXPECT_FLOAT_EQ(display->currentAmount(), 110);
}

TEST_F(WalletHeaderTest, TheMinimumLineFollowsTheRepliesAndTheHeaderColour) {
    display->SetUp(0);
    W::BaseResponse reply;
    reply.withdrawMin = 1;
    W::Event::OnServerResponse.Raise(reply, "");
    EXPECT_EQ(Minimum(), "");
    reply.withdrawMin = 5000;
    W::Event::OnServerResponse.Raise(reply, "");
    EXPECT_EQ(Minimum(), "Min Cashout:  5000");  // the sprite tag draws the coin
    display->SetColorTo({0, 0, 0, 255});
    EXPECT_EQ(display->_minWithdrawText->text(), "Min Cashout: <sprite=3> 5000");
    display->SetColorTo({255, 255, 255, 255});
    EXPECT_EQ(display->_minWithdrawText->text(), "Min Cashout: <sprite=1> 5000");
}

TEST_F(WalletHeaderTest, ReminderToastsPickTheFirstMatchAndWaitForAClickableHeader) {
    Ostrel::LocalPrefs::SetInt(W::ToastReminderSettings::kWinCountKey, 1);
    W::WalletDisplay::ForgetWinCount();
    W::ToastReminderSettings settings;
    settings.displayConfigs = {{1, 1000, "A", false}, {0, 3, "B", false}, {0, 4, "missing", true}};
    settings.displayText = {{"A", {"Past a thousand", "Nice"}}, {"B", {"Third", "Check"}}};
    display->SetUp(0);
    display->SetReminderSettings(settings);
    display->SetClickable(false);

    W::Event::OnWalletSetJuiceStart.Raise(900, 1100);  // the third check: both match, the first wins
    EXPECT_EQ(W::WalletDisplay::WinCount(), 2);
    W::Event::OnWalletSetJuiceStart.Raise(900, 1000);  // a threshold equal to `to` matches
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt(W::ToastReminderSettings::kWinCountKey), 3);
    EXPECT_EQ(h.TextOf(Phone("Header/Wallet/Reminder/Title")), "Past a thousand");
    EXPECT_TRUE(display->waitingForWalletClickable());
    h.Step(1);
    EXPECT_FALSE(display->reminderShowing());  // not while the header cannot be pressed

    display->SetClickable(true);
    h.Frames(1);
    EXPECT_TRUE(display->reminderShowing());
    h.Step(4);
    EXPECT_FALSE(display->reminderShowing());  // the one-shot animation ended

    // A reward counting into the header is a check too.
    int completed = 0;
    engine::Connection done = W::Event::OnWalletSetJuiceComplete.Subscribe([&](int, int) { ++completed; });
    display->addToWalletValue(5);
    EXPECT_EQ(W::WalletDisplay::WinCount(), 4);
    h.Step(1.1);
    EXPECT_EQ(completed, 1);
    W::WalletDisplay::SetWinCount(3);

    // Equal to `from` does not match; an entry whose text is missing is skipped.
    W::Event::OnWalletSetJuiceStart.Raise(1000, 1200);
    EXPECT_EQ(W::WalletDisplay::WinCount(), 4);
    h.Step(1);
    EXPECT_FALSE(display->reminderShowing());
}

TEST_F(WalletHeaderTest, CoinsFlyFromTheRewardToTheHeaderAndAreGoneAfterwards) {
    display->SetUp(0);
    auto* spawner = ui.spawner;
    ASSERT_NE(spawner, nullptr);
    engine::GameObject* layer = h.Find(Phone("Juice"));
    ASSERT_NE(layer, nullptr);
    int spawned = 0;
    auto prefab = spawner->spawnItemPrefab;
    spawner->spawnItemPrefab = [&](engine::GameObject& parent) -> engine::GameObject& {
        ++spawned;
        return prefab(parent);
    };
    const engine::Vec2 icon = h.Find(Phone("Header/Wallet/Button/Coin"))->transform().worldBounds().center();
    spawner->spawnSats(5000, {540, 1200});  // the amount does not change the number of coins
    h.Step(0.2);
    EXPECT_GT(layer->childCount(), 0u);
    h.Step(1.4);
    EXPECT_EQ(spawned, 10);
    EXPECT_TRUE(h.Active(Phone("Header/Wallet/Button/IconShine")));  // the first arrival lit the glow
    h.Step(2);
    EXPECT_EQ(layer->childCount(), 0u);
    EXPECT_EQ(spawner->flightsRunning(), 0);
    EXPECT_FALSE(spawner->glowing);

    spawned = 0;
    spawner->SpawnJuice(80, {540, 1200}, icon, false);  // more than allowed
    h.Step(4);
    EXPECT_EQ(spawned, spawner->_maxSpawns);
    h.Step(2);
    EXPECT_EQ(layer->childCount(), 0u);
}

}  // namespace
