// The event sender: what goes out when, and that no event is lost to a failed
// send, an offline spell or a kill. The rules are checked against a recording
// back end (the test decides each send's outcome); the end-to-end path runs
// against the embedded server.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <boost/json/parse.hpp>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "packages/aws/OstrelAWS.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RawHttpServer.hpp"
#include "tests/common/fixtures/RecordingServerFunctions.hpp"

namespace {

using namespace Ostrel;
using namespace Ostrel::AWS;
using fixtures::FrameworkHarness;
using fixtures::RecordingServerFunctions;

// Settings used by most tests: batches go out every 30 seconds, and "Solitaire_Complete" does not
// wait for the timer.
constexpr const char* kBatching =
    R"({"awsEventSettings":{"batchEvents":true,"sendInterval":30,"immediateSendEvents":["Solitaire_Complete"]}})";

// Reads the events of a batch in the order they were sent. A body without an "events" array, such
// as that of a single event, makes at() throw and so fails the test.
std::vector<std::string> Descriptions(const std::string& body) {
    std::vector<std::string> out;
    auto v = boost::json::parse(body);
    for (const auto& e : v.at("events").as_array()) out.emplace_back(e.at("eventDescription").as_string());
    return out;
}

// The id lets a test tell a repeated batch from a new one with the same events.
std::string BatchId(const std::string& body) {
    return std::string(boost::json::parse(body).at("batchId").as_string());
}

// Events the client still holds, in order, including those in flight, since an event leaves the
// store only when its send is confirmed.
std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (const auto& e : OstrelAWS::StoredEvents()) out.push_back(e.eventDescription);
    return out;
}

// The sender with a recording back end; Restart() is a kill and a cold start.
class EventSender : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Each start gets a new recording back end with an empty call list, so after Restart() the
    // call indexes begin at 0 again. The back end is in place before Init, which may find events
    // left by the run before.
    void Start() {
        backEnd_ = std::make_shared<RecordingServerFunctions>(ServerRequestType::AWS);
        OstrelCommon::SetServerInterface(backEnd_);
        OstrelEvents::InitUserInfo();
        OstrelAWS::Init("eu-west-2");
    }
    // Replies still owed to the old back end never arrive, just as after a real kill.
    void Restart() {
        h_.Restart();
        Start();
    }
    // All events share one screen name, so the tests tell them apart by description alone.
    void Record(const std::string& description) { OstrelEvents::RecordEvent(Text("Lobby"), description); }
    RecordingServerFunctions& backEnd() { return *backEnd_; }
    // Needs at least one recorded call, which is why the tests assert the count first.
    const RecordingServerFunctions::Call& Last() { return backEnd_->calls.back(); }

    FrameworkHarness h_{fixtures::WithoutServer()};
    std::shared_ptr<RecordingServerFunctions> backEnd_;
};

TEST_F(EventSender, BeforeTheSettingsEachEventGoesAloneAndStaysStoredUntilConfirmed) {
    Record("App_Initialised");
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(Last().endpoint, "Framework-RecordEventBatch");
    auto body = boost::json::parse(*Last().body);
    EXPECT_EQ(body.at("eventDescription").as_string(), "App_Initialised");
    // Without settings the body is the event itself and not a batch of one.
    EXPECT_FALSE(body.as_object().contains("events"));
    EXPECT_EQ(Stored(), std::vector<std::string>{"App_Initialised"});
    // The event is on disk while its send is under way, so a kill at this point would not lose it.
    EXPECT_FALSE(LocalPrefs::GetString(OstrelAWS::kBatchedEventsKey).empty());

    // A second one waits for the first (one send at a time), then goes alone too.
    Record("Loading_Completed");
    EXPECT_EQ(backEnd().calls.size(), 1u);
    // The argument is the index of the call. The confirmation itself starts the next send, with no
    // step or flush in between.
    backEnd().Succeed(0);
    ASSERT_EQ(backEnd().calls.size(), 2u);
    EXPECT_EQ(boost::json::parse(*Last().body).at("eventDescription").as_string(), "Loading_Completed");
    backEnd().Succeed(1);
    EXPECT_TRUE(Stored().empty());
    // Once nothing is left the keys are removed rather than stored as an empty list.
    EXPECT_FALSE(LocalPrefs::HasKey(OstrelAWS::kBatchedEventsKey));
    EXPECT_FALSE(LocalPrefs::HasKey(OstrelAWS::kInFlightKey));
}

TEST_F(EventSender, WithBatchingEventsWaitForTheTimerAndListedOnesFlushAtOnce) {
    OstrelAWS::FixedStep(0.0);
    OstrelCommon::SetGameSettings(kBatching);
    OstrelAWS::FixedStep(0.02);  // the first step after the settings finds nothing to send
    EXPECT_TRUE(backEnd().calls.empty());

    Record("Transition");
    Record("Card_Moved");
    // 20 is short of the interval of 30 in the settings, and 30.1 below is past it.
    OstrelAWS::FixedStep(20.0);
    EXPECT_TRUE(backEnd().calls.empty());
    OstrelAWS::FixedStep(30.1);
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"Transition", "Card_Moved"}));
    // Needed before the next part: with the first batch unconfirmed, the listed event could not
    // flush.
    backEnd().Succeed(0);

    Record("Card_Moved");
    // The listed event takes along what was queued before it, so the server gets both in the order
    // they happened.
    Record("Solitaire_Complete");
    ASSERT_EQ(backEnd().calls.size(), 2u);
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"Card_Moved", "Solitaire_Complete"}));
}

TEST_F(EventSender, AFailedSendKeepsItsEventsInOrderAndRetriesTheSameBatch) {
    OstrelCommon::SetGameSettings(kBatching);
    Record("A");
    Record("B");
    // An explicit flush, so the test does not depend on the timer.
    OstrelAWS::SendBatchedEvents();
    ASSERT_EQ(backEnd().calls.size(), 1u);
    const std::string firstId = BatchId(*Last().body);

    // While it is in flight, nothing is sent a second time; new events queue behind.
    Record("C");
    OstrelAWS::SendBatchedEvents();
    EXPECT_EQ(backEnd().calls.size(), 1u);

    backEnd().Fail(0, "Rate Exceeded.");
    EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "B", "C"}));

    OstrelAWS::SendBatchedEvents();
    ASSERT_EQ(backEnd().calls.size(), 2u);
    // The same id with the same events is what lets a server that already stored the batch
    // recognise the repeat. Adding C to it would break that.
    EXPECT_EQ(BatchId(*Last().body), firstId);
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"A", "B"}));
    backEnd().Succeed(1);
    // The confirmation removes just the events of its own batch, here A and B.
    EXPECT_EQ(Stored(), std::vector<std::string>{"C"});

    OstrelAWS::SendBatchedEvents();
    ASSERT_EQ(backEnd().calls.size(), 3u);
    // The earlier id is used up once its batch is confirmed, so C travels under a new one.
    EXPECT_NE(BatchId(*Last().body), firstId);
    EXPECT_EQ(Descriptions(*Last().body), std::vector<std::string>{"C"});
}

TEST_F(EventSender, NothingIsSentWhileOfflineAndEverythingGoesOnceBackOnline) {
    OstrelCommon::SetGameSettings(kBatching);
    // The component starts out in the scene and its public flag stands in for the network state.
    auto& offline = h_.world().CreateObject("Offline")->AddComponent<OfflineController>();
    offline.isOnline = false;
    Record("A");
    Record("Solitaire_Complete");  // would flush at once when online
    // Neither the listed event nor an explicit flush gets past the offline check, and both events
    // stay stored.
    OstrelAWS::SendBatchedEvents();
    EXPECT_TRUE(backEnd().calls.empty());
    EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "Solitaire_Complete"}));

    offline.isOnline = true;
    // Far past the interval of 30, so the first step back online is due to send. Both events go in
    // one batch.
    OstrelAWS::FixedStep(100.0);
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"A", "Solitaire_Complete"}));
}

TEST_F(EventSender, EventsOfAKilledRunGoFirstAsOneBatchWhenTheSettingsArrive) {
    OstrelCommon::SetGameSettings(kBatching);
    Record("A");
    Record("B");
    Record("C");
    // Nothing was ever sent, so after the restart the three exist only in the local store.
    EXPECT_TRUE(backEnd().calls.empty());
    Restart();

    Record("New");  // before the settings: waits behind the stored three
    // In the first test an event recorded before the settings went out alone at once. Here older
    // events are stored, and sending the new one first would break the order.
    EXPECT_TRUE(backEnd().calls.empty());
    OstrelCommon::SetGameSettings(kBatching);
    // The arrival of the settings sends the leftovers by itself; no timer step or flush is made
    // here.
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"A", "B", "C"}));
    backEnd().Succeed(0);
    // The new event was not merged into the batch of the earlier run, so it remains after the
    // confirmation.
    EXPECT_EQ(Stored(), std::vector<std::string>{"New"});
}

TEST_F(EventSender, ABatchUnconfirmedAtAKillIsResentUnderItsIdAtTheNextStart) {
    OstrelCommon::SetGameSettings(kBatching);
    Record("A");
    Record("B");
    OstrelAWS::SendBatchedEvents();
    // Read before the restart, because Restart() replaces the back end together with its recorded
    // calls.
    const std::string id = BatchId(*Last().body);
    Record("C");
    Restart();  // the reply never arrived

    OstrelCommon::SetGameSettings(kBatching);
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(BatchId(*Last().body), id);
    // C was stored when the app was killed but stays out of the batch, since the id belongs to A
    // and B only.
    EXPECT_EQ(Descriptions(*Last().body), (std::vector<std::string>{"A", "B"}));
}

TEST_F(EventSender, UnreadableStoredEventsAreDroppedAndRecordingCarriesOn) {
    // Text that is not valid JSON, put in place before the next start reads it.
    LocalPrefs::SetString(OstrelAWS::kBatchedEventsKey, "{broken");
    Restart();
    // The start already removes the key, so the broken text cannot trouble a later start.
    EXPECT_FALSE(LocalPrefs::HasKey(OstrelAWS::kBatchedEventsKey));
    OstrelCommon::SetGameSettings(kBatching);
    Record("A");
    OstrelAWS::SendBatchedEvents();
    ASSERT_EQ(backEnd().calls.size(), 1u);
    EXPECT_EQ(Descriptions(*Last().body), std::vector<std::string>{"A"});
}

// Rows the server stored, read from a copy of its database.
int StoredOnServer(FrameworkHarness& h) {
    const auto copy = h.dir() / "copy.db";
    // A test may count more than once, so a copy from the earlier count is removed first.
    std::filesystem::remove(copy);
    EXPECT_TRUE(h.server()->Backup(copy));
    sqlite3* db = nullptr;
    // Stays at -1 if the database cannot be opened or queried, which no expected count matches,
    // whereas 0 would look like an empty table.
    int count = -1;
    if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK) {
        // The callback runs once for each result row, and COUNT gives one row with one value. It
        // gets the address of count as its first argument; returning 0 tells SQLite to carry on.
        sqlite3_exec(
            db, "SELECT COUNT(*) FROM events",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &count, nullptr);
    }
    // Also runs after a failed open, because SQLite may hand out a handle even then.
    sqlite3_close(db);
    return count;
}

// Passes function calls on to the real server; while `drop` is set it lets
// the server do the work and then closes the connection without the reply.
class LosingProxy {
public:
    // The port is initialised before the peer, whose handler reads it; the order of the two fields
    // decides this and must stay.
    explicit LosingProxy(int serverPort)
        : port_(serverPort), peer_([this](const fixtures::RawRequest& r) { return Forward(r); }) {}
    std::string Url() const { return peer_.Url(""); }
    // Atomic because the test changes it while requests may be handled on another thread.
    std::atomic<bool> drop{true};

private:
    std::string Forward(const fixtures::RawRequest& r) {
        httplib::Client client("127.0.0.1", port_);
        httplib::Headers headers;
        std::string type = "application/json";
        for (const auto& [k, v] : r.headers) {
            // The client library writes these two headers itself, from the body and the type
            // passed to Post. Copying them would send them twice. The other headers go on
            // unchanged, among them those the request was signed with.
            if (k == "Content-Length" || k == "Content-Type") {
                if (k == "Content-Type") type = v;
                continue;
            }
            headers.emplace(k, v);
        }
        auto res = client.Post(r.target, headers, r.body, type);
        // Told apart from a lost reply: if the real server cannot be reached, the caller gets a
        // proper 502 answer.
        if (!res) return fixtures::RawHttpServer::Reply(502, "proxy could not reach the server");
        if (drop) return std::string();
        std::string extra;
        // A function error is marked in this header, so without the copy a failed call would look
        // like a success to the client.
        if (res->has_header("X-Amz-Function-Error"))
            extra = "X-Amz-Function-Error: " + res->get_header_value("X-Amz-Function-Error") + "\r\n";
        return fixtures::RawHttpServer::Reply(res->status, res->body, extra);
    }
    int port_;
    fixtures::RawHttpServer peer_;
};

TEST(EventSenderOnTheServer, ABatchWhoseReplyWasLostReachesTheServerOnce) {
    // The proxy needs the server's port before the client is set up.
    std::unique_ptr<LosingProxy> proxy;
    FrameworkHarness h(fixtures::Adjusted([&](DeploymentSettings& d) {
        // The port is what follows the last colon: an endpoint ending in ":8080" gives 8080.
        const auto port = std::stoi(d.functionEndpoint.substr(d.functionEndpoint.rfind(':') + 1));
        proxy = std::make_unique<LosingProxy>(port);
        // From here the client talks to the proxy, while the server itself keeps its own port.
        d.functionEndpoint = proxy->Url();
    }));
    h.AddServerlessController();
    OstrelCommon::SetGameSettings(kBatching);
    OstrelEvents::InitUserInfo();
    for (const char* e : {"A", "B", "C"}) OstrelEvents::RecordEvent(Text("Lobby"), e);
    OstrelAWS::SendBatchedEvents();
    // The send ends without a reply, so the wait is for the client to give up and not for an empty
    // store.
    ASSERT_TRUE(h.PumpUntil([&] { return !OstrelAWS::Sending(); }));
    EXPECT_EQ(StoredOnServer(h), 3);  // the server has them ...
    EXPECT_EQ(OstrelAWS::StoredEvents().size(), 3u);  // ... the client never heard so

    // The next start resends the same batch; the server takes it as a repeat.
    proxy->drop = false;
    h.Restart();
    h.AddServerlessController();
    OstrelCommon::SetGameSettings(kBatching);
    // Both conditions count: the store is empty only after the confirmation, and no further send
    // may be under way when the rows are counted.
    ASSERT_TRUE(h.PumpUntil([&] { return OstrelAWS::StoredEvents().empty() && !OstrelAWS::Sending(); }));
    // Three and not six, so the repeat added no rows.
    EXPECT_EQ(StoredOnServer(h), 3);
    EXPECT_FALSE(LocalPrefs::HasKey(OstrelAWS::kInFlightKey));
    EXPECT_FALSE(LocalPrefs::HasKey(OstrelAWS::kBatchedEventsKey));
}

TEST(EventSenderOnTheServer, TheBatchTimerRunsOnTheFixedStepOfTheWorld) {
    FrameworkHarness h;
    h.AddServerlessController();
    OstrelEvents::InitUserInfo();
    OstrelCommon::SetGameSettings(kBatching);
    // A short step lets the sender see the settings before the event is recorded, so the seconds
    // below count from there.
    h.StepSeconds(0.1);
    OstrelEvents::RecordEvent(Text("Lobby"), "Card_Moved");
    // 25 seconds stay below the interval of 30. The 6 that follow bring it to 31 and make the
    // batch due.
    h.StepSeconds(25);
    EXPECT_EQ(OstrelAWS::StoredEvents().size(), 1u);
    h.StepSeconds(6);
    // The steps only start the send; the reply comes over a real connection and needs pumping.
    ASSERT_TRUE(h.PumpUntil([&] { return OstrelAWS::StoredEvents().empty(); }));
    EXPECT_EQ(StoredOnServer(h), 1);
}

}  // namespace
