// The wallet client against the real server over loopback: the start-up
// fetch and its retries, paid wins claimed once, withdrawals paid, cut by the
// daily limit, refused and timed out, and replies that arrive too late.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Text.hpp"
#include "game/GameServices.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "shell/PopupsManager.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletDisplay.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WithdrawValidation.hpp"

namespace {

using wallettest::WalletWorld;
using wallettest::WalletWorldOptions;
namespace W = Ostrel::Wallet;
using Controller = W::OstrelWalletController;

struct WithdrawHeard {
    int calls = 0;
    bool success = false;
    std::string error;
    int amount = -1;
};

class WalletClientTest : public ::testing::Test {
protected:
    static WalletWorldOptions Paying() {
        WalletWorldOptions o;
        o.server = [](server::ServerSettings& s) {
            s.wallet.paidWinsWithoutNft = true;
            s.wallet.amountPerWin = 5;
            s.wallet.winIntervalSeconds = 30;
            s.wallet.dailyWinCapSats = 10;
            s.wallet.withdrawMinSats = 10;
            s.wallet.dailyWithdrawLimitSats = 60;
        };
        return o;
    }
    Controller& controller() { return *Controller::instance; }
    int Balance() { return controller().wallet() ? controller().wallet()->WalletAmount() : -1; }
    bool Recorded(const std::string& what) const {
        return std::any_of(w.events.begin(), w.events.end(), [&](const auto& e) { return e.first == what; });
    }
    void PassTheGate() {
        W::EmulatorValidator::onEmulator = [] { return false; };
        Ostrel::OstrelCommon::SetGameSettings(
            R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]}})");
        Ostrel::OstrelCommon::SetLoadingComplete(true);
    }
    // Every outcome the bus reports, into `heard`, while the handle lives.
    static engine::Connection Listen(WithdrawHeard& heard) {
        return W::Event::OnWithdrawResponse.Subscribe([&heard](bool ok, const std::string& e, int a) {
            ++heard.calls;
            heard.success = ok;
            heard.error = e;
            heard.amount = a;
        });
    }
    WithdrawHeard Withdraw(int amount, const std::string& destination) {
        WithdrawHeard heard;
        engine::Connection c = Listen(heard);
        W::Event::AttemptWithdraw.Raise(amount, destination);
        EXPECT_TRUE(w.Await([&] { return heard.calls > 0; }));
        w.h.Frames(2);
        return heard;
    }
    ~WalletClientTest() override { W::EmulatorValidator::onEmulator = nullptr; }

    WalletWorld w{Paying()};
};

TEST_F(WalletClientTest, TheStartUpFetchRetriesAndShowsTheHeaderOnceItSucceeds) {
    auto* group = w.h.Find(shelltest::Phone("Header/Wallet"))->GetComponent<engine::ui::CanvasGroup>();
    w.relay.FailNext(3, "\"requestType\":\"get\"");
    ASSERT_TRUE(w.StartWallet());
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"get\""), 4);  // three refused, the fourth answered
    EXPECT_TRUE(Controller::WalletEnabled());
    EXPECT_EQ(group->alpha(), 1.0f);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(controller().config().amountPerWin, 5);

    // A fetch that keeps failing stops after four requests and hides the header.
    w.relay.FailNext(100, "\"requestType\":\"get\"");
    EXPECT_FALSE(w.Refresh());  // the caller hears the final failure
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"get\""), 8);
    EXPECT_FALSE(Controller::WalletEnabled());
    EXPECT_FALSE(Controller::GotInitialWallet);
    EXPECT_EQ(group->alpha(), 0.0f);
}

TEST_F(WalletClientTest, APaidWinIsClaimedOncePerFlagAndOnlyGrantedSatsFly) {
    ASSERT_TRUE(w.StartWallet());
    std::vector<int> first, second;
    EXPECT_TRUE(Controller::TryAddNextWinToWallet([&](int sats) { first.push_back(sats); }));
    EXPECT_FALSE(Controller::TryAddNextWinToWallet([&](int sats) { second.push_back(sats); }));  // in flight
    // The table hears 0 for a dropped claim, so its reward routine does not wait for ever.
    std::vector<int> table;
    wallet::MakeWalletHooks()->TryAddNextWinToWallet([&](int sats) { table.push_back(sats); });
    EXPECT_EQ(table, std::vector<int>{0});
    ASSERT_TRUE(w.Await([&] { return !first.empty(); }));
    EXPECT_EQ(first, std::vector<int>{5});
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"add\""), 1);
    EXPECT_FALSE(controller().claimingWin);
    // The authoritative balance lands after the coins.
    EXPECT_EQ(Balance(), 0);
    w.Step(std::chrono::duration<double>(wallet::timing::kPaidWinUpdateDelay).count() + 0.1);
    EXPECT_EQ(Balance(), 5);
    EXPECT_TRUE(Recorded("Sat_Collected"));

    // Not due yet by the server's next win time: 0 at once, nothing sent.
    std::vector<int> early;
    EXPECT_TRUE(Controller::TryAddNextWinToWallet([&](int sats) { early.push_back(sats); }));
    EXPECT_EQ(early, std::vector<int>{0});
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"add\""), 1);

    // Due again, but the day's cap is used up after one more: the server refuses and nothing flies.
    for (int round = 0; round < 2; ++round) {
        w.h.framework().clock().Advance(std::chrono::seconds(31));
        std::vector<int> later;
        EXPECT_TRUE(Controller::TryAddNextWinToWallet([&](int sats) { later.push_back(sats); }));
        ASSERT_TRUE(w.Await([&] { return !later.empty(); }));
        EXPECT_EQ(later, std::vector<int>{round == 0 ? 5 : 0}) << round;
        w.Step(2);
    }
    EXPECT_EQ(Balance(), 10);
}

TEST_F(WalletClientTest, AWithdrawalPaysOutRecordsItAndCountsTheHeaderDown) {
    ASSERT_TRUE(w.StartWallet());
    w.Credit(50);
    ASSERT_TRUE(w.Refresh());
    EXPECT_EQ(controller().getCashoutAmount(), 50);
    PassTheGate();
    const WithdrawHeard heard = Withdraw(50, "player@ln.example");
    EXPECT_TRUE(heard.success) << heard.error;
    EXPECT_EQ(heard.error, "");
    EXPECT_EQ(heard.amount, 0);  // the new cash-out amount
    EXPECT_EQ(controller().lastWithdrawal().paid_sats, 50);
    EXPECT_EQ(Balance(), 0);
    EXPECT_FALSE(controller().withdrawalInFlight());
    EXPECT_TRUE(Recorded("Sat_Redemption"));
    w.Step(1.1);
    EXPECT_EQ(w.ui.display->_valueText->plainText(), "0");
}

TEST_F(WalletClientTest, TheDailyLimitCutsAWithdrawalShortAndARefusalKeepsTheServersWords) {
    ASSERT_TRUE(w.StartWallet());
    w.Credit(100);
    ASSERT_TRUE(w.Refresh());
    PassTheGate();
    WithdrawHeard partial = Withdraw(100, "player@ln.example");
    EXPECT_TRUE(partial.success) << partial.error;
    EXPECT_EQ(controller().lastWithdrawal().submitted_sats, 100);
    EXPECT_EQ(controller().lastWithdrawal().paid_sats, 60);
    EXPECT_EQ(partial.amount, 40);

    // Nothing left of today's limit: the server refuses with a message.
    WithdrawHeard refused = Withdraw(40, "player@ln.example");
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_TRUE(Recorded("Sat_Redemption_Failed"));
    EXPECT_EQ(Balance(), 40);

    // The local gate refuses before anything is sent, with the amount asked for.
    W::EmulatorValidator::onEmulator = [] { return true; };
    const int sent = w.relay.Seen("\"requestType\":\"withdraw\"");
    WithdrawHeard gated = Withdraw(40, "player@ln.example");
    EXPECT_FALSE(gated.success);
    EXPECT_EQ(gated.error, "Error 1001 - Please try again later");
    EXPECT_EQ(gated.amount, 40);
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"withdraw\""), sent);
}

TEST_F(WalletClientTest, ACallThatGetsNoAnswerEndsInATimeOutAndItsLateReplyIsDropped) {
    ASSERT_TRUE(w.StartWallet());
    w.Credit(30);
    ASSERT_TRUE(w.Refresh());
    PassTheGate();
    w.relay.HoldReplies("\"requestType\":\"withdraw\"");
    WithdrawHeard heard;
    engine::Connection c = Listen(heard);
    W::Event::AttemptWithdraw.Raise(30, "player@ln.example");
    ASSERT_TRUE(w.Await([&] { return w.relay.held() == 1; }));
    EXPECT_TRUE(controller().withdrawalInFlight());
    W::Event::AttemptWithdraw.Raise(30, "player@ln.example");  // a second one is not sent meanwhile
    w.Step(std::chrono::duration<double>(wallet::timing::kRequestTimeout).count() + 0.5);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_FALSE(heard.success);
    EXPECT_EQ(heard.error, Controller::kTimeoutError);
    EXPECT_FALSE(controller().withdrawalInFlight());
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"withdraw\""), 1);

    // The paid-win flag clears the same way.
    w.relay.Release();
    w.relay.HoldReplies("\"requestType\":\"add\"");
    std::vector<int> granted;
    EXPECT_TRUE(Controller::TryAddNextWinToWallet([&](int sats) { granted.push_back(sats); }));
    ASSERT_TRUE(w.Await([&] { return w.relay.held() == 1; }));
    EXPECT_TRUE(controller().claimingWin);
    w.Step(std::chrono::duration<double>(wallet::timing::kRequestTimeout).count() + 0.5);
    EXPECT_EQ(granted, std::vector<int>{0});
    EXPECT_FALSE(controller().claimingWin);

    // Both late replies arrive now and change nothing the player was told.
    w.relay.Release();
    w.h.Frames(30);
    w.Step(4);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(granted.size(), 1u);
}

TEST_F(WalletClientTest, AnOlderReplyCannotRollTheBalanceBackAfterAWithdrawal) {
    ASSERT_TRUE(w.StartWallet());
    w.Credit(40);
    ASSERT_TRUE(w.Refresh());
    PassTheGate();
    // The paid win is credited first, but its answer is held back.
    w.relay.HoldReplies("\"requestType\":\"add\"");
    std::vector<int> granted;
    EXPECT_TRUE(Controller::TryAddNextWinToWallet([&](int sats) { granted.push_back(sats); }));
    ASSERT_TRUE(w.Await([&] { return w.relay.held() == 1; }));
    const WithdrawHeard heard = Withdraw(45, "player@ln.example");
    ASSERT_TRUE(heard.success) << heard.error;
    EXPECT_EQ(Balance(), 0);
    const auto after = controller().lastServerTime();

    w.relay.Release();
    ASSERT_TRUE(w.Await([&] { return !granted.empty(); }));
    EXPECT_EQ(granted, std::vector<int>{5});  // the coins it earned still fly
    w.Step(2);
    EXPECT_EQ(Balance(), 0);  // but its older balance is not applied
    EXPECT_EQ(controller().lastServerTime(), after);
}

TEST_F(WalletClientTest, HeldBackIncrementsTakeEachDifferenceAgainstTheUnchangedWallet) {
    ASSERT_TRUE(w.StartWallet());
    auto reply = [&](int amount) {
        W::BaseResponse r;
        r.active = true;
        r.currentWalletAmount = amount;
        r.serverTime = controller().lastServerTime() + 1;
        W::Event::OnServerResponse.Raise(r, "");
    };
    reply(100);
    w.events.clear();
    W::Event::SetWalletIncrementable.Raise(false);
    reply(140);
    reply(150);
    EXPECT_EQ(Balance(), 100);
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_EQ(w.events[0], std::make_pair(std::string("Sat_Collected"), 40.0f));
    EXPECT_EQ(w.events[1], std::make_pair(std::string("Sat_Collected"), 50.0f));
    EXPECT_EQ(controller()._cachedDiff, 50);
    EXPECT_EQ(controller()._cachedWalletAmount, 150);
    W::Event::SetWalletIncrementable.Raise(true);
    EXPECT_EQ(Balance(), 150);
    reply(120);  // lower: nothing recorded, the wallet follows
    EXPECT_EQ(Balance(), 120);
    EXPECT_EQ(w.events.size(), 2u);
}

TEST_F(WalletClientTest, AdRevenueAndRefreshesReachTheServerAndQualifiersFollowTheSettings) {
    ASSERT_TRUE(w.StartWallet());
    int responses = 0;
    engine::Connection c =
        W::Event::OnServerResponse.Subscribe([&](const W::BaseResponse&, const std::string&) { ++responses; });
    W::Event::OnRVWatched.Raise(0.02);
    ASSERT_TRUE(w.Await([&] { return controller().pendingRequests() == 0; }));
    EXPECT_EQ(w.relay.Seen("\"name\":\"RV_Watched\""), 1);
    EXPECT_EQ(w.relay.Seen("\"requestType\":\"changeLimit\""), 1);
    EXPECT_EQ(responses, 1);

    // A second controller removes itself and leaves the first one answering.
    auto* first = Controller::instance;
    w.h.world().activeScene().CreateRoot("Copy")->AddComponent<Controller>();
    w.h.Frames(2);
    EXPECT_EQ(Controller::instance, first);
    EXPECT_EQ(w.h.Find("Copy"), nullptr);

    // A refresh covers itself with the loading overlay and says where the reward came from.
    std::vector<bool> focus;
    engine::Connection f = W::Event::SetWalletJuiceStartPosition.Subscribe(
        [&](const W::Event::Focus& at) { focus.push_back(at.has_value()); });
    W::Event::RequestBalanceFromServer(engine::RectF{10, 10, 40, 40});
    EXPECT_TRUE(shell::PopupsManager::instance->loadingShown());
    ASSERT_TRUE(w.Await([&] { return controller().pendingRequests() == 0; }));
    EXPECT_FALSE(shell::PopupsManager::instance->loadingShown());
    EXPECT_EQ(focus, std::vector<bool>{true});
    EXPECT_EQ(responses, 2);

    struct Case {
        const char* settings;
        std::optional<std::string> qualifier;
    };
    const Case cases[] = {
        {R"({"overrideConfigQualifier":true,"walletHTTPQualifier":""})", std::nullopt},
        {R"({"overrideConfigQualifier":true,"walletHTTPQualifier":"beta"})", std::string("beta")},
        {R"({"overrideConfigQualifier":false,"walletHTTPQualifier":"beta"})", std::nullopt},
    };
    for (const Case& q : cases) {
        Ostrel::OstrelCommon::SetGameSettings(q.settings);
        EXPECT_EQ(Controller::CallQualifier(), q.qualifier) << q.settings;
    }
}

}  // namespace
