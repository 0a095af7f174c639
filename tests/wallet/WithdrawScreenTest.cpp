// The withdrawal screen on the real shell, driven through the event system on
// the virtual clock against the real server: both destination modes, the
// address check, the server's and the gate's texts, the count-down and the
// way back.

#include <gtest/gtest.h>

#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletTimings.hpp"
#include "wallet/WithdrawScreen.hpp"
#include "wallet/WithdrawValidation.hpp"

namespace {

using shelltest::Phone;
using wallettest::WalletWorld;
using wallettest::WalletWorldOptions;
namespace W = Ostrel::Wallet;

const std::string kScreen = Phone("Screens/Withdraw/");

class WithdrawScreenTest : public ::testing::Test {
protected:
    static WalletWorldOptions Options() {
        WalletWorldOptions o;
        o.server = [](server::ServerSettings& s) {
            s.wallet.withdrawMinSats = 10;
            s.wallet.dailyWithdrawLimitSats = 80;
        };
        return o;
    }
    WithdrawScreenTest() {
        W::EmulatorValidator::onEmulator = [this] { return emulator; };
        Ostrel::OstrelCommon::SetGameSettings(
            R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]}})");
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(w.StartWallet());
    }
    ~WithdrawScreenTest() override { W::EmulatorValidator::onEmulator = nullptr; }

    // From the lobby: the header's wallet, then "Cash out", as a player taps.
    void Open() {
        w.h.Tap(Phone("Header/Wallet/Button"));
        w.Step(0.35);
        ASSERT_EQ(w.h.ui().navigator->currentScreen, "Wallet");
        w.h.Tap(Phone("Screens/Wallet/CashOut"));
        ASSERT_TRUE(w.Await([&] { return !shell::PopupsManager::instance->loadingShown(); }));
        w.Step(0.35);
        ASSERT_EQ(w.h.ui().navigator->currentScreen, "Withdraw");
    }
    engine::ui::InputField& Field() { return *w.h.Find(kScreen + "Input")->GetComponent<engine::ui::InputField>(); }
    void Type(const std::string& text) {
        w.h.Tap(kScreen + "Input");
        Field().ReplaceTyped(text);
    }
    bool SubmitOn() { return w.ui.withdraw->submitEnabled(); }
    std::string Shown() { return w.h.TextOf(kScreen + "Amount/Value"); }
    std::string Error() { return w.h.TextOf(kScreen + "Error"); }
    void Submit() { w.h.Tap(kScreen + "Submit"); }
    bool AwaitResult() {
        return w.Await([&] { return !W::OstrelWalletController::instance->withdrawalInFlight(); });
    }

    bool emulator = false;
    WalletWorld w{Options()};
};

TEST_F(WithdrawScreenTest, AGamertagWithdrawalCountsDownAndGoesBackWithTheSubmittedDestinationStored) {
    w.Credit(50);
    Open();
    EXPECT_EQ(Shown(), "50");
    EXPECT_TRUE(w.h.Active(kScreen + "ZBD"));
    EXPECT_FALSE(w.h.Active(kScreen + "Lightning"));
    EXPECT_EQ(w.h.TextOf(kScreen + "Input/Placeholder"), "Gamertag...");
    EXPECT_FALSE(SubmitOn());  // nothing typed yet
    Type("Gamer_Tag-1");
    EXPECT_TRUE(SubmitOn());  // any text will do for a gamertag

    w.relay.HoldReplies("\"requestType\":\"withdraw\"");
    Submit();
    ASSERT_TRUE(w.Await([&] { return w.relay.held() == 1; }));
    EXPECT_FALSE(SubmitOn());
    Type("Someone Else");  // typing while it is on its way does not re-enable submit
    EXPECT_FALSE(SubmitOn());
    w.relay.Release();
    ASSERT_TRUE(AwaitResult());
    w.h.Frames(1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Ostrel::LocalPrefs::GetString(W::WithdrawScreen::kGamertagKey), "Gamer_Tag-1");

    // Half the particles' time counts 50 down to 0, then it holds, waits and goes back.
    const double duration = std::chrono::duration<double>(wallet::timing::kCelebration).count();
    w.Step(duration * 0.25);
    EXPECT_NE(Shown(), "50");
    EXPECT_NE(Shown(), "0");
    w.Step(duration * 0.3);
    EXPECT_EQ(Shown(), "0");
    w.Step(duration * 0.5 + std::chrono::duration<double>(wallet::timing::kAfterCelebration).count() + 0.5);
    EXPECT_EQ(w.h.ui().navigator->currentScreen, "Wallet");
    EXPECT_EQ(W::OstrelWalletController::instance->wallet()->WalletAmount(), 0);
}

TEST_F(WithdrawScreenTest, LightningAddressesAreCheckedAsTheyAreTyped) {
    // The server offers no gamertags: the screen asks for a Lightning address.
    w.relay.RewriteReplies([](const std::string& body) {
        std::string out = body;
        const std::string from = "\"zebedeeSupported\":true";
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at))
            out.replace(at, from.size(), "\"zebedeeSupported\":false");
        return out;
    });
    Ostrel::LocalPrefs::SetString(W::WithdrawScreen::kLightningAddressKey, "Stored@ln.example");
    w.Credit(20);
    ASSERT_TRUE(w.Refresh());
    Open();
    EXPECT_FALSE(w.h.Active(kScreen + "ZBD"));
    EXPECT_TRUE(w.h.Active(kScreen + "Lightning"));
    EXPECT_EQ(w.h.TextOf(kScreen + "Input/Placeholder"), "Lightning Address...");
    EXPECT_EQ(Field().text(), "Stored@ln.example");
    EXPECT_TRUE(SubmitOn());  // a stored address is not checked when the screen fills

    struct Case {
        const char* text;
        bool on;
    };
    const Case cases[] = {{"satoshi@ln.example", true},
                          {"Satoshi@ln.example", false},
                          {"satoshi@", false},
                          {"satoshi@ln.example", true},
                          {"", false}};
    for (const Case& c : cases) {
        Type(c.text);
        EXPECT_EQ(SubmitOn(), c.on) << c.text;
    }
    EXPECT_EQ(Field().characterLimit(), 100);
}

TEST_F(WithdrawScreenTest, RefusalsShowTheirTextsAndTypingAgainReEnablesSubmit) {
    w.Credit(100);
    Open();
    // The gate refuses on this device: its coded text, nothing sent.
    emulator = true;
    Type("gamer");
    Submit();
    w.h.Frames(2);
    EXPECT_EQ(Error(), "Error 1001 - Please try again later");
    EXPECT_FALSE(SubmitOn());
    Type("gamer2");
    EXPECT_TRUE(SubmitOn());
    EXPECT_EQ(Error(), "");
    emulator = false;

    // The daily limit pays part: a success that says so.
    Submit();
    ASSERT_TRUE(AwaitResult());
    w.h.Frames(2);
    EXPECT_EQ(Error(), W::WithdrawScreen::kDailyLimitText);
    EXPECT_TRUE(SubmitOn());
    w.Step(4);  // the count-down to the 20 left, and back
    EXPECT_EQ(w.h.ui().navigator->currentScreen, "Wallet");

    // Nothing left today: the server's own words.
    w.h.ui().navigator->ShowWithdraw();
    ASSERT_TRUE(w.Await([&] { return !shell::PopupsManager::instance->loadingShown(); }));
    w.Step(0.35);
    EXPECT_EQ(Shown(), "20");
    Type("gamer");
    Submit();
    ASSERT_TRUE(AwaitResult());
    w.h.Frames(2);
    EXPECT_FALSE(Error().empty());
    EXPECT_NE(Error(), W::WithdrawScreen::kDailyLimitText);
    EXPECT_FALSE(SubmitOn());

    // Back out; a result that arrives once the screen is closed changes nothing on it.
    w.h.Tap(Phone("Header/Close"));
    w.Step(0.35);
    EXPECT_EQ(w.h.ui().navigator->currentScreen, "Wallet");
    const std::string before = Error();
    W::Event::OnWithdrawResponse.Raise(false, "late", 0);
    EXPECT_EQ(Error(), before);
}

TEST_F(WithdrawScreenTest, NothingToCashOutKeepsSubmitOffAndTheSecondFillKeepsWhatIsTyped) {
    Open();
    EXPECT_EQ(Shown(), "0");
    Type("gamer");
    EXPECT_FALSE(SubmitOn());
    w.h.Tap(Phone("Header/Close"));
    w.Step(0.35);

    w.Credit(30);
    Ostrel::LocalPrefs::SetString(W::WithdrawScreen::kGamertagKey, "stored");
    // The fresh fetch of the opening is slow; the player starts typing meanwhile.
    w.relay.HoldReplies("\"requestType\":\"get\"");
    w.h.ui().navigator->ShowWithdraw();
    ASSERT_TRUE(w.Await([&] { return w.relay.held() == 1; }));
    w.Step(0.35);
    EXPECT_EQ(Field().text(), "stored");
    EXPECT_TRUE(shell::PopupsManager::instance->loadingShown());
    // The overlay is shared and not counted: another call's answer takes it away.
    Ostrel::OstrelCommon::HideLoading();
    Type("typed");
    ASSERT_EQ(Field().text(), "typed");
    w.relay.Release();
    ASSERT_TRUE(w.Await([&] { return w.ui.withdraw->amount() == 30; }));
    EXPECT_EQ(Field().text(), "typed");
    EXPECT_EQ(Shown(), "30");
    EXPECT_TRUE(SubmitOn());
}

TEST_F(WithdrawScreenTest, TheDownloadButtonTheLinksAndTheRulesTextOpenAndSayWhatTheSettingsGive) {
    Ostrel::LocalPrefs::SetInt(W::OstrelWalletController::kNewPlayerKey, 0);  // welcomed before
    Ostrel::OstrelCommon::SetGameSettings(
        R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]},)"
        R"("zebedeeDownloadLink":"https://zbd.example/get","WalletURLs":{"NFTMarketplace":"https://market.example/",)"
        R"("Discord":"https://community.example/"}})");
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    Open();
    auto& opened = w.h.framework().device().urlOpener.opened;
    w.h.Tap(kScreen + "Download");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), "https://zbd.example/get");

    // Each link of the text opens its own address.
    auto* links = w.h.Find(kScreen + "Links")->GetComponent<engine::ui::Text>();
    const engine::RectF r = links->transform().worldBounds();
    for (int index : {0, 1}) {
        std::optional<engine::Vec2> at;
        for (float x = r.x; x < r.x + r.w && !at; x += 4)
            if (links->FindLink({x, r.y + r.h / 2}) == index) at = engine::Vec2{x, r.y + r.h / 2};
        ASSERT_TRUE(at) << index;
        w.h.TapAt(*at);
    }
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[1], "https://market.example/");
    EXPECT_EQ(opened[2], "https://community.example/");

    const std::string rules = w.h.TextOf(kScreen + "OfficialRules");
    const std::string year = std::to_string(Ostrel::CurrentTime::GetCurrentTime().Year());
    EXPECT_NE(rules.find("Vozeruzaz: Brightpip - Official rules"), std::string::npos) << rules;
    EXPECT_NE(rules.find("Google is not a sponsor"), std::string::npos) << rules;
    EXPECT_NE(rules.find("\xC2\xA9" + year + " Ostrel and Lertso"), std::string::npos) << rules;
    EXPECT_EQ(rules.find('{'), std::string::npos) << rules;
}

}  // namespace
