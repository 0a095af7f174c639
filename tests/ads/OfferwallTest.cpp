// The offerwall on the real shell and wallet against the real server: the
// call-to-action, the explanatory popup until it is accepted, our server's
// offer list, an offer finished by winning deals paid once through the
// server's signed postback, and the header counting up once the list closes.

#include <gtest/gtest.h>

#include "ads/AdController.hpp"
#include "ads/AdsInstall.hpp"
#include "ads/HouseAdsSdk.hpp"
#include "ads/HouseOfferwallSdk.hpp"
#include "ads/NeftaController.hpp"
#include "ads/OfferWall.hpp"
#include "ads/OfferwallController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/Core.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/wallet/WalletFixture.hpp"
#include "wallet/OstrelWalletController.hpp"
#include "wallet/WalletDisplay.hpp"

namespace {

using shelltest::Phone;

class OfferwallTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ostrel::OstrelCommon::SetGameSettings(R"({"offerwallEnabled":true})");
        ASSERT_TRUE(w.StartWallet());
        ads::OfferwallSetup setup;
        setup.overlay = &w.h.ui().popups->gameObject();
        setup.walletScreen = w.ui.walletScreen;
        setup.popups = w.h.ui().popups;
        offerwall = ads::InstallOfferwall(w.h.world().activeScene(), setup);
        ASSERT_TRUE(w.Await([&] { return offerwall.sdk->IsInitialized(); }));
    }
    void WinDeals(int n) {
        for (int i = 0; i < n; ++i) {
            game::stats::CoreSubmitPayload won;
            won.gameWon = true;
            won.moves = 90 + i;
            won.gameTime = 200;
            won.requestId = "deal-" + std::to_string(i);
            bool answered = false;
            Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, "Vozeruzaz-Core", won,
                                             Ostrel::TextCallback([&](const Ostrel::Text&, const Ostrel::Text&) {
                                                 answered = true;
                                             }));
            ASSERT_TRUE(w.Await([&] { return answered; }));
        }
    }
    const ads::Offer* Find(const std::string& id) const {
        for (const auto& o : offerwall.sdk->offers())
            if (o.id == id) return &o;
        return nullptr;
    }
    std::string Shown() const { return w.ui.display->_valueText->plainText(); }

    wallettest::WalletWorld w;
    ads::Offerwall offerwall;
};

TEST_F(OfferwallTest, AnOfferWonByPlayingPaysOnceAndTheHeaderCountsUpWhenTheListCloses) {
    w.h.ui().navigator->showGuilds();
    w.Step(1);
    const std::string cta = Phone("Screens/Wallet/Offerwall");
    ASSERT_TRUE(w.h.Active(cta));

    // The first tap explains; no thanks keeps asking next time.
    w.h.Tap(cta);
    w.Step(0.6);
    EXPECT_EQ(w.h.ui().popups->OpenPopups(), std::vector<std::string>{ads::kOfferwallPopup});
    w.h.Tap(Phone("Popups/OfferwallPopup/Content/Panel/NoThanks"));
    w.Step(0.6);
    EXPECT_TRUE(w.h.ui().popups->OpenPopups().empty());
    EXPECT_FALSE(Ostrel::LocalPrefs::HasKey(Ostrel::OfferwallController::kPopupShownKey));
    w.h.Tap(cta);
    w.Step(0.6);
    w.h.Tap(Phone("Popups/OfferwallPopup/Content/Panel/PlayNow"));
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt(Ostrel::OfferwallController::kPopupShownKey), 1);
    ASSERT_TRUE(offerwall.sdk->shown());
    ASSERT_TRUE(w.Await([&] { return Find("win3today") != nullptr; }));
    EXPECT_EQ(Find("win3today")->status, "open");
    offerwall.sdk->Close();

    // Three won deals: the server sees them in the player's statistics.
    WinDeals(3);
    w.Step(0.6);   // the popup has slid away
    w.h.Tap(cta);  // accepted once: straight to the list
    ASSERT_TRUE(offerwall.sdk->shown());
    ASSERT_TRUE(w.Await([&] { return Find("win3today") && Find("win3today")->status == "done"; }));
    w.Step(0.1);
    w.h.Tap(Phone("Popups/Offerwall/Offers/Offer_win3today/Claim"));
    ASSERT_TRUE(w.Await([&] { return offerwall.sdk->claims().size() == 1; }));
    EXPECT_EQ(offerwall.sdk->claims()[0].second, "paid");
    ASSERT_TRUE(w.Await([&] { return Find("win3today")->status == "paid"; }));
    // A second claim of the same offer pays nothing new.
    offerwall.sdk->Claim("win3today");
    ASSERT_TRUE(w.Await([&] { return offerwall.sdk->claims().size() == 2; }));
    EXPECT_EQ(offerwall.sdk->claims()[1].second, "paid");

    // The header waits for the list to close, then counts up to what the server holds.
    w.Step(1);
    EXPECT_EQ(Shown(), "0");
    w.h.Tap(Phone("Popups/Offerwall/Close"));
    EXPECT_FALSE(offerwall.sdk->shown());
    ASSERT_TRUE(w.Await([&] { return Shown() != "0"; }));
    ASSERT_TRUE(w.Await([&] { return Shown() == "15"; }));
    ASSERT_TRUE(w.Refresh());
    EXPECT_EQ(Ostrel::Wallet::OstrelWalletController::LastResponse->currentWalletAmount, 15);
}

TEST_F(OfferwallTest, InReviewTheCallToActionStaysHiddenAndAStartRerunSetsUpOnce) {
    auto* controller = offerwall.controller;
    auto* provider = controller->_provider;
    const auto closedHandlers = provider->OnPlacementClosed.size();
    // The start-up reruns (an offline retry): the provider starts again, its handlers stay one.
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    Ostrel::OstrelCommon::SetLoadingComplete(true);
    w.Step(0.2);
    EXPECT_EQ(provider->OnPlacementClosed.size(), closedHandlers);
    EXPECT_EQ(provider->OnInitComplete.size(), 1u);

    Ostrel::OstrelCommon::SetInReview(true);
    w.h.ui().navigator->showGuilds();
    w.Step(1);
    EXPECT_FALSE(w.h.Active(Phone("Screens/Wallet/Offerwall")));
    Ostrel::OstrelCommon::SetInReview(false);
}

TEST_F(OfferwallTest, TheAssetQueryAnswersThePlayersOwnAssets) {
    offerwall.nefta->getUser();
    ASSERT_TRUE(w.Await([&] { return offerwall.nefta->answers() == 1; }));
    EXPECT_FALSE(w.h.ui().popups->errorShown());
}

// A paid impression reaches the wallet service as the ad revenue of its format.
TEST_F(OfferwallTest, AnImpressionsRevenueIsPostedToTheWallet) {
    Ostrel::LocalPrefs::SetInt("HasSeenGDPR", 1);
    Ostrel::OstrelCommon::SetGameConfig(R"({"showInters":true,"showBanners":false})");
    ads::AdsSetup setup;
    setup.overlay = &w.h.ui().popups->gameObject();
    setup.phone = w.h.ui().phone;
    setup.popups = w.h.ui().popups;
    setup.useBanners = false;
    const ads::Ads installed = ads::InstallAds(w.h.world().activeScene(), setup);
    installed.controller->Init();
    ASSERT_TRUE(w.Await([&] { return installed.controller->IsInterstitialAdReady(); }));
    EXPECT_EQ(w.relay.Seen("changeLimit"), 0);
    installed.controller->ShowInterstitialAd([] {});
    ASSERT_EQ(installed.sdk->phase(), ads::HouseAdsSdk::Phase::Showing);
    EXPECT_TRUE(w.Await([&] { return w.relay.SeenAll({"changeLimit", "Inter_Watched"}) == 1; }));
}

}  // namespace
