// Connectivity, server time and sessions: the components on a headless world
// with the virtual clock, talking to the embedded server (or to a raw peer
// that answers the time endpoint the way a test needs).

#include <gtest/gtest.h>

#include <atomic>

#include "common/CurrentTime.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/SessionTracker.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/routine/RoutineScheduler.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"

namespace {

using namespace Ostrel;
using namespace std::chrono_literals;
using fixtures::FrameworkHarness;
using fixtures::RawHttpServer;
using fixtures::RawRequest;

// Records events from its construction on, so it must exist before the action under test. The
// handler holds a pointer to this object, which therefore must not be copied or moved. The
// connection is declared after the list and so is destroyed before it.
struct Events {
    std::vector<EventData> list;
    engine::Connection c = OstrelEvents::Subscribe([this](const EventData& e) { list.push_back(e); });
    // Matches the whole description. An empty string is a valid search too: it counts the events
    // sent without a description.
    int Count(const std::string& d) const {
        int n = 0;
        for (const auto& e : list) n += e.eventDescription == d ? 1 : 0;
        return n;
    }
};

// The lobby's connectivity pieces: the controller and the objects it shows.
struct Lobby {
    // Everything the controller shows starts hidden except the loading screen. The references and
    // the subscriptions are set before any frame is pumped, so the first verdict finds its objects
    // and is not missed. The harness must outlive the lobby, as its world holds the objects.
    explicit Lobby(FrameworkHarness& h) {
        auto& w = h.world();
        banner = w.CreateObject("OfflineBanner", nullptr, false);
        popup = w.CreateObject("OfflinePopup", nullptr, false);
        busy = w.CreateObject("OfflineLoading", nullptr, false);
        lobby = w.CreateObject("Lobby", nullptr, false);
        loading = w.CreateObject("Loading", nullptr, true);
        controller = &w.CreateObject("OfflineController")->AddComponent<OfflineController>();
        controller->offlineBanner = banner;
        controller->offlinePopup = popup;
        controller->offlineLoading = busy;
        controller->lobbyScreen = lobby;
        controller->loadingScreen = loading;
        reports = OfflineController::OnStatusReported().Subscribe([this](bool online) { verdicts.push_back(online); });
        restarts = OfflineController::OnRestartLoading().Subscribe([this] { ++restarted; });
    }
    // Plain pointers into the harness's world; nothing here deletes them.
    engine::GameObject *banner, *popup, *busy, *lobby, *loading;
    OfflineController* controller;
    // The verdicts in the order they came, so a test can also see that none was reported twice.
    std::vector<bool> verdicts;
    int restarted = 0;
    engine::Connection reports, restarts;
};

TEST(OfflineController, ABackEndThatAnswersAtLaunchIsReportedOnline) {
    FrameworkHarness h;
    Events e;
    Lobby l(h);
    // The answer comes over a real connection, so frames are pumped until it is there instead of
    // stepping a fixed time.
    ASSERT_TRUE(h.PumpUntil([&] { return !l.verdicts.empty(); }));
    EXPECT_EQ(l.verdicts, std::vector<bool>{true});
    EXPECT_TRUE(OfflineController::IsOnline());
    EXPECT_FALSE(l.banner->activeSelf());
    EXPECT_EQ(e.Count("Offline_mode_ON"), 0);
}

TEST(OfflineController, AirplaneModeAtLaunchLooksAgainAfterTwoSecondsThenGoesOffline) {
    FrameworkHarness h;
    // Set before the controller exists, so that its very first look finds no network.
    h.device().reachability.SetReachable(false);
    Events e;
    Lobby l(h);
    // At 1.5 s the second look is still to come: nothing is reported and the app counts as online.
    // At 2.5 s it has failed too, and the verdict is offline.
    h.StepSeconds(1.5);
    EXPECT_TRUE(l.verdicts.empty());
    EXPECT_TRUE(l.controller->isOnline);
    h.StepSeconds(1.0);
    EXPECT_EQ(l.verdicts, std::vector<bool>{false});
    EXPECT_FALSE(OfflineController::IsOnline());
    EXPECT_TRUE(l.popup->activeSelf());
    EXPECT_TRUE(l.banner->activeSelf());
    EXPECT_EQ(e.Count("Offline_mode_ON"), 1);
}

TEST(OfflineController, ABackEndThatDoesNotAnswerIsTriedOnceMoreThenTheAppIsOffline) {
    // Here the device reports a network, but no server answers, so the verdict depends on failed
    // requests and not on reachability.
    FrameworkHarness h(fixtures::WithoutServer());
    Lobby l(h);
    ASSERT_TRUE(h.PumpUntil([&] { return !l.verdicts.empty(); }, 2000));
    EXPECT_EQ(l.verdicts, std::vector<bool>{false});
    EXPECT_TRUE(l.popup->activeSelf());
}

TEST(OfflineController, LosingTheNetworkInTheLobbyShowsTheBannerAtOnceButThePopupOnlyOncePerRun) {
    FrameworkHarness h;
    Lobby l(h);
    ASSERT_TRUE(h.PumpUntil([&] { return !l.verdicts.empty(); }));
    // Set by hand to stand for an earlier display; the banner must still appear.
    l.controller->shownPopup = true;  // it was shown earlier in this run
    h.device().reachability.SetReachable(false);
    // A single frame must do, as the loss of reachability is noticed without waiting for a probe.
    h.Pump(1);
    EXPECT_TRUE(l.banner->activeSelf());
    EXPECT_FALSE(l.popup->activeSelf());
    EXPECT_FALSE(OfflineController::IsOnline());
    EXPECT_EQ(l.verdicts, std::vector<bool>{true});  // the watch does not report to start-up
}

TEST(OfflineController, ProbesTheTimeEndpointEveryThirtySeconds) {
    // Atomic, so the test can read the count while the peer's handler adds to it. It is declared
    // before the peer and therefore outlives it.
    std::atomic<int> probes{0};
    RawHttpServer timeApi([&](const RawRequest&) {
        ++probes;
        return RawHttpServer::Reply(200, R"({"time":1700000000000})");
    });
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.timeApiBaseUrl = timeApi.Url(""); }, false));
    Lobby l(h);
    ASSERT_TRUE(h.PumpUntil([&] { return probes == 1 && !l.verdicts.empty(); }));
    // A window that sleeps while nothing moves is woken in time for the next check.
    const std::optional<double> wake = h.world().routines().NextWake();
    ASSERT_TRUE(wake.has_value());
    EXPECT_LE(*wake, 30.6 + 1e-6);
    // 29 s after the first probe nothing new may arrive. Another 2.5 s make 31.5 s, past the 30 s
    // mark, so the second probe follows, and 31 s later the third.
    h.StepSeconds(29);
    h.Pump(5);
    EXPECT_EQ(probes, 1);
    h.StepSeconds(2.5);
    ASSERT_TRUE(h.PumpUntil([&] { return probes == 2; }, 500));
    h.StepSeconds(31);
    ASSERT_TRUE(h.PumpUntil([&] { return probes == 3; }, 500));
}

TEST(OfflineController, ARetryThatReachesTheBackEndHidesTheOfflineStateAndRestartsLoading) {
    FrameworkHarness h;
    h.device().reachability.SetReachable(false);
    Events e;
    Lobby l(h);
    int restored = 0;
    // Counts the signal separately from the restart of loading, since a successful retry must
    // raise both.
    auto c = OfflineController::OnOnlineRestored().Subscribe([&] { ++restored; });
    h.StepSeconds(2.5);
    ASSERT_FALSE(OfflineController::IsOnline());
    // Playing on offline closes the popup and swaps the loading screen for the lobby, while the
    // app stays offline.
    l.controller->continueOffline();
    EXPECT_FALSE(l.popup->activeSelf());
    EXPECT_TRUE(l.lobby->activeSelf());
    EXPECT_FALSE(l.loading->activeSelf());

    // Still no network: the busy indicator shows for a second, nothing else changes.
    l.controller->tryGoOnline();
    EXPECT_TRUE(l.busy->activeSelf());
    // Just past the second for which the indicator is shown.
    h.StepSeconds(1.1);
    EXPECT_FALSE(l.busy->activeSelf());
    EXPECT_FALSE(OfflineController::IsOnline());

    h.device().reachability.SetReachable(true);
    l.controller->tryGoOnline();
    ASSERT_TRUE(h.PumpUntil([&] { return l.restarted == 1; }));
    EXPECT_TRUE(OfflineController::IsOnline());
    EXPECT_FALSE(l.banner->activeSelf());
    EXPECT_FALSE(l.busy->activeSelf());
    EXPECT_TRUE(l.loading->activeSelf());
    // One verdict from the launch and one from the successful retry; the failed retry in between
    // reported nothing.
    EXPECT_EQ(l.verdicts, (std::vector<bool>{false, true}));
    EXPECT_EQ(e.Count("Offline_mode_OFF"), 1);
    EXPECT_EQ(restored, 1);
}

// ---- server time ----

// A time API that fails its first `failures` requests.
struct TimeApi {
    // Requests 1 to `failures` get a 503 and later ones the time. With 3, for example, the fourth
    // request is the first to succeed. Inside the handler the member needs this->, because the
    // constructor parameter of the same name is not captured.
    explicit TimeApi(int failures, std::int64_t serverMs = 1'000'000'000'000)
        : failures(failures),
          peer([this, serverMs](const RawRequest&) {
              // The increment returns this request's own number, so the decision does not depend
              // on a second read of the counter.
              const int n = ++requests;
              if (n <= this->failures) return RawHttpServer::Reply(503, R"({"message":"warming up"})");
              return RawHttpServer::Reply(200, R"({"time":)" + std::to_string(serverMs) + "}");
          }) {}
    int failures;
    std::atomic<int> requests{0};
    // Declared last: its handler uses the two members above, which must be ready before it starts
    // and stay until it is gone.
    RawHttpServer peer;
};

TEST(CurrentTime, TheServerTimeRunsOnWithTheEnginesRealTime) {
    TimeApi api(0);
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.timeApiBaseUrl = api.peer.Url(""); }, false));
    auto& clock = h.world().CreateObject("CurrentTime")->AddComponent<CurrentTime>();
    ASSERT_TRUE(h.PumpUntil([&] { return CurrentTime::IsDone; }));
    // The engine time at which the answer arrived, from which the clock counts on.
    const double answeredAt = clock.timeWhenResponse;
    h.StepSeconds(60);
    const auto elapsed = CurrentTime::GetCurrentTime() - CurrentTime::FromUnixTime(1'000'000'000'000);
    // Taken from the engine's time and not from the 60 s stepped, so extra frames do not disturb
    // the comparison.
    const double expected = h.world().time().unscaledTime - answeredAt;
    EXPECT_NEAR(std::chrono::duration<double>(elapsed).count(), expected, 1e-3);
    // Shows that time did pass; otherwise two clocks standing still would agree as well.
    EXPECT_GT(expected, 59.9);
}

TEST(CurrentTime, RetriesWithAGrowingPauseAndReadsTheDeviceClockUntilTheFirstAnswer) {
    TimeApi api(3);
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.timeApiBaseUrl = api.peer.Url(""); }, false));
    h.world().CreateObject("CurrentTime")->AddComponent<CurrentTime>();
    int completions = 0;
    auto c = CurrentTime::OnGetTimeComplete().Subscribe([&] { ++completions; });
    ASSERT_TRUE(h.PumpUntil([&] { return api.requests == 1; }));
    h.PollOnly(10);
    h.StepSeconds(0.05);  // the failure is heard and the first pause begins

    // Device UTC until the server answers.
    const auto device = DateTime::FromUnixMilliseconds(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // No answer has come yet, so the value must be near the device's clock. The 5 s allow for a
    // slow run.
    EXPECT_LT(std::chrono::abs(CurrentTime::GetCurrentTime() - device), std::chrono::seconds(5));

    // Pauses of 1, 2 and 4 s of real time between the tries.
    const auto countAfter = [&](double seconds) {
        // Time is stepped first, so that a pause can run out, and then the network is polled, so
        // that a request sent by then reaches the peer before the count is read.
        h.StepSeconds(seconds);
        h.PollOnly(10);
        return api.requests.load();
    };
    // With pauses of 1, 2 and 4 s the tries fall due 1, 3 and 7 s after the first failure. Each is
    // checked shortly before and shortly after its moment, with the running sum at the side.
    EXPECT_EQ(countAfter(0.8), 1);  // 0.8 s after the first failure
    EXPECT_EQ(countAfter(0.4), 2);  // 1.2
    EXPECT_EQ(countAfter(1.6), 2);  // 2.8
    EXPECT_EQ(countAfter(0.7), 3);  // 3.5
    EXPECT_EQ(countAfter(3.3), 3);  // 6.8
    EXPECT_EQ(countAfter(0.8), 4);  // 7.6
    ASSERT_TRUE(h.PumpUntil([&] { return CurrentTime::IsDone; }));
    // The three failures must not announce a completion.
    EXPECT_EQ(completions, 1);
    EXPECT_LT(std::chrono::abs(CurrentTime::GetCurrentTime() - CurrentTime::FromUnixTime(1'000'000'000'000)),
              std::chrono::seconds(1));
}

// Four attempts in a row, then nothing until the back end is back.
TEST(CurrentTime, GivesUpAfterFourAttemptsAndFetchesAgainOnReconnect) {
    // Four failures use up all the attempts; a fifth request would succeed. An unwanted extra try
    // would therefore show both in the count and in IsDone.
    TimeApi api(4);
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.timeApiBaseUrl = api.peer.Url(""); }, false));
    h.world().CreateObject("CurrentTime")->AddComponent<CurrentTime>();
    ASSERT_TRUE(h.PumpUntil([&] { return api.requests == 1; }));
    // 60 s in all, well beyond the last pause, which ends about 7 s after the first failure.
    for (int i = 0; i < 12; ++i) {
        h.StepSeconds(5);
        h.PollOnly(10);
    }
    EXPECT_EQ(api.requests, 4);
    EXPECT_FALSE(CurrentTime::IsDone);
    // There is no controller in this world, so the test raises the signal itself.
    OfflineController::OnOnlineRestored().Raise();
    ASSERT_TRUE(h.PumpUntil([&] { return CurrentTime::IsDone; }, 500));
    EXPECT_EQ(api.requests, 5);
}

TEST(CurrentTime, WaitsForTheNetworkWhileOfflineAndFetchesAgainWhenTheBackEndReturns) {
    TimeApi api(1);
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) { d.timeApiBaseUrl = api.peer.Url(""); }, false));
    auto& offline = h.world().CreateObject("Offline")->AddComponent<OfflineController>();
    // Set before the first frame, so the controller is already offline when the clock component
    // starts.
    offline.isOnline = false;
    offline.offlineTriggered = true;  // no probing: the test decides
    h.world().CreateObject("CurrentTime")->AddComponent<CurrentTime>();
    ASSERT_TRUE(h.PumpUntil([&] { return api.requests == 1; }));
    // Ten seconds are far more than the first pause of 1 s, so only the offline state can be
    // holding back the retry.
    h.StepSeconds(10);
    EXPECT_EQ(api.requests, 1);  // no tries while offline
    offline.isOnline = true;
    ASSERT_TRUE(h.PumpUntil([&] { return CurrentTime::IsDone; }, 200));
    EXPECT_EQ(api.requests, 2);

    // The time is already known here, yet the signal must fetch it again. IsDone cannot show that,
    // so the requests are counted.
    OfflineController::OnOnlineRestored().Raise();
    ASSERT_TRUE(h.PumpUntil([&] { return api.requests == 3; }, 500));
}

// ---- sessions ----

TEST(SessionTracker, AShortBackgroundingContinuesTheSessionALongOneStartsTheNext) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    Events e;
    h.world().CreateObject("Session")->AddComponent<SessionTracker>();
    // 1800 s are 30 minutes, the limit that the two pauses below fall short of and exceed.
    OstrelCommon::SetGameSettings(R"({"sessionGracePeriod":1800})");
    EXPECT_EQ(LocalPrefs::GetFloat(SessionTracker::prefsKey), 1800.0f);
    OstrelCommon::SetGameSettings(R"({"sessionGracePeriod":60})");
    EXPECT_EQ(LocalPrefs::GetFloat(SessionTracker::prefsKey), 1800.0f);  // stored once

    h.StepSeconds(5);
    h.world().SetApplicationPaused(true);
    // Only the harness's clock moves, not the engine's frames, so the pause adds no play time. Ten
    // minutes are within the limit and the session goes on.
    h.clock().Advance(10min);
    h.world().SetApplicationPaused(false);
    EXPECT_EQ(e.Count(""), 0);
    EXPECT_EQ(LocalPrefs::GetInt(SessionTracker::kSessionCountKey), 0);

    h.StepSeconds(3);
    h.world().SetApplicationPaused(true);
    // One minute over the limit, so the resume ends the old session and counts it.
    h.clock().Advance(31min);
    h.world().SetApplicationPaused(false);
    ASSERT_EQ(e.list.size(), 1u);
    EXPECT_EQ(e.list[0].location, Text("Session_end"));
    EXPECT_EQ(e.list[0].eventDescription, "");
    // 5 s before the first pause and 3 s after it; the 41 minutes in the background are left out.
    EXPECT_NEAR(e.list[0].numberInfo, 8.0f, 0.1f);
    EXPECT_EQ(LocalPrefs::GetInt(SessionTracker::kSessionCountKey), 1);
    // The stored length starts again from zero for the next session.
    EXPECT_EQ(LocalPrefs::GetFloat(SessionTracker::kSessionLengthKey), 0.0f);
}

TEST(SessionTracker, AQuitRightAfterAPauseDoesNotCountThePlayTimeTwice) {
    FrameworkHarness h(fixtures::WithoutServer());
    h.world().CreateObject("Session")->AddComponent<SessionTracker>();
    h.StepSeconds(4);
    h.world().SetApplicationPaused(true);
    h.world().Quit();
    // Both the pause and the quit may save the length, but the 4 s must be added once and not come
    // out as 8.
    EXPECT_NEAR(LocalPrefs::GetFloat(SessionTracker::kSessionLengthKey), 4.0f, 0.1f);
}

TEST(SessionTracker, AnUnreadableStoredPauseTimeCountsAsNoPause) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    Events e;
    // With a grace period of 0 even a short pause would end the session, so a wrong reading of the
    // stored text could not go unnoticed.
    LocalPrefs::SetFloat(SessionTracker::prefsKey, 0.0f);
    LocalPrefs::SetString(SessionTracker::kSessionEndKey, "yesterday-ish");
    h.world().CreateObject("Session")->AddComponent<SessionTracker>();
    h.Pump(1);
    // Resumed without pausing first, as a pause could replace the unreadable text with a proper
    // time.
    h.world().SetApplicationPaused(false);
    EXPECT_TRUE(e.list.empty());
    EXPECT_EQ(LocalPrefs::GetInt(SessionTracker::kSessionCountKey), 0);
}

}  // namespace
