// The NFT bonus end to end: the game against the real server over loopback,
// the server against a real development chain holding our test collection,
// and the sign-in page in headless Chromium with a test browser wallet. The
// player connects, the badge says 1.5X BONUS, cards sent home pay the boosted
// win into the ledger as they land, and the cash-out screen breaks it down.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/chain/ChainFixture.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "tests/wallet/NftFixture.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WithdrawScreen.hpp"

namespace {

using shelltest::Phone;
using wallettest::NftWorld;
namespace W = Ostrel::Wallet;

chaintest::Chain& TheChain() {
    chaintest::Chain& chain = chaintest::Chain::Shared();
    EXPECT_TRUE(chain.ok()) << chain.error();
    return chain;
}

class NftOnChainTest : public ::testing::Test {
protected:
    static wallettest::WalletWorldOptions OnChain() {
        wallettest::WalletWorldOptions o;
        o.server = [](server::ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};  // the sign-in is asked after once a second
            s.wallet.paidWinsWithoutNft = false;
            s.wallet.amountPerWin = 10;
            s.wallet.winIntervalSeconds = 0;
            s.wallet.dailyWinCapSats = 10000;
            s.wallet.nft = chaintest::NftSettings(chaintest::Chain::Shared(), 1.5);
        };
        return o;
    }
    NftOnChainTest() {
        game::stats::CoreManager::SetOnlineCheck([] { return true; });
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        EXPECT_TRUE(n.w.StartWallet());
    }
    ~NftOnChainTest() override { game::stats::CoreManager::SetOnlineCheck({}); }
    W::MetamaskController& m() { return n.metamask(); }
    int Balance() { return W::OstrelWalletController::instance->wallet()->WalletAmount(); }
    std::string Header() { return n.w.h.TextOf(Phone("Header/Wallet/Button/Value")); }
    // Sends the card home and lets the coins, the bonus and the balance land.
    void SendHome(int card) {
        // Requests are signed to the second and the server takes a second
        // identical one as a replay: the wall clock moves on between wins.
        n.w.h.framework().clock().Advance(std::chrono::seconds(2));
        const int adds = n.w.relay.Seen("\"requestType\":\"add\"");
        host.DoubleTap(n.w, card);
        ASSERT_TRUE(n.w.Await([&] { return n.w.relay.Seen("\"requestType\":\"add\"") == adds + 1; }));
        n.w.Step(5);
        // A reply that came late (a busy machine) starts its count-up late: let it finish.
        n.w.h.StepUntil([&] { return Header() == std::to_string(Balance()); }, 5);
    }

    bool chainUp = TheChain().ok();
    wallettest::TableHost host;
    NftWorld n{host.Around(OnChain())};
};

TEST_F(NftOnChainTest, ConnectingAWalletThatOwnsTheNftPaysTheBoostedWinsIntoTheLedgerAsTheCardsLand) {
    ASSERT_TRUE(chainUp);
    chaintest::Chain& chain = TheChain();
    const std::string owner = chain.Account(2);
    ASSERT_TRUE(chain.Mint(owner, 71));
    n.Install();
    ASSERT_FALSE(m().connected);

    // Connect: the sign-in page opens in the browser, whose wallet signs in.
    n.OpenNftPage();
    n.w.h.Tap(Phone("Screens/Wallet/NFTPage/Connect"));
    ASSERT_TRUE(n.w.Await([&] { return !n.opener().opened.empty(); }));
    const std::string page = n.opener().opened.back();
    EXPECT_NE(page.find("/connect-wallet?session="), std::string::npos) << page;
    std::string log;
    const bool signedIn = chaintest::ConnectInBrowser(
        page, 2,
        [&] {
            n.w.Step(0.5);  // the game asks after the session from its frames
            return m().connected || !m().connectingToWallet();
        },
        std::chrono::seconds(90), -1, &log);
    ASSERT_TRUE(signedIn) << log;
    ASSERT_TRUE(m().connected) << log;
    EXPECT_EQ(m().getWalletAddress(), owner);
    EXPECT_EQ(Ostrel::LocalPrefs::GetString(W::MetamaskController::kWalletAddressKey), owner);

    // The server found the token on chain: verified, 1.5X.
    ASSERT_TRUE(n.w.Await([&] { return m().verifiedNFT; }));
    n.w.h.Frames(2);
    EXPECT_EQ(m().headerNFTLabel->plainText(), "1.5X BONUS");
    EXPECT_TRUE(m().headerNFTContainer->activeSelf());
    EXPECT_FLOAT_EQ(m().multiplier, 0.5f);
    EXPECT_EQ(m().mainText->text(), W::MetamaskController::ConnectedWithNftText());
    EXPECT_TRUE(m().cashoutScreenNFT->activeSelf());

    // Two aces sent home: each pays floor(10 × 1.5) = 15 into the ledger,
    // and the header counts the win and then its bonus up to the same figure.
    host.Deal(n.w, wallettest::TableHost::TwoAcesUp());
    SendHome(0);
    EXPECT_EQ(Balance(), 15);
    EXPECT_EQ(Header(), "15");
    SendHome(13);
    EXPECT_EQ(Balance(), 30);
    EXPECT_EQ(Header(), "30");
    ASSERT_TRUE(n.w.Refresh());
    EXPECT_EQ(W::OstrelWalletController::LastResponse->currentWalletAmount, 30);  // the server's ledger

    // The cash-out screen of the NFT variant breaks the 30 down.
    n.w.h.ui().navigator->hideGameplay();
    n.w.Step(0.5);
    n.w.h.ui().navigator->ShowWithdraw();
    ASSERT_TRUE(n.w.Await([&] { return n.w.ui.withdraw->isActiveAndEnabled() && n.w.ui.withdraw->amount() == 30; }));
    n.w.Step(0.5);
    const std::string variant = Phone("Screens/Withdraw/CashoutNFT/");
    EXPECT_EQ(n.w.h.TextOf(variant + "TotalEarned"), "30");
    EXPECT_EQ(n.w.h.TextOf(variant + "BaseEarnings"), "20");
    EXPECT_EQ(n.w.h.TextOf(variant + "NFTEarnings"), "10");
    n.w.h.Tap(variant + "Breakdown");
    n.w.h.Frames(2);
    const std::string breakdown = Phone("Screens/Withdraw/CashoutBreakdown/Standalone/");
    ASSERT_TRUE(n.w.h.Active(breakdown));
    EXPECT_EQ(n.w.h.TextOf(breakdown + "BaseNFT"), "20");
    EXPECT_EQ(n.w.h.TextOf(breakdown + "BonusNFT"), "10");
    EXPECT_EQ(n.w.h.TextOf(breakdown + "TotalUser"), "30");

    // The token leaves the wallet: once the server's ownership answer runs
    // out, the next reply drops the bonus and the plain cash-out returns.
    ASSERT_TRUE(chain.Transfer(owner, chain.Account(8), 71));
    n.w.h.framework().clock().Advance(std::chrono::seconds(31));
    ASSERT_TRUE(n.w.Refresh());
    n.w.h.Frames(2);
    EXPECT_FALSE(m().verifiedNFT);
    EXPECT_TRUE(m().connected);
    EXPECT_EQ(m().headerNFTLabel->plainText(), "NO NFT");
    EXPECT_TRUE(m().cashoutScreenDefault->activeSelf());
    EXPECT_FALSE(m().cashoutScreenNFT->activeSelf());
}

TEST_F(NftOnChainTest, AWalletThatOwnsNothingConnectsWithoutTheBonusAndEarnsNothing) {
    ASSERT_TRUE(chainUp);
    n.Install();
    n.OpenNftPage();
    n.w.h.Tap(Phone("Screens/Wallet/NFTPage/Connect"));
    ASSERT_TRUE(n.w.Await([&] { return !n.opener().opened.empty(); }));
    std::string log;
    ASSERT_TRUE(chaintest::ConnectInBrowser(
        n.opener().opened.back(), 5,
        [&] {
            n.w.Step(0.5);
            return m().connected || !m().connectingToWallet();
        },
        std::chrono::seconds(90), -1, &log))
        << log;
    ASSERT_TRUE(m().connected);
    ASSERT_TRUE(n.w.Await([&] { return !m().loadingNFT->activeSelf(); }));
    n.w.h.Frames(2);
    EXPECT_FALSE(m().verifiedNFT);
    EXPECT_EQ(m().headerNFTLabel->plainText(), "NO NFT");
    EXPECT_EQ(m().mainText->text(), W::MetamaskController::ConnectedWithoutNftText());
    EXPECT_TRUE(m().cashoutScreenDefault->activeSelf());

    // Not verified: the table asks for no paid win at all.
    host.Deal(n.w, wallettest::TableHost::TwoAcesUp());
    host.DoubleTap(n.w, 0);
    n.w.Step(4);
    EXPECT_EQ(n.w.relay.Seen("\"requestType\":\"add\""), 0);
    EXPECT_EQ(Header(), "0");
}

}  // namespace
