// The start-up sequence against the real back end on loopback: every step in
// order, its counted progress, the offline stop and the rerun after a
// reconnection, and the loads that fail.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "base/log/Log.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"

namespace {

using Ostrel::OstrelLoading;
using Phase = Ostrel::OstrelLoading::Phase;

// A service component that finishes when the test says so (or at once).
class TestController : public Ostrel::OstrelPackageController {
public:
    bool finishAtOnce = true;
    int initCalls = 0;
    // Counts the call but reaches the base Init only through Finish. With finishAtOnce off, the
    // controller has been started yet stays uninitialised until the test calls Finish.
    void Init() override {
        ++initCalls;
        if (finishAtOnce) Finish();
    }
    void Finish() { OstrelPackageController::Init(); }
};

class OstrelLoadingTest : public ::testing::Test {
protected:
    // The log is cleared once the harness is built, so the helpers that search or count log lines
    // see those of the current test.
    explicit OstrelLoadingTest(fixtures::HarnessOptions options = {}) : h(std::move(options)) {
        engine::log::ClearLines();
    }

    // The sequence with two controllers in the first wave and three in the
    // second, on an object made inactive until it is wired.
    OstrelLoading& Make(bool withServerless = true) {
        holder = h.world().CreateObject("Startup", nullptr, false);
        auto& loading = holder->AddComponent<OstrelLoading>();
        loading._gameName = "Vozeruzaz";
        loading._configBucket = "gamename-publicdata";
        if (withServerless) loading._AwsController = &h.AddServerlessController(false);
        for (int i = 0; i < 5; ++i) {
            auto* c = &h.world().CreateObject("Controller" + std::to_string(i))->AddComponent<TestController>();
            controllers.push_back(c);
            (i < 2 ? loading._controllers : loading._secondaryControllers).emplace_back(c);
        }
        // Subscribes before the object is activated, so a completion cannot be missed. The
        // connection is kept in the fixture for the length of the test.
        completions = Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([this](bool) { ++completed; });
        holder->SetActive(true);
        return loading;
    }
    // Raises the signal directly, which lets a test choose the moment and the result without an
    // OfflineController in the world.
    void Verdict(bool online) { Ostrel::OfflineController::OnStatusReported().Raise(online); }
    // Reports online first and then asks for the rerun. The rerun gets past its connectivity step
    // on that report, with no further one needed.
    void Reconnect() {
        Verdict(true);
        Ostrel::OfflineController::OnRestartLoading().Raise();
    }
    // Looks for the log line that marks a finish with steps missing. The final count alone would
    // not show whether the sequence had counted each step itself.
    static bool StepsWereCorrected() {
        for (const auto& line : engine::log::LastLines(500))
            if (line.find("LOADING FINISHED BUT STEPS NOT COMPLETED") != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last: the raw pointers below refer to objects in its world,
    // and the connection is released before it goes.
    fixtures::FrameworkHarness h;
    engine::GameObject* holder = nullptr;
    std::vector<TestController*> controllers;
    engine::Connection completions;
    int completed = 0;
};

TEST_F(OstrelLoadingTest, ColdStartRunsEveryStepInOrderAndTheProgressFollowsThem) {
    // A real connectivity component supplies the verdict here, so this test never raises one
    // itself.
    h.world().CreateObject("OfflineController")->AddComponent<Ostrel::OfflineController>();
    std::vector<std::string> events;
    auto recorder = Ostrel::OstrelEvents::Subscribe([&](const Ostrel::EventData& e) {
        events.push_back(e.location.value_or("") + "/" + e.eventDescription);
    });
    OstrelLoading& loading = Make();
    std::vector<Phase> phases;
    std::vector<float> progress;
    // The condition doubles as a sampler. Each time it is evaluated it records the progress, and
    // the phase if that has changed since the last look.
    ASSERT_TRUE(h.PumpUntil([&] {
        if (phases.empty() || phases.back() != loading.phase()) phases.push_back(loading.phase());
        progress.push_back(OstrelLoading::CurrentProgress());
        return loading.phase() == Phase::Completed;
    }));

    // Four steps belong to the sequence itself, and each of the five controllers adds one: 4 + 5 =
    // 9.
    EXPECT_EQ(OstrelLoading::LoadingSteps(), 9);
    EXPECT_EQ(OstrelLoading::StepsCompleted(), 9);
    EXPECT_FALSE(StepsWereCorrected());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // The bar moved in ninths while the sequence ran (not a jump at the end).
    std::vector<float> distinct = progress;
    // std::unique removes adjacent duplicates only, which is enough because the progress never
    // goes down.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Several steps may complete between two samples, so fewer than nine distinct values are
    // acceptable.
    EXPECT_GE(distinct.size(), 4u);
    const std::vector<Phase> expected{Phase::ServerlessController, Phase::Connectivity, Phase::RemoteDocuments,
                                      Phase::Country,              Phase::FirstWave,    Phase::SecondWave,
                                      Phase::Completed};
    // Phases that finish within a frame are not seen; the ones seen come in order.
    std::vector<std::size_t> order;
    for (Phase p : phases) {
        // NotStarted is the state before the sequence and has no place in the expected list, so
        // looking it up would fail the assertion below.
        if (p == Phase::NotStarted) continue;
        auto it = std::find(expected.begin(), expected.end(), p);
        ASSERT_NE(it, expected.end()) << ToString(p);
        // Turns each phase into its position in the expected order, so that checking the order
        // becomes checking that the numbers are sorted. Skipped phases merely leave gaps.
        order.push_back(static_cast<std::size_t>(it - expected.begin()));
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // These phases must be seen in every run. The two waves are left out because their test
    // controllers finish at once and may pass between samples.
    for (Phase p : {Phase::Connectivity, Phase::RemoteDocuments, Phase::Country, Phase::Completed})
        EXPECT_NE(std::find(phases.begin(), phases.end(), p), phases.end()) << ToString(p);

    EXPECT_TRUE(Ostrel::OstrelCommon::LoadingComplete());
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(Ostrel::OstrelCommon::GetGameConfigText().has_value());
    EXPECT_TRUE(Ostrel::OstrelCommon::GetGameSettingsText().has_value());
    EXPECT_EQ(Ostrel::LocalPrefs::GetString("Country"), "GB");
    for (auto* c : controllers) EXPECT_EQ(c->initCalls, 1);
    // The database id is asked for after loading completed.
    ASSERT_TRUE(h.PumpUntil([] { return !Ostrel::LocalPrefs::GetString("DBID").empty(); }));

    // Gives the index of an event, or events.size() when it is missing. A missing
    // Loading_Completed would therefore pass the first comparison, and the second one catches
    // that.
    auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    EXPECT_LT(at("Loading/App_Initialised"), at("Loading/Loading_Completed"));
    EXPECT_LT(at("Loading/Loading_Completed"), static_cast<long>(events.size()));
    EXPECT_NE(std::find(events.begin(), events.end(), "Loading/Lobby_Ready"), events.end());
}

TEST_F(OstrelLoadingTest, OfflineAtStartStopsAndAReconnectRerunsFromTheTop) {
    OstrelLoading& loading = Make();
    int loadedCallbacks = 0;
    // Registered before anything has loaded, and expected to fire once over the whole test,
    // however often the sequence completes.
    Ostrel::OstrelCommon::GetGameLoaded([&](bool) { ++loadedCallbacks; });
    // Waits until the sequence has reached the connectivity step before reporting offline, so the
    // verdict is what stops it.
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Connectivity; }));
    Verdict(false);
    h.Pump(5);
    EXPECT_EQ(loading.phase(), Phase::Offline);
    EXPECT_FLOAT_EQ(OstrelLoading::CurrentProgress(), 1.0f / 9.0f);  // the serverless controller only
    EXPECT_FALSE(Ostrel::OstrelCommon::LoadingComplete());
    // The controller waves come after connectivity, so an offline start must not have touched any
    // controller.
    for (auto* c : controllers) EXPECT_EQ(c->initCalls, 0);

    Reconnect();
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Completed; }));
    // The run that stopped offline counts too: one stopped and one completed.
    EXPECT_EQ(loading.runs(), 2);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(StepsWereCorrected());

    // A second reconnection after loading completed: subscribers of the hook
    // hear it again, one-shot callbacks do not, nothing is initialised twice,
    // and the steps of the controllers done earlier still count exactly.
    Reconnect();
    ASSERT_TRUE(h.PumpUntil([&] { return completed == 2; }));
    EXPECT_EQ(loading.runs(), 3);
    EXPECT_EQ(loadedCallbacks, 1);
    EXPECT_EQ(OstrelLoading::StepsCompleted(), 9);
    EXPECT_FALSE(StepsWereCorrected());
    for (auto* c : controllers) EXPECT_EQ(c->initCalls, 1);
}

TEST_F(OstrelLoadingTest, ARerunWaitsForAControllerThatIsStillInitialising) {
    OstrelLoading& loading = Make();
    // Still early enough although Make has activated the object: the controllers are started in
    // the first wave, which cannot begin before the verdict below.
    controllers[0]->finishAtOnce = false;
    // Raised before any frame is pumped, so a report that arrives ahead of the connectivity step
    // must still be honoured.
    Verdict(true);
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::FirstWave; }));
    EXPECT_EQ(controllers[0]->initCalls, 1);
    Reconnect();
    // Both conditions are needed, because the phase alone was already FirstWave in the first run.
    ASSERT_TRUE(h.PumpUntil([&] { return loading.runs() == 2 && loading.phase() == Phase::FirstWave; }));
    // Ten more frames show that the rerun really waits here and neither starts the controller
    // again nor passes it by.
    h.Pump(10);
    EXPECT_EQ(controllers[0]->initCalls, 1);
    EXPECT_EQ(loading.phase(), Phase::FirstWave);
    controllers[0]->Finish();
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Completed; }));
    EXPECT_EQ(OstrelLoading::StepsCompleted(), OstrelLoading::LoadingSteps());
    EXPECT_FALSE(StepsWereCorrected());
    // The first run was also waiting for this controller. Finishing it must complete the rerun
    // alone, or the hook would be heard twice.
    EXPECT_EQ(completed, 1);
}

TEST_F(OstrelLoadingTest, WithoutAGameNameNothingStarts) {
    // Built by hand because Make fills in a game name, and the missing name is the point here.
    holder = h.world().CreateObject("Startup", nullptr, false);
    auto& loading = holder->AddComponent<OstrelLoading>();
    holder->SetActive(true);
    h.Pump(3);
    EXPECT_EQ(loading.phase(), Phase::NoGameName);
    EXPECT_FALSE(Ostrel::OstrelCommon::LoadingComplete());
}

// The identity endpoints on a peer that counts what it is asked.
TEST(OstrelLoadingIdentity, StoredCountryAndDatabaseIdAreNotAskedForAgain) {
    fixtures::RawHttpServer geo([](const fixtures::RawRequest&) {
        return fixtures::RawHttpServer::Reply(200, R"({"country":"DE"})");
    });
    fixtures::RawHttpServer dbid([](const fixtures::RawRequest&) {
        return fixtures::RawHttpServer::Reply(200, R"({"DBID":"db-123"})");
    });
    // Declared after both servers, so it is destroyed before them.
    fixtures::FrameworkHarness h;
    // Performs one complete start-up on a new object, so the same steps can be repeated after the
    // restart.
    auto run = [&] {
        auto* holder = h.world().CreateObject("Startup", nullptr, false);
        auto& loading = holder->AddComponent<OstrelLoading>();
        loading._gameName = "Vozeruzaz";
        loading._AwsController = &h.AddServerlessController(false);
        loading._geoEndpoint = geo.Url("/live/geo");
        loading._getDbidEndpoint = dbid.Url("/live/dbid");
        holder->SetActive(true);
        Ostrel::OfflineController::OnStatusReported().Raise(true);
        EXPECT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Completed; }));
        // The database id is requested after loading completes, so reaching Completed is not
        // enough. In the second run it is already stored and this returns at once.
        h.PumpUntil([&] { return !Ostrel::LocalPrefs::GetString("DBID").empty(); });
    };
    run();
    EXPECT_EQ(geo.RequestCount(), 1);
    EXPECT_EQ(dbid.RequestCount(), 1);
    EXPECT_EQ(Ostrel::LocalPrefs::GetString("Country"), "DE");
    EXPECT_EQ(Ostrel::LocalPrefs::GetString("DBID"), "db-123");
    // Local preferences survive this restart. The second run must find the country and the id
    // there, which keeps both request counts at one.
    h.Restart();
    run();
    EXPECT_EQ(geo.RequestCount(), 1);
    EXPECT_EQ(dbid.RequestCount(), 1);
}

TEST(OstrelLoadingIdentity, AFailedCountryRequestStillCountsItsStep) {
    fixtures::RawHttpServer geo([](const fixtures::RawRequest&) {
        return fixtures::RawHttpServer::Reply(500, R"({"message":"geo down"})");
    });
    fixtures::FrameworkHarness h;
    auto* holder = h.world().CreateObject("Startup", nullptr, false);
    auto& loading = holder->AddComponent<OstrelLoading>();
    loading._gameName = "Vozeruzaz";
    loading._AwsController = &h.AddServerlessController(false);
    loading._geoEndpoint = geo.Url("/live/geo");
    holder->SetActive(true);
    Ostrel::OfflineController::OnStatusReported().Raise(true);
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Completed; }));
    // The failed reply stores nothing, so a later start still has no country on record.
    EXPECT_EQ(Ostrel::LocalPrefs::GetString("Country"), "");
    // No controllers are wired here, so only the four steps of the sequence remain, and the failed
    // country request is one of them.
    EXPECT_EQ(OstrelLoading::StepsCompleted(), 4);
}

// The configuration bucket on a port where nothing listens.
class OstrelLoadingFailures : public OstrelLoadingTest {
protected:
    // Passes the adjusted deployment settings up to the base fixture, so the address is in force
    // before any test body runs.
    OstrelLoadingFailures()
        : OstrelLoadingTest(fixtures::Adjusted([](Ostrel::DeploymentSettings& d) {
              d.configAddressPattern = "http://127.0.0.1:9/{0}/{2}config{3}.json";
          })) {}
    // Each failed attempt writes one such line, so this serves as the number of attempts made so
    // far.
    static int ConfigFailures() {
        int n = 0;
        for (const auto& line : engine::log::LastLines(500))
            if (line.find("Failed to get game config") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(OstrelLoadingFailures, AFailingConfigurationBacksOffThenHandsOverToTheOfflinePopup) {
    auto* offlineObject = h.world().CreateObject("OfflineController");
    // With this component in the world the load has somewhere to hand over, so the attempts end
    // after three. The next test leaves it out and the retries go on.
    auto& offline = offlineObject->AddComponent<Ostrel::OfflineController>();
    auto* popup = h.world().CreateObject("OfflinePopup", nullptr, false);
    offline.offlinePopup = popup;
    OstrelLoading& loading = Make();
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::RemoteDocuments; }));
    ASSERT_TRUE(h.PumpUntil([&] { return ConfigFailures() == 1; }));
    // The second attempt waits a second of real time, the third two more.
    h.StepSeconds(0.9);
    // 0.9 seconds have passed since the first failure, just short of the one-second wait.
    EXPECT_EQ(ConfigFailures(), 1);
    // Brings the total to 3.9 seconds, beyond the 1 + 2 = 3 seconds that the second and third
    // attempts need.
    h.StepSeconds(3.0);
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::LoadFailed; }));
    EXPECT_EQ(ConfigFailures(), 3);
    EXPECT_TRUE(popup->activeSelf());
    // No offline report was raised by the test; the state changed because the load gave up.
    EXPECT_FALSE(offline.isOnline);
    EXPECT_FALSE(Ostrel::OstrelCommon::LoadingComplete());
    h.StepSeconds(10);
    EXPECT_EQ(ConfigFailures(), 3);  // nothing more until the player retries
}

TEST_F(OstrelLoadingFailures, WithoutAConnectivityComponentTheLoadKeepsBeingRetried) {
    OstrelLoading& loading = Make();
    Verdict(true);
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::RemoteDocuments; }));
    h.StepSeconds(20);
    // Without a component to take over, the sequence must not end in LoadFailed, since nothing
    // would then restart it.
    EXPECT_EQ(loading.phase(), Phase::RemoteDocuments);
    // 1 s, 2 s, then 4 s apart: seven attempts in twenty seconds.
    EXPECT_GE(ConfigFailures(), 6);
    // Ignoring the time each attempt takes, they fall at 0, 1, 3, 7, 11, 15 and 19 seconds, which
    // makes seven. The range of six to eight allows for that time.
    EXPECT_LE(ConfigFailures(), 8);
}

}  // namespace

namespace {

TEST_F(OstrelLoadingTest, DamagedRemoteDocumentsDoNotStopStartUp) {
    // Texts that are not the expected objects still count as loaded; each
    // owner's own parse failure is its concern, and a failing subscriber
    // does not stop the ones after it.
    int after = 0;
    // The settings text used below ends in a space after the colon, so its last character is not a
    // closing brace and this subscriber throws.
    Ostrel::OstrelCommon::GetGameSettings([](const std::string& text) {
        if (text.front() != '{' || text.back() != '}') throw std::runtime_error("settings section unreadable");
    });
    Ostrel::OstrelCommon::GetGameSettings([&](const std::string&) { ++after; });
    // Both texts are set before the sequence exists, so start-up begins with damaged documents
    // already in place.
    Ostrel::OstrelCommon::SetGameConfig("[1, 2, 3]");
    Ostrel::OstrelCommon::SetGameSettings("{\"adSettings\": ");
    EXPECT_EQ(after, 1);
    OstrelLoading& loading = Make();
    Verdict(true);
    ASSERT_TRUE(h.PumpUntil([&] { return loading.phase() == Phase::Completed; }));
    EXPECT_EQ(OstrelLoading::StepsCompleted(), 9);
    EXPECT_FALSE(StepsWereCorrected());
}

}  // namespace
