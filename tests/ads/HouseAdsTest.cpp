// The house-ad SDK under the mediation adapter and the ad controller, on the
// real shell against the real server over loopback: fills and no fills, the
// reload after a failed load, an interstitial before a paced hint, rewarded
// videos watched to their end or closed early, and the revenue of every
// impression reaching the event batch.

#include <gtest/gtest.h>

#include <chrono>

#include "ads/AdController.hpp"
#include "ads/AdsInstall.hpp"
#include "ads/Applovin.hpp"
#include "ads/HouseAdsSdk.hpp"
#include "ads/RewardedAdsBridge.hpp"
#include "ads/TimedAdManager.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "competition/DailyBonusController.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/time/Time.hpp"
#include "game/CardLogic.hpp"
#include "game/GameServices.hpp"
#include "game/GameplayScreen.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/Table.hpp"
#include "game/rules/Deal.hpp"
#include "server/Config.hpp"
#include "server/Sqlite.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ShellInput.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "wallet/RewardController.hpp"

namespace {

using namespace std::chrono_literals;
using ads::HouseAdsSdk;
using shelltest::Phone;

constexpr int kVideoSeconds = 15;
constexpr int kRewardSats = 10;

fixtures::HarnessOptions Server(double fillRate) {
    fixtures::HarnessOptions o;
    o.serverSettings = [fillRate](server::ServerSettings& s) {
        s.rateLimit = {1e6, 1e6};
        s.ads.formats = {{"banner", {fillRate, 0.4}}, {"interstitial", {fillRate, 6}}, {"rewarded", {fillRate, 12}}};
        for (auto& c : s.ads.creatives) {
            if (c.format == "rewarded") c.durationSeconds = kVideoSeconds;
            if (c.format == "interstitial") c.closeDelaySeconds = 3;
        }
        s.ads.reward = {kRewardSats, 300};
        s.dailyBonus.prizes = {{7, 1}, {11, 1}, {13, 1}};  // every card wins
        s.dailyBonus.maxCardsFlipped = 3;
    };
    return o;
}

class HouseAds : public ::testing::Test {
protected:
    struct Recorded {
        std::string description, description2, description3;
        float number = 0;
    };
    explicit HouseAds(double fillRate = 1) : h(Server(fillRate)) {}

    void SetUp() override {
        // The question was answered on an earlier run.
        Ostrel::LocalPrefs::SetInt("HasSeenGDPR", 1);
        Ostrel::LocalPrefs::SetInt("ConsentedGDPR", 1);
        game::GameServices services;
        services.ads = ads::MakeTableAdHooks();
        bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), services);
        h.setup.gameplay = bridge->link;
        h.Build();
        engine::Scene& scene = h.world().activeScene();
        ads::AdsSetup setup;
        setup.overlay = &h.ui().popups->gameObject();
        setup.phone = h.ui().phone;
        setup.popups = h.ui().popups;
        setup.urlOpener = &h.framework().device().urlOpener;
        installed = ads::InstallAds(scene, setup);
        rewards = &scene.CreateRoot("RewardController")->AddComponent<Ostrel::Wallet::RewardController>();
        events = Ostrel::OstrelEvents::Subscribe([this](const Ostrel::EventData& e) {
            recorded.push_back(
                {e.eventDescription, e.eventDescription2.value_or(""), e.eventDescription3.value_or(""), e.numberInfo});
        });
        // What the start-up sequence does: the documents, then the waves.
        Ostrel::OstrelCommon::SetGameConfig(R"({"showInters":true,"showBanners":true})");
        Ostrel::OstrelCommon::SetGameSettings(R"({"adSettings":{"adAfterXHints":2}})");
        h.framework().AddServerlessController();
        installed.controller->Init();
        Ostrel::LoadingProgress::LoadingSteps = Ostrel::LoadingProgress::StepsCompleted = 1;
        Ostrel::OstrelCommon::SetLoadingComplete(true);
        ASSERT_TRUE(h.StepUntil([&] { return !h.Active(Phone("LoadingScreen")); }, 5));
        ASSERT_TRUE(Await([&] { return installed.adapter->sdkReady(); }));
    }

    bool Await(const std::function<bool()>& pred) { return h.framework().PumpUntil(pred); }
    const Recorded& Find(const std::string& description) const {
        static const Recorded none;
        for (const auto& r : recorded)
            if (r.description == description) return r;
        return none;
    }
    int Count(const std::string& description, const std::string& description3 = {}) const {
        int n = 0;
        for (const auto& r : recorded)
            n += r.description == description && (description3.empty() || r.description3 == description3);
        return n;
    }
    const std::string& RewardedUnit() const { return installed.adapter->ApplovinRewardedAdUnitId(); }
    // Events the server stored for this player, by description.
    std::int64_t Stored(const std::string& description) {
        auto db = server::sqlite::Database::Open(h.framework().dir() / "server" / "brightpip-server.db", true);
        if (!db) return -1;
        auto stmt = (*db)->Prepare("SELECT COUNT(*) FROM events WHERE description = ?1");
        if (!stmt) return -1;
        (*stmt)->Bind(1, description);
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : -1;
    }
    // The shown video played to its end: the server's clock moves with the countdown.
    void WatchToTheEnd() {
        h.framework().clock().Advance(std::chrono::seconds(kVideoSeconds));
        h.Step(kVideoSeconds + 0.2);
    }

    shelltest::ShellHarness h;
    std::shared_ptr<shell::GameplayBridge> bridge;
    ads::Ads installed;
    Ostrel::Wallet::RewardController* rewards = nullptr;
    std::vector<Recorded> recorded;
    engine::Connection events;
};

TEST_F(HouseAds, AVideoWatchedToItsEndGrantsOnceAndItsImpressionIsPaid) {
    auto& c = *installed.controller;
    c.initializeRewarded();
    ASSERT_TRUE(Await([&] { return c.IsRewardedAdReady(); }));
    int ok = 0, no = 0;
    c.ShowRewardedAd([&] { ++ok; }, [&] { ++no; });
    ASSERT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::Showing);
    EXPECT_EQ(h.ui().popups->OpenPopups(), std::vector<std::string>{HouseAdsSdk::kRewardedPopup});
    // The impression is reported as it shows; its revenue is the server's eCPM.
    ASSERT_TRUE(Await([&] { return Count("ad_impression", RewardedUnit()) == 1; }));
    for (const auto& r : recorded)
        if (r.description == "ad_impression" && r.description3 == RewardedUnit()) {
            EXPECT_EQ(r.description2, "house");
            EXPECT_FLOAT_EQ(r.number, 12.0f / 1000);  // the rewarded eCPM, per impression
        }
    // Closing is refused while the answer is on its way; the countdown runs on.
    h.Step(5);
    EXPECT_GT(installed.sdk->countdownLeft(), 9);
    WatchToTheEnd();
    ASSERT_TRUE(Await([&] { return installed.sdk->phase() == HouseAdsSdk::Phase::Rewarded; }));
    EXPECT_EQ(ok, 1);
    installed.sdk->CloseShown();
    EXPECT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::None);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(no, 0);  // the close after the reward does not undo it
    EXPECT_EQ(Count("Ad_Finished_Rewarded"), 1);

    // The confirmed view pays the ad-watch reward once.
    int granted = 0;
    Ostrel::Wallet::RewardController::CollectReward([&](int sats) { granted += sats; });
    ASSERT_TRUE(Await([&] { return granted > 0; }));
    EXPECT_EQ(granted, kRewardSats);
    EXPECT_EQ(rewards->_nextRewardInterval, 300);
    // Past both intervals, the used view pays nothing more.
    rewards->_nextRewardInterval = 0;
    h.framework().clock().Advance(301s);
    const double before = rewards->_lastRewardTime;
    Ostrel::Wallet::RewardController::CollectReward([&](int sats) { granted += sats; });
    ASSERT_TRUE(Await([&] { return rewards->_lastRewardTime != before; }));
    h.framework().Pump(10);
    EXPECT_EQ(granted, kRewardSats);

    // The revenue event reaches the server through the event batch.
    EXPECT_TRUE(Await([&] { return Stored("ad_impression") >= 1; }));
}

TEST_F(HouseAds, AVideoClosedEarlyGrantsNothing) {
    auto& c = *installed.controller;
    c.initializeRewarded();
    ASSERT_TRUE(Await([&] { return c.IsRewardedAdReady(); }));
    int ok = 0, no = 0;
    c.ShowRewardedAd([&] { ++ok; }, [&] { ++no; });
    ASSERT_TRUE(Await([&] { return Count("ad_impression", RewardedUnit()) == 1; }));
    h.framework().clock().Advance(5s);
    h.Step(5);
    installed.sdk->CloseShown();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(Count("Ad_Finished_Rewarded"), 0);
    // The next video is loaded for the next ask.
    EXPECT_TRUE(Await([&] { return c.IsRewardedAdReady(); }));

    // Even once the length has passed, the server has no completion to pay.
    h.framework().clock().Advance(std::chrono::seconds(kVideoSeconds));
    int granted = 0;
    const double before = rewards->_lastRewardTime;
    Ostrel::Wallet::RewardController::CollectReward([&](int sats) { granted += sats; });
    ASSERT_TRUE(Await([&] { return rewards->_lastRewardTime != before; }));
    h.framework().Pump(10);
    EXPECT_EQ(granted, 0);
}

TEST_F(HouseAds, TheThirdHintWaitsForAnInterstitialWithTwoFreeHints) {
    ASSERT_TRUE(Await([&] { return installed.controller->IsInterstitialAdReady(); }));
    h.Tap(Phone("Screens/Lobby/Buttons/Play"));
    ASSERT_TRUE(h.StepUntil([&] { return bridge->screen && bridge->screen->gameObject().activeInHierarchy(); }, 10));
    game::Table& table = bridge->screen->table();
    // A deal with moves to hint at.
    const std::vector<int> numbers{17, 39, 31, 10, 40, 11, 0,  19, 14, 50, 16, 8,  38, 44, 33, 45, 24, 29,
                                       22, 12, 21, 43, 30, 28, 49, 51, 7,  48, 18, 35, 1,  36, 42, 15, 46, 26,
                                       27, 5,  2,  13, 32, 47, 37, 23, 6,  34, 4,  3,  41, 25, 9,  20};
    auto order = rules::makeDealOrder(numbers);
    ASSERT_TRUE(order);
    // The lobby's deal is played out first (it may start a few frames after the screen opens).
    auto playing = [&] { return table.logic->phase() == game::TablePhase::Playing && !table.blocker->active(); };
    ASSERT_TRUE(h.StepUntil(playing, 10));
    // Then this deal, dealt as the driver's "deal" does.
    table.logic->InitSpecificCardNums(*order);
    table.logic->Shuffle(true, false);
    ASSERT_TRUE(h.StepUntil(playing, 10));
    auto* timed = ads::TimedAdManager::instance;
    ASSERT_NE(timed, nullptr);
    ASSERT_TRUE(timed->_settings);
    EXPECT_EQ(timed->adAfterXHints(), 2);

    // Every wait below is on a condition, so a slow machine only takes longer.
    ASSERT_TRUE(h.StepUntil([&] { return !table.hints->Hints.empty(); }, 10));
    auto press = [&] {
        table.hints->HintButtonAction();
        return h.StepUntil([&] { return !table.hints->IsHintProcess; }, 10);
    };
    ASSERT_TRUE(press());
    ASSERT_TRUE(press());
    EXPECT_EQ(timed->hintsUsed, 3);  // two hints given, no ad
    EXPECT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::None);
    ASSERT_TRUE(installed.controller->IsInterstitialAdReady());
    table.hints->HintButtonAction();
    ASSERT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::Showing);
    EXPECT_EQ(timed->hintsUsed, 3);  // the hint waits for the close
    installed.sdk->CloseShown();     // too early: the close button is not there yet
    EXPECT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::Showing);
    const double shownAt = h.world().time().realtimeSinceStartup();
    ASSERT_TRUE(h.StepUntil([&] { return installed.sdk->phase() == HouseAdsSdk::Phase::Closable; }, 10));
    EXPECT_NEAR(h.world().time().realtimeSinceStartup() - shownAt, 3.0, 0.05);  // the creative's close delay
    EXPECT_TRUE(h.Active(Phone("Popups/Interstitial/Creative/Close")));
    h.Tap(Phone("Popups/Interstitial/Creative/Close"));
    EXPECT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::None);
    EXPECT_EQ(timed->hintsUsed, 4);  // given after the close
    EXPECT_EQ(Count("Ad_Started_Inter"), 1);
    EXPECT_EQ(Count("Ad_Finished_Inter"), 1);
    EXPECT_TRUE(Await([&] { return Count("ad_impression", installed.adapter->ApplovinInterstitialAdUnitId()) == 1; }));
}

TEST_F(HouseAds, AClickOpensTheCreativesWebLinkOnly) {
    ASSERT_TRUE(Await([&] { return installed.controller->IsInterstitialAdReady(); }));
    installed.controller->ShowInterstitialAd([] {});
    ASSERT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::Showing);
    h.Tap(Phone("Popups/Interstitial/Creative/Cta"));
    ASSERT_EQ(h.framework().device().urlOpener.opened.size(), 1u);
    EXPECT_EQ(h.framework().device().urlOpener.opened[0].rfind("http", 0), 0u);
}

// The daily bonus's extra card through the real video: the server pays the
// card only against the view it confirmed, and the close after the reward
// does not give the choice back.
TEST_F(HouseAds, AVideoWatchedToItsEndPaysTheDailyBonusOneMoreCard) {
    competition::DailyBonusSetup setup;
    setup.ads = ads::MakeRewardedAds();
    auto& bonus = competition::BuildDailyBonus(h.world().activeScene(), *h.ui().screens, *h.ui().navigator, setup);
    bonus.Init();
    ASSERT_TRUE(Await([&] { return bonus.Initialised(); }));
    ASSERT_TRUE(Await([&] { return installed.controller->IsRewardedAdReady(); }));  // the bonus set videos up
    const std::string screen = Phone("Screens/DailyBonus/");
    h.Tap(Phone("Screens/Lobby/DailyBonus"));
    using Phase = competition::DailyBonusController::Phase;
    ASSERT_TRUE(Await([&] { return bonus.phase() == Phase::WaitingForTap; }));
    const auto drawn = bonus._response->rewards;
    h.Tap(screen + "Cards/Card0");
    h.Step(0.7);
    ASSERT_TRUE(h.Active(screen + "GetAnotherCard"));

    h.Tap(screen + "GetAnotherCard");
    h.Frames(2);
    ASSERT_EQ(installed.sdk->phase(), HouseAdsSdk::Phase::Showing);
    ASSERT_TRUE(Await([&] { return Count("ad_impression", RewardedUnit()) == 1; }));
    WatchToTheEnd();
    ASSERT_TRUE(Await([&] { return installed.sdk->phase() == HouseAdsSdk::Phase::Rewarded; }));
    installed.sdk->CloseShown();
    EXPECT_EQ(bonus.phase(), Phase::WaitingForTap);
    h.Tap(screen + "Cards/Card1");
    h.Step(0.7);
    EXPECT_EQ(bonus.cardsFlipped, 2);

    h.Tap(screen + "NoThanks");
    h.Step(1.6);
    ASSERT_TRUE(h.Active(screen + "Claim"));
    h.Tap(screen + "Claim");
    ASSERT_TRUE(Await([&] { return bonus.phase() == Phase::Closed; }));
    EXPECT_EQ(bonus._response->rewardAmount, drawn[0] + drawn[1]);
}

class HouseAdsWithoutFill : public HouseAds {
protected:
    HouseAdsWithoutFill() : HouseAds(0) {}
};

TEST_F(HouseAdsWithoutFill, NoFillIsAFailedLoadAskedAgainThreeSecondsLater) {
    auto& c = *installed.controller;
    // When each failed load of the interstitial was heard, on the engine's clock.
    std::vector<double> failed;
    auto counting = installed.sdk->OnInterstitialLoadFailed.Subscribe([&](const std::string&, int code) {
        failed.push_back(h.world().time().realtimeSinceStartup());
        EXPECT_EQ(code, Ostrel::ad_error::kNoFill);
    });
    ASSERT_TRUE(Await([&] { return failed.size() >= 3; }));
    for (std::size_t i = 1; i < failed.size(); ++i) {
        EXPECT_GE(failed[i] - failed[i - 1], 3.0 - 1e-6);
        EXPECT_LT(failed[i] - failed[i - 1], 3.5);
    }
    EXPECT_EQ(Find("Inter_Request_Failed").description3, std::to_string(Ostrel::ad_error::kNoFill));
    EXPECT_EQ(Find("Inter_Request_Failed").description2, installed.adapter->ApplovinInterstitialAdUnitId());
    EXPECT_FALSE(c.IsInterstitialAdReady());

    // A hint that needs an ad is given at once when none is there.
    int given = 0;
    ads::TimedAdManager::instance->ShowHintInterstitial([&] { ++given; });
    EXPECT_EQ(given, 1);
    // A rewarded video asked for with none loaded fails at once.
    int no = 0;
    c.ShowRewardedAd([] { FAIL(); }, [&] { ++no; });
    EXPECT_EQ(no, 1);
}

// A banner with no ad keeps asking by itself, less often each time, and its
// place stays empty meanwhile.
TEST_F(HouseAdsWithoutFill, ABannerWithoutFillIsAskedAgainBackingOff) {
    std::vector<double> failed;
    auto counting = installed.sdk->OnBannerLoadFailed.Subscribe(
        [&](const std::string&, const std::string&) { failed.push_back(h.world().time().realtimeSinceStartup()); });
    installed.controller->ShowBanner();
    ASSERT_TRUE(Await([&] { return failed.size() >= 4; }));
    // The load at start-up failed before this count began: the waits go on from there.
    EXPECT_GE(failed[1] - failed[0], 3.0 - 1e-6);
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_NEAR(failed[i] - failed[i - 1], 2 * (failed[i - 1] - failed[i - 2]), 1.0) << i;
    EXPECT_FALSE(installed.sdk->bannerVisible());
    EXPECT_GE(Count("Banner_Request_Failed"), 4);
}

}  // namespace
