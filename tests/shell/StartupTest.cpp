// The whole start-up on the real shell against the real back end over
// loopback: the loading overlay follows the counted steps to the lobby; an
// offline start stops, continues offline and reruns loading on reconnection;
// a won deal shows statistics the server computed, offline time and moves
// only; a statistics failure ends in the fatal error popup.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/loading/GameDataInitializer.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "game/stats/CoreManager.hpp"
#include "game/stats/GameplaySummary.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/LoadingScreen.hpp"
#include "shell/OfflinePopup.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/ProgressBar.hpp"
#include "shell/ShellInput.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"

namespace {

using Phase = Ostrel::OstrelLoading::Phase;
using shelltest::Phone;

class StartupTest : public ::testing::Test {
protected:
    explicit StartupTest(fixtures::HarnessOptions options = {}) : h(std::move(options)) {}
    void SetUp() override { game::stats::CoreManager::Reset(); }
    void TearDown() override { game::stats::CoreManager::Reset(); }

    // The main scene as the app makes it: the shell, the connectivity
    // component wired to its popup, the serverless controller and the
    // start-up sequence with the statistics loader in its first wave.
    void Start(const std::string& configBucket = {}) {
        h.Build();
        offline = &h.world().CreateObject("OfflineController", nullptr, false)->AddComponent<Ostrel::OfflineController>();
        shell::ConnectOffline(h.ui(), *offline);
        game::stats::CoreManager::SetOnlineCheck([] { return Ostrel::OfflineController::IsOnline(); });
        shell::StartupSetup startup;
        if (!configBucket.empty()) startup.configBucket = configBucket;
        startup.serverless = &h.framework().AddServerlessController(false);
        loading = &shell::AddStartupSequence(h.world().activeScene(), startup);
        completions = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([this](bool) { ++completed; });
        offline->gameObject().SetActive(true);
        bar = h.Find(Phone("LoadingScreen/Elements/Bar/Fill"))->GetComponent<shell::ProgressBar>();
    }
    bool AtLobby() {
        return h.Active(Phone("Screens/Lobby")) && !h.Active(Phone("LoadingScreen")) &&
               h.ui().input->Busy().empty();
    }
    Ostrel::GameDataInitializer* StatisticsLoader() const {
        auto* g = h.Find("GameDataInitializer");
        return g ? g->GetComponent<Ostrel::GameDataInitializer>() : nullptr;
    }

    shelltest::ShellHarness h;
    Ostrel::OfflineController* offline = nullptr;
    Ostrel::OstrelLoading* loading = nullptr;
    shell::ProgressBar* bar = nullptr;
    engine::Connection completions;
    int completed = 0;
};

TEST_F(StartupTest, ColdStartReachesTheLobbyWithTheBarFollowingTheSteps) {
    Start();
    std::vector<float> fills, progress;
    ASSERT_TRUE(h.StepUntil([&] {
        fills.push_back(bar->fillAmount());
        progress.push_back(Ostrel::OstrelLoading::CurrentProgress());
        return AtLobby();
    }));
    h.Shot("startup-lobby");
    EXPECT_EQ(loading->phase(), Phase::Completed);
    EXPECT_EQ(Ostrel::OstrelLoading::LoadingSteps(), 5);  // 4 fixed and the statistics loader
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(fills.back(), 1.0f);
    // The bar passed through values between empty and full.
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](float f) { return f > 0.05f && f < 0.95f; }));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(h.ui().navigator->currentScreen, "Lobby");
    // The statistics loader fetched the player's (empty) statistics.
    ASSERT_TRUE(game::stats::CoreManager::core());
    EXPECT_TRUE(StatisticsLoader()->available());
    EXPECT_EQ(h.TextOf(Phone("Screens/Lobby/Stats/Won/Value")), "0");
    EXPECT_EQ(h.TextOf(Phone("Screens/Lobby/Stats/Best/Value")), "--");
    EXPECT_TRUE(h.ui().input->Popups().empty());
}

// The device is online and the server answers, but not with the
// configuration (a bucket it does not have: 404): the popup says that, not
// "offline", and its retry runs start-up again.
TEST_F(StartupTest, AConfigurationTheServerRefusesIsAServerProblemNotOffline) {
    Start("no-such-bucket");
    ASSERT_TRUE(h.StepUntil([&] { return h.Active(Phone("Offline")); }, 60));
    EXPECT_EQ(h.TextOf(Phone("Offline/Panel/Title")), Ostrel::OfflineController::kServerTitle);
    EXPECT_EQ(h.TextOf(Phone("Offline/Panel/Text")), Ostrel::OfflineController::kServerText);
    EXPECT_TRUE(h.Active(Phone("Offline/Panel/Retry")));
    const int runs = loading->runs();
    h.Tap(Phone("Offline/Panel/Retry"));
    ASSERT_TRUE(h.StepUntil([&] { return loading->runs() > runs; }, 10));
}

TEST_F(StartupTest, OfflineAtStartContinuesOfflineThenAReconnectRerunsLoading) {
    auto& reachability = h.framework().device().reachability;
    reachability.SetReachable(false);
    Start();
    // The first probe waits 2 s and checks again, then the app goes offline.
    ASSERT_TRUE(h.StepUntil([&] { return h.Active(Phone("Offline")); }, 5));
    EXPECT_EQ(h.TextOf(Phone("Offline/Panel/Title")), Ostrel::OfflineController::kOfflineTitle);
    EXPECT_EQ(loading->phase(), Phase::Offline);
    EXPECT_TRUE(h.Active(Phone("LoadingScreen")));
    EXPECT_EQ(h.ui().input->Busy(), "");  // nothing to wait for: the player decides
    h.Step(1);
    EXPECT_LT(bar->fillAmount(), 1.0f);  // the bar stays where it stopped
    h.Shot("startup-offline");

    h.Tap(Phone("Offline/Panel/ContinueOffline"));
    EXPECT_FALSE(h.Active(Phone("Offline")));
    EXPECT_FALSE(h.Active(Phone("LoadingScreen")));
    EXPECT_TRUE(h.Active(Phone("Screens/Lobby")));
    EXPECT_TRUE(h.Active(Phone("OfflineBanner")));
    EXPECT_EQ(completed, 0);
    h.ui().navigator->showMenu();
    h.Step(0.4);

    // Back online: the retry (from the popup, shown again by the player)
    // reruns the sequence from the top; the player stays where they were.
    reachability.SetReachable(true);
    offline->showPopup();
    h.Tap(Phone("Offline/Panel/Retry"));
    ASSERT_TRUE(h.StepUntil([&] { return completed == 1 && !h.Active(Phone("LoadingScreen")); }, 15));
    EXPECT_EQ(loading->runs(), 2);
    EXPECT_EQ(loading->phase(), Phase::Completed);
    EXPECT_FALSE(h.Active(Phone("OfflineBanner")));
    EXPECT_EQ(h.ui().navigator->currentScreen, "Menu");
    ASSERT_TRUE(game::stats::CoreManager::core());
}

TEST_F(StartupTest, AWonDealOnlineShowsTheStatisticsTheServerComputed) {
    Start();
    ASSERT_TRUE(h.StepUntil([&] { return AtLobby(); }));
    // The table reports its wins through this adapter.
    shell::StatsGameResults results;
    ASSERT_TRUE(results.isOnline());
    std::string lines;
    // One game after the other, as a player finishes them: two submits in
    // flight at once may be answered in either order.
    bool lostCounted = false;
    results.SubmitCore({false, 40, 200, {}}, [&](const std::string&) { lostCounted = true; });
    ASSERT_TRUE(h.StepUntil([&] { return lostCounted; }, 10));
    results.SubmitCore({true, 96, 125, {}}, [&](const std::string& s) { lines = s; });
    ASSERT_TRUE(h.StepUntil([&] { return !lines.empty(); }, 10));
    EXPECT_NE(lines.find("Played 2"), std::string::npos) << lines;
    EXPECT_NE(lines.find("50%"), std::string::npos) << lines;

    auto* popups = h.ui().popups;
    popups->showGameplaySummary(true, 125, 96, game::stats::CoreManager::core());
    h.Step(0.35);
    h.Shot("summary-online");
    const std::string online = Phone("Popups/GameplaySummary/Content/Panel/Online/");
    EXPECT_TRUE(h.Active(online + "Stats"));
    EXPECT_FALSE(h.Active(Phone("Popups/GameplaySummary/Content/Panel/Offline")));
    EXPECT_EQ(h.TextOf(online + "Title"), "Solved!");
    EXPECT_EQ(h.TextOf(online + "TotalTime/Value"), "02:05");
    EXPECT_EQ(h.TextOf(online + "TotalMoves/Value"), "96");
    EXPECT_EQ(h.TextOf(online + "Stats/Played/Value"), "2");
    EXPECT_EQ(h.TextOf(online + "Stats/Won/Value"), "1");
    EXPECT_EQ(h.TextOf(online + "Stats/WinPercent/Value"), "50%");
    EXPECT_EQ(h.TextOf(online + "Stats/BestTime/Value"), "02:05");
    EXPECT_EQ(h.TextOf(online + "Stats/AvgMoves/Value"), "96");
    EXPECT_EQ(h.TextOf(online + "Stats/CurrentStreak/Value"), "1");
    // The lobby heard the new statistics too.
    EXPECT_EQ(h.TextOf(Phone("Screens/Lobby/Stats/Won/Value")), "1");
    h.Tap(Phone("Popups/GameplaySummary/Content/Panel/Buttons/WonButtons/NewDeal"));
    h.Step(0.35);
    EXPECT_FALSE(h.Active(Phone("Popups/GameplaySummary")));
}

TEST_F(StartupTest, OfflineAWinShowsTimeAndMovesOnlyAndSendsNothing) {
    h.framework().device().reachability.SetReachable(false);
    Start();
    ASSERT_TRUE(h.StepUntil([&] { return h.Active(Phone("Offline")); }, 5));
    h.Tap(Phone("Offline/Panel/ContinueOffline"));
    shell::StatsGameResults results;
    EXPECT_FALSE(results.isOnline());
    h.ui().popups->showGameplaySummary(true, 3725, 140, game::stats::CoreManager::core());
    h.Step(0.35);
    h.Shot("summary-offline");
    const std::string offlineLayout = Phone("Popups/GameplaySummary/Content/Panel/Offline/");
    EXPECT_FALSE(h.Active(Phone("Popups/GameplaySummary/Content/Panel/Online")));
    EXPECT_EQ(h.TextOf(offlineLayout + "TotalTime/Value"), "01:02:05");
    EXPECT_EQ(h.TextOf(offlineLayout + "TotalMoves/Value"), "140");
    EXPECT_FALSE(game::stats::CoreManager::core());
}

// A network blip during a submit never ends the app: the game waits to be
// sent again and the result shows with time and moves only.
TEST_F(StartupTest, AStatisticsSubmitThatCannotBeSentIsKeptNotFatal) {
    Start();
    ASSERT_TRUE(h.StepUntil([&] { return AtLobby(); }));
    h.framework().server()->Stop();
    shell::StatsGameResults results;
    bool answered = false, queued = false;
    results.showLoading();
    results.SubmitCore(
        {true, 50, 60, "d1"}, [&](const std::string&) { answered = true; }, [&] { queued = true; });
    ASSERT_TRUE(h.StepUntil([&] { return queued; }, 10));
    EXPECT_FALSE(answered);
    EXPECT_FALSE(h.ui().popups->errorShown());
    EXPECT_EQ(game::stats::CoreManager::pendingSubmits(), 1u);
    results.hideLoading();
    ASSERT_TRUE(results.ShowResult(true, 60, 50, false, "Superb!"));
    h.Step(0.5);
    EXPECT_TRUE(h.Active(Phone("Popups/GameplaySummary/Content/Panel/Offline")));
    EXPECT_FALSE(h.Active(Phone("Popups/GameplaySummary/Content/Panel/Online")));
    // The table's congratulation reaches the shell's popup.
    EXPECT_EQ(h.TextOf(Phone("Popups/GameplaySummary/Content/Panel/Offline/Congratulation")), "Superb!");
    EXPECT_FALSE(h.world().quitRequested());
}

TEST_F(StartupTest, AFailingFirstStatisticsFetchDoesNotStopStartUp) {
    Start();
    // The loader's fetch reaches the real back end but a function it does not have.
    StatisticsLoader()->fetch = [](std::function<void(const std::string&)> done) {
        Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, "Vozeruzaz-Missing",
                                         Ostrel::TextCallback([done](const Ostrel::Text& e, const Ostrel::Text&) {
                                             done(e.value_or(""));
                                         }));
    };
    ASSERT_TRUE(h.StepUntil([&] { return AtLobby(); }, 20));
    EXPECT_FALSE(StatisticsLoader()->available());
    EXPECT_EQ(StatisticsLoader()->attempts(), 3);
    EXPECT_FALSE(h.ui().popups->errorShown());
    EXPECT_EQ(h.TextOf(Phone("Screens/Lobby/Stats/Won/Value")), "--");
}

}  // namespace
