// Invite a friend on the client, through the real popup, against the real
// server; the friend or the inviter on the other side is a second client.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/ui/Button.hpp"
#include "game/stats/CoreManager.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "platform/Recording.hpp"
#include "shell/PopupsManager.hpp"
#include "tests/server/SignedClient.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "wallet/WalletReferrals.hpp"
#include "wallet/WalletReferralsController.hpp"

namespace {

using shelltest::Phone;
using wallet::WalletReferralsController;

// Ends in a slash, so a test appends the rest of a widget's path directly, as in kPopup +
// "Content/Panel/Collect".
const std::string kPopup = Phone("Popups/ReferralReward/");

// The player under test is the game in the harness; everyone else is a set of credentials and a
// uid that speaks to the same server through one signed client, with no second game world. SetUp
// leaves the loading screen in place, and each test calls Loaded() at the moment it wants the
// start-up to finish.
class Referrals : public ::testing::Test {
protected:
    void SetUp() override {
        game::stats::CoreManager::Reset();
        // The code is static and outlives a test. A leftover value would satisfy the waits on
        // has_value() before this test's player had received a code.
        WalletReferralsController::ReferralCode.reset();
        h.Build();
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        h.framework().AddServerlessController();
        controller = &wallet::InstallReferrals(h.world().activeScene(), h.ui().popups->gameObject(),
                                               [] { return std::string("device-under-test"); });
        h.Frames(1);
        announced_ = Ostrel::Wallet::Event::OnServerResponse.Subscribe(
            [this](const Ostrel::Wallet::BaseResponse& r, const std::string& context) {
                announcements.emplace_back(context, r.currentWalletAmount);
            });
    }
    void TearDown() override { game::stats::CoreManager::Reset(); }

    bool Await(const std::function<bool()>& pred) { return h.framework().PumpUntil(pred); }
    // Goes by the manager's list of open popups, so with nothing open the answer is false.
    bool PopupShown() {
        for (const auto& p : h.ui().popups->OpenPopups())
            if (p == wallet::kReferralPopupName) return true;
        return false;
    }
    // Returns void because gtest's ASSERT macros can only be used in functions that do.
    void Loaded() {
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        ASSERT_TRUE(Await([&] { return !h.Active(Phone("LoadingScreen")); }));
    }

    // A player on another device.
    struct Other {
        server::testing::TempCredentials who;
        std::string uid;
    };
    // The client is made on first use and shared by all later players, while each call asks for
    // new credentials. If none come, the test is marked as failed and empty credentials are
    // returned.
    Other Player(const std::string& uid) {
        if (!client) client = std::make_unique<server::testing::SignedClient>(h.framework().baseUrl());
        auto who = client->NewPlayerCredentials(fixtures::FrameworkHarness::kPoolId);
        EXPECT_TRUE(who);
        return {who.value_or(server::testing::TempCredentials{}), uid};
    }
    // The fields are spliced as raw text into the JSON payload right after the request type, so
    // they must be comma-separated members without outer braces, such as
    // "referralRequestType":"get". The reply is parsed even after a wrong status, and a body that
    // is not JSON throws.
    boost::json::value Referral(const Other& o, const std::string& fields) {
        server::testing::SignOverrides s;
        s.region = "eu-west-2";
        auto r =
            client->Invoke(o.who, "Framework-Wallet",
                           server::testing::BasePayload(o.uid, R"("requestType":"referral",)" + fields), "live", s);
        EXPECT_EQ(r.status, 200) << r.body;
        return boost::json::parse(r.body);
    }

    shelltest::ShellHarness h;
    WalletReferralsController* controller = nullptr;
    std::unique_ptr<server::testing::SignedClient> client;
    std::vector<std::pair<std::string, int>> announcements;
    // Declared after the vector its callback fills, so it is destroyed first and the subscription
    // ends while the vector still exists.
    engine::Connection announced_;
};

TEST_F(Referrals, ACodeFromTheLaunchLinkWaitsForLoadingIsRedeemedOnceAndCollectedOnce) {
    Other ann = Player("ann");
    // The copy into a std::string is needed because the parsed reply is a temporary that is gone
    // after this statement.
    const std::string code(Referral(ann, R"("referralRequestType":"get")").at("code").as_string());

    // The link arrives before the back end is ready: nothing is sent yet.
    Ostrel::OstrelCommon::OnReferralDetected().Raise(code);
    h.Frames(3);
    EXPECT_FALSE(PopupShown());
    Loaded();
    ASSERT_TRUE(Await([&] { return PopupShown(); }));
    EXPECT_EQ(h.TextOf(kPopup + "Content/Panel/Text"), "That referral link worked!\nHere are your 100 free sats!");
    ASSERT_TRUE(WalletReferralsController::ReferralCode.has_value());  // the player's own, from "get"

    h.Frames(2);
    // Tap returns what was hit. Checking its name shows that the button itself took the tap and
    // not something lying over it.
    auto* hit = h.Tap(kPopup + "Content/Panel/Collect");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), "Collect");
    h.Tap(kPopup + "Content/Panel/Collect");  // a double tap announces once
    ASSERT_EQ(announcements.size(), 1u);
    // The context tells the two sides apart: "Referred" for the player who used a code, "Referral"
    // for the one whose code was used.
    EXPECT_EQ(announcements[0].first, "Referred");
    EXPECT_EQ(announcements[0].second, 100);
    h.Step(1);
    EXPECT_FALSE(PopupShown());

    // The same referral again (the store referrer after the link): no popup.
    Ostrel::OstrelCommon::OnReferralDetected().Raise(code);
    h.Step(1);
    // A missing popup proves something only once the answer is in: the step gives a request time
    // to start, this waits until none is pending, and the short step after it gives a popup time
    // to open.
    ASSERT_TRUE(Await([&] { return h.framework().http().Pending() == 0; }));
    h.Step(0.2);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(announcements.size(), 1u);
    // The inviter's next start pays the inviter.
    EXPECT_EQ(Referral(ann, R"("referralRequestType":"get")").at("referralReward").as_int64(), 100);
}

TEST_F(Referrals, TheInviterSeesOnePopupForOneFriendAndTheCountForMore) {
    Loaded();
    ASSERT_TRUE(Await([&] { return WalletReferralsController::ReferralCode.has_value(); }));
    const std::string mine = *WalletReferralsController::ReferralCode;
    EXPECT_FALSE(PopupShown());
    // Three different uids count as three friends. Each receives 100 for using the code, and the
    // inviter is left with 3 × 100 = 300 to collect in one popup.
    for (const char* uid : {"f1", "f2", "f3"}) {
        Other f = Player(uid);
        EXPECT_EQ(Referral(f, R"("referralRequestType":"use","code":")" + mine + "\"").at("referralReward").as_int64(),
                  100);
    }
    // The check made at loading found nothing, as the friends came later, so the controller is
    // told to ask again.
    controller->CheckForRewards();
    ASSERT_TRUE(Await([&] { return PopupShown(); }));
    EXPECT_EQ(h.TextOf(kPopup + "Content/Panel/Text"),
              "3 people have used your referral link!\nHere are your 300 free sats!");
    h.Frames(2);
    h.Tap(kPopup + "Content/Panel/Collect");
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].first, "Referral");
    EXPECT_EQ(announcements[0].second, 300);
}

TEST_F(Referrals, TheProfileSharesTheInvitePageOfThePlayersCode) {
    auto& sheet = h.framework().device().shareSheet;
    // The optional carries the error: a value means that nothing was shared, and an empty one, as
    // expected further down, means success.
    EXPECT_TRUE(wallet::ShareInvite(sheet, h.framework().baseUrl()).has_value());  // no code before loading
    Loaded();
    ASSERT_TRUE(Await([&] { return WalletReferralsController::ReferralCode.has_value(); }));
    EXPECT_FALSE(wallet::ShareInvite(sheet, h.framework().baseUrl()).has_value());
    ASSERT_FALSE(sheet.shared.empty());
    const std::string link = h.framework().baseUrl() + "/invite/" + *WalletReferralsController::ReferralCode;
    EXPECT_NE(sheet.shared.back().text.find(link), std::string::npos) << sheet.shared.back().text;
}

// Filling is a single pass. With the arguments "{1}" and "<b>x</b>", the "{1}" put in place of {0}
// is not filled again, and {2} stays as written because there is no third argument.
TEST(ReferralPopupText, FillsOnlyItsOwnPlaceholders) {
    using wallet::ReferralPopup_Crypto;
    EXPECT_EQ(ReferralPopup_Crypto::Fill(ReferralPopup_Crypto::kSingleFormat, {"300", "sats"}),
              "Someone has used your referral link!\nHere are your 300 free sats!");
    // Braces of the server's words stay as they are; a missing argument leaves its place.
    EXPECT_EQ(ReferralPopup_Crypto::Fill("{0} {1} {2}", {"{1}", "<b>x</b>"}), "{1} <b>x</b> {2}");
}

}  // namespace
