// The analytics bridges: ad impressions and app events through the
// analytics stream to the real server (kept across an offline restart),
// push messages queued by the operator and handed on once by messageGUID,
// and the bridges' start-up rules on recording services.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "platform/RecordingAnalytics.hpp"
#include "server/AnalyticsCommand.hpp"
#include "server/Sqlite.hpp"
#include "shell/AdRevenue.hpp"
#include "shell/AnalyticsStream.hpp"
#include "shell/DesktopAnalytics.hpp"
#include "shell/FirebaseController.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using fixtures::FrameworkHarness;
using Ostrel::LocalPrefs;

// The desktop services and the bridge, as the app puts them together.
struct Bridges {
    // The fixed clock makes every event carry the same time. Both services are assigned before the
    // first pumped frame, so the components find them in place when their first frames run.
    explicit Bridges(FrameworkHarness& h)
        : stream([] { return std::int64_t{1000}; }), app(stream, true), game(stream) {
        auto* object = h.world().CreateObject("Analytics");
        firebase = &object->AddComponent<shell::FirebaseController>();
        firebase->analytics = &app;
        object->AddComponent<shell::GameAnalyticsInitializer>().sdk = &game;
        h.Pump(2);
    }
    // The stream is declared before app and game because both are built on it: members are
    // constructed in this order and destroyed in reverse, so the stream outlives its two users.
    shell::AnalyticsStream stream;
    shell::DesktopAppAnalytics app;
    shell::DesktopGameAnalytics game;
    // Owned by the world, not by this struct, while it points at app. A test that drops a Bridges
    // midway therefore restarts the harness before it pumps another frame.
    shell::FirebaseController* firebase = nullptr;
};

class AnalyticsBridges : public ::testing::Test {
protected:
    // The revenue and message events are reached through static functions, so their subscribers
    // would otherwise carry over into the next test of the same process.
    void TearDown() override {
        shell::ResetAdRevenueHooks();
        shell::FirebaseController::ResetHooks();
    }
    // Rows of the server's analytics stream, as "name body" lines.
    std::vector<std::pair<std::string, std::string>> ServerEvents() {
        std::vector<std::pair<std::string, std::string>> rows;
        auto db = server::sqlite::Database::Open(h.dir() / "server" / "brightpip-server.db", true);
        // A database that can't be opened gives an empty list, the same as one with no events.
        // Tests that expect events therefore check the row count before they index.
        if (!db) return rows;
        auto stmt = (*db)->Prepare("SELECT name, body FROM analytics_events ORDER BY id");
        if (!stmt) return rows;
        while (true) {
            auto row = (*stmt)->Step();
            // An error and the end of the result both stop the loop, so a failed read shows up as
            // too few rows.
            if (!row || !*row) break;
            rows.emplace_back((*stmt)->Text(0), (*stmt)->Text(1));
        }
        return rows;
    }
    // Runs the operator's command inside the test process, on the harness server's data directory
    // and for the harness device's player. The ASSERT leaves only this helper; the calling test
    // goes on after a failure.
    void Push(const std::string& guid) {
        server::AnalyticsCommand c;
        c.action = server::AnalyticsCommand::Action::Push;
        c.dataDir = h.dir() / "server";
        c.uid = h.device().device.uniqueId;
        c.guid = guid;
        c.body = "A new tournament starts";
        ASSERT_EQ(server::RunAnalyticsCommand(c, stdout, stderr), 0);
    }
    // The label is INTER whatever the format: the format only picks which event is raised. A
    // rewarded impression made here still carries INTER in its own data.
    static void Paid(shell::AdFormat format, double revenue) {
        shell::AdRevenuePaid(format).Raise("unit-1", shell::PaidImpression{"house", "unit-1", "INTER", revenue});
    }

    FrameworkHarness h;
};

TEST_F(AnalyticsBridges, EventsWaitWhileOfflineSurviveARestartAndReachTheServerOnce) {
    h.AddServerlessController();
    auto& offline = h.world().CreateObject("OfflineController")->AddComponent<Ostrel::OfflineController>();
    h.device().reachability.SetReachable(false);
    // The controller must have noticed the lost network before any event is added, or the stream
    // could try to send the first ones.
    ASSERT_TRUE(h.PumpUntil([&] { return !offline.isOnline; }));
    {
        // The inner scope ends the stream's life with its events unsent, so whatever the later
        // stream finds must have come from storage.
        Bridges b(h);
        Paid(shell::AdFormat::Interstitial, 0.012);
        Paid(shell::AdFormat::Rewarded, 0.02);
        b.app.LogEvent("level_up", {{"level", std::int64_t{3}}});
        h.Pump(20);
        // session_start of the game-analytics service, two impressions, one app event.
        EXPECT_EQ(b.stream.Stored().size(), 4u);
        EXPECT_FALSE(b.stream.Sending());
    }
    EXPECT_TRUE(ServerEvents().empty());

    // Killed and started again with the network back.
    h.Restart();
    h.device().reachability.SetReachable(true);
    h.AddServerlessController();
    // A bare stream rather than a whole Bridges: starting the game-analytics service again would
    // add another session_start and spoil the count of four.
    shell::AnalyticsStream stream([] { return std::int64_t{2000}; });
    ASSERT_EQ(stream.Stored().size(), 4u);
    stream.Flush();
    ASSERT_TRUE(h.PumpUntil([&] { return stream.Stored().empty() && !stream.Sending(); }));
    EXPECT_EQ(Ostrel::LocalPrefs::GetString(shell::AnalyticsStream::kStoredKey), "");
    auto rows = ServerEvents();
    // Rows come in the order the events were added: 0 is session_start, 1 the interstitial at
    // 0.012, 2 the rewarded ad at 0.02 and 3 level_up.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "session_start");
    EXPECT_EQ(rows[1].first, "ad_impression");
    const auto impression = boost::json::parse(rows[1].second).at("params");
    EXPECT_EQ(impression.at("ad_platform"), "AppLovin");
    EXPECT_EQ(impression.at("ad_source"), "house");
    EXPECT_EQ(impression.at("ad_unit_name"), "unit-1");
    EXPECT_EQ(impression.at("ad_format"), "INTER");
    EXPECT_DOUBLE_EQ(impression.at("value").as_double(), 0.012);
    EXPECT_EQ(impression.at("currency"), "USD");
    // as_int64 throws for a JSON number of another kind, so this also checks that the level stayed
    // an integer through storage, sending and the server.
    EXPECT_EQ(boost::json::parse(rows[3].second).at("params").at("level").as_int64(), 3);
    // Nothing is sent twice.
    stream.Flush();
    // That something does not happen can't be waited for with PumpUntil, so a fixed run of frames
    // gives a second copy time to arrive.
    h.Pump(20);
    EXPECT_EQ(ServerEvents().size(), 4u);
}

TEST_F(AnalyticsBridges, ABatchCutOffByAKillGoesAgainUnderItsOwnIdAndTheRestFollows) {
    h.AddServerlessController();
    std::string batchId;
    {
        shell::AnalyticsStream stream([] { return std::int64_t{1000}; });
        stream.Add("first", boost::json::object{}, "app");   // sent at once, alone
        stream.Add("second", boost::json::object{}, "app");  // waits for the first batch
        ASSERT_TRUE(stream.Sending());
        // The marker is written as soon as the batch goes out. Its count of 1 says that only the
        // first stored event belongs to that batch id, although two are stored by now.
        auto marker = boost::json::parse(LocalPrefs::GetString(shell::AnalyticsStream::kInFlightKey));
        batchId = marker.at("batchId").as_string().c_str();
        EXPECT_EQ(marker.at("count").as_int64(), 1);
    }
    h.Restart();  // killed before any answer
    h.AddServerlessController();
    shell::AnalyticsStream stream([] { return std::int64_t{2000}; });
    // Being sent does not remove an event from storage. No answer came, so the one in flight is
    // still there beside the one that waited.
    ASSERT_EQ(stream.Stored().size(), 2u);
    // One call is enough for both batches: the interrupted one goes first, and the second event
    // follows without another Flush.
    stream.Flush();
    ASSERT_TRUE(h.PumpUntil([&] { return stream.Stored().empty() && !stream.Sending(); }));
    auto rows = ServerEvents();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "first");
    EXPECT_EQ(rows[1].first, "second");
    auto db = server::sqlite::Database::Open(h.dir() / "server" / "brightpip-server.db", true);
    ASSERT_TRUE(db);
    auto stmt = (*db)->Prepare("SELECT COUNT(*) FROM analytics_batches WHERE batch_key = ?1");
    ASSERT_TRUE(stmt);
    (*stmt)->Bind(1, "id:" + batchId);
    // COUNT without grouping gives one row even when nothing matches, so a batch resent under a
    // new id would show as 0 here, not as a missing row.
    auto row = (*stmt)->Step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*stmt)->Int(0), 1) << "the first batch went again under the id it was stored with";
}

TEST_F(AnalyticsBridges, AQueuedPushMessageIsHandedOnOnceWithItsGuid) {
    h.AddServerlessController();
    std::vector<std::string> heard;
    auto listening = shell::FirebaseController::OnMessageData().Subscribe(
        [&](const std::string& guid) { heard.push_back(guid); });
    // Held by pointer so that the test can destroy the bridges before the restart and build new
    // ones after it.
    auto bridges = std::make_unique<Bridges>(h);
    // The first look tells the server who this player is.
    bridges->app.FetchMessages();
    h.Pump(30);
    Push("guid-1");

    // The connectivity check that finds the back end looks for messages.
    Ostrel::OfflineController::OnStatusReported().Raise(true);
    ASSERT_TRUE(h.PumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"guid-1"});
    Ostrel::OfflineController::OnStatusReported().Raise(true);
    h.Pump(40);
    EXPECT_EQ(heard.size(), 1u);

    // A restart hears nothing old; the end of its start-up finds the next message.
    bridges.reset();
    h.Restart();
    h.AddServerlessController();
    listening = shell::FirebaseController::OnMessageData().Subscribe(
        [&](const std::string& guid) { heard.push_back(guid); });
    bridges = std::make_unique<Bridges>(h);
    Push("guid-2");
    Ostrel::OstrelCommon::OnGameLoadingComplete().Raise(true);
    // The list is kept across the restart, so 2 means guid-1 from before and one new message. If
    // guid-1 were handed on again, the check of the last entry or the final count would fail.
    ASSERT_TRUE(h.PumpUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.back(), "guid-2");
    h.Pump(40);
    EXPECT_EQ(heard.size(), 2u);
}

// The recording services keep the callbacks they are given, and the test answers them by hand.
// That lets it look at the bridges both before and after each answer.
TEST_F(AnalyticsBridges, TheBridgesFollowTheirServicesAnswers) {
    platform::RecordingAppAnalytics sdk;
    std::vector<std::string> heard;
    auto listening = shell::FirebaseController::OnMessageData().Subscribe(
        [&](const std::string& guid) { heard.push_back(guid); });
    {
        // A failed dependency check: no messages, but impressions are still logged.
        auto& c = h.world().CreateObject("Failed")->AddComponent<shell::FirebaseController>();
        c.analytics = &sdk;
        h.Pump(2);
        sdk.CompleteChecks(platform::DependencyStatus::UnavailableMissing);
        // The message handler is installed only after a check that ends in Available, so here it
        // is still empty.
        EXPECT_FALSE(sdk.onMessage);
        EXPECT_TRUE(c.app.empty());
        Paid(shell::AdFormat::Banner, 0.001);
        Paid(shell::AdFormat::MRec, 0.002);
        ASSERT_EQ(sdk.logged.size(), 2u);
        EXPECT_EQ(sdk.logged[0].name, "ad_impression");
        // Disabled, it stops logging them.
        c.gameObject().SetActive(false);
        Paid(shell::AdFormat::Banner, 0.001);
        EXPECT_EQ(sdk.logged.size(), 2u);
        // The first controller has to be gone before the next one starts, since both would use the
        // same recording service and the same static events.
        h.world().Destroy(&c.gameObject());
        h.Pump(2);
    }
    {
        auto& c = h.world().CreateObject("Ready")->AddComponent<shell::FirebaseController>();
        c.analytics = &sdk;
        h.Pump(2);
        sdk.CompleteChecks(platform::DependencyStatus::Available);
        EXPECT_EQ(c.app, "[DEFAULT]");
        // The flag stays false even though the check has passed and the app name is set, so it
        // can't be used to tell that messages are being received.
        EXPECT_FALSE(shell::FirebaseController::IsReady);
        ASSERT_TRUE(sdk.onMessage);
        sdk.onMessage({"sender", {{"title", "no id"}}});  // only logged
        sdk.onMessage({"sender", {{"messageGUID", "m-7"}}});
        // The list has been filling since the start of the test, so this also shows that the
        // failed controller and the message without an id handed nothing on.
        EXPECT_EQ(heard, std::vector<std::string>{"m-7"});
    }
    // The game-analytics service: at once, or on an iPhone once the tracking question is answered.
    for (bool iphone : {false, true}) {
        platform::RecordingGameAnalytics ga;
        ga.iphone = iphone;
        h.world().CreateObject("GA")->AddComponent<shell::GameAnalyticsInitializer>().sdk = &ga;
        h.Pump(2);
        EXPECT_EQ(ga.initialised, iphone ? 0 : 1);
        if (iphone) {
            ASSERT_EQ(ga.authorisations.size(), 1u);
            // Denied is enough to start the service: it waits for an answer, not for consent.
            ga.authorisations[0](platform::TrackingAuthorization::Denied);
            EXPECT_EQ(ga.initialised, 1);
        }
    }
}

}  // namespace
