// The wallet's first-run welcome and its info screen on the real shell, with
// a wallet the real server answers: shown once, on the lobby, and closed by
// their own buttons through the event system.

#include <gtest/gtest.h>

#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/OstrelWalletController.hpp"

namespace {

using shelltest::Phone;
namespace W = Ostrel::Wallet;

const std::string kWelcome = Phone("WalletOverlays/WalletWelcome");
const std::string kInfo = Phone("WalletOverlays/WalletInfo");

TEST(WalletScreens, TheWelcomeShowsOnceOnTheLobbyAndLeadsToTheInfoScreen) {
    wallettest::WalletWorld w;
    // No wallet yet: nothing to welcome the player to.
    W::Event::OnLobbyReady.Raise();
    EXPECT_FALSE(w.h.Active(kWelcome));
    ASSERT_TRUE(w.StartWallet());

    Ostrel::OstrelCommon::SetLoadingComplete(true);  // the lobby is on screen again
    w.h.Frames(1);
    ASSERT_TRUE(w.h.Active(kWelcome));
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt(W::OstrelWalletController::kNewPlayerKey), 0);
    EXPECT_FALSE(w.h.Active(Phone("Header/Wallet/Button/Info")));  // the header's info button waits

    w.h.Tap(kWelcome + "/Content/MoreInfo");
    w.h.Frames(1);
    EXPECT_TRUE(w.h.Active(kInfo));
    w.h.Tap(kInfo + "/Content/Close");
    EXPECT_FALSE(w.h.Active(kInfo));
    w.h.Tap(kWelcome + "/Content/Continue");
    EXPECT_FALSE(w.h.Active(kWelcome));
    EXPECT_TRUE(w.h.Active(Phone("Header/Wallet/Button/Info")));

    // A returning player is not welcomed again; the header's info button opens the info screen.
    W::Event::OnLobbyReady.Raise();
    EXPECT_FALSE(w.h.Active(kWelcome));
    w.h.Tap(Phone("Header/Wallet/Button/Info"));
    EXPECT_TRUE(w.h.Active(kInfo));
    w.h.Tap(kInfo + "/Content/Continue");
    EXPECT_FALSE(w.h.Active(kInfo));

    // In store review the info screen stays shut.
    Ostrel::OstrelCommon::SetInReview(true);
    W::Event::Transition::GoToInfo.Raise();
    EXPECT_FALSE(w.h.Active(kInfo));
    Ostrel::OstrelCommon::SetInReview(false);
}

}  // namespace
