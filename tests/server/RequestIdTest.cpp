// Changes sent with a request id count once, however often they arrive.

#include "server/RequestIds.hpp"
#include "server/SqliteStorage.hpp"
#include "tests/server/ServerFixture.hpp"

#include <thread>
#include <vector>

namespace server::testing {
namespace {

using RequestIds = ServerFixture;

// Builds a won game. An empty request id leaves the field out altogether, and seconds lets a
// caller make two such requests differ.
std::string Submit(const std::string& uid, const std::string& requestId, int seconds = 300) {
    std::string fields = R"("requestType":"submit","gameWon":true,"moves":120,"gameTime":)" + std::to_string(seconds);
    if (!requestId.empty()) fields += R"(,"requestId":")" + requestId + "\"";
    return BasePayload(uid, fields);
}

TEST_F(RequestIds, AResentOrReplayedSubmitCountsOnceAndAnswersTheStatistics) {
    TempCredentials who = Player("p-once");
    Reply first = client_->Invoke(who, "Vozeruzaz-Core", Submit("p-once", "deal-1"));
    ASSERT_EQ(first.status, 200) << first.body;
    // The same bytes again (a retry) and the same id in a re-signed request (a durable resend).
    SignOverrides later;
    // A signing time one minute later gives another signature over the same body, so only the
    // request id can link it to the first.
    later.signingTime = clock_->NowSeconds() + 60;
    for (const SignOverrides& how : {SignOverrides{}, later}) {
        Reply again = client_->Invoke(who, "Vozeruzaz-Core", Submit("p-once", "deal-1"), "live", how);
        ASSERT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(again.Header("X-Amz-Function-Error"), "");
        EXPECT_EQ(boost::json::parse(again.body).at("played").as_int64(), 1) << again.body;
    }
    // Asks the server again, because a repeat could be answered with 1 while the stored count had
    // grown.
    EXPECT_EQ(Stats(who, "p-once").at("played").as_int64(), 1);

    // Other ids and requests without one each count.
    ASSERT_EQ(client_->Invoke(who, "Vozeruzaz-Core", Submit("p-once", "deal-2")).status, 200);
    // The times 301 and 302 make the two requests without an id different from each other. With
    // deal-1 and deal-2 that makes four games.
    ASSERT_EQ(client_->Invoke(who, "Vozeruzaz-Core", Submit("p-once", "", 301)).status, 200);
    ASSERT_EQ(client_->Invoke(who, "Vozeruzaz-Core", Submit("p-once", "", 302)).status, 200);
    EXPECT_EQ(Stats(who, "p-once").at("played").as_int64(), 4);

    // An id is the sender's: another identity's change with the same id is its own.
    TempCredentials other = Player("p-other");
    ASSERT_EQ(client_->Invoke(other, "Vozeruzaz-Core", Submit("p-other", "deal-1")).status, 200);
    EXPECT_EQ(Stats(other, "p-other").at("played").as_int64(), 1);
}

TEST_F(RequestIds, SimultaneousCopiesOfOneSubmitCountOnce) {
    TempCredentials who = Player("p-race");
    std::vector<std::thread> senders;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&] {
            // Each thread signs and sends through its own client, so the copies can reach the
            // server together.
            SignedClient client(url_);
            if (client.Invoke(who, "Vozeruzaz-Core", Submit("p-race", "race-1")).status == 200) ++answered;
        });
    for (auto& t : senders) t.join();
    // The copies that lose the race are answered with 200 as well, not refused; the count below
    // shows that just one was applied.
    EXPECT_EQ(answered.load(), 8);
    EXPECT_EQ(Stats(who, "p-race").at("played").as_int64(), 1);
}

TEST_F(RequestIds, AnOldDisplayNameReplayedKeepsTheNewerName) {
    TempCredentials who = Player("p-name");
    auto setName = [&](const std::string& name, const std::string& id) {
        return client_->Invoke(who, "Vozeruzaz-Core",
                               BasePayload("p-name", R"("requestType":"setDisplayName","name":")" + name +
                                                         R"(","requestId":")" + id + "\""));
    };
    ASSERT_EQ(setName("Alice", "n-1").status, 200);
    ASSERT_EQ(setName("Bob", "n-2").status, 200);
    // This arrives after Bob was stored. Applying it again would bring the old name back.
    Reply replay = setName("Alice", "n-1");
    ASSERT_EQ(replay.status, 200) << replay.body;
    // Answered as the first time, and the newer name stays.
    EXPECT_EQ(boost::json::parse(replay.body).at("displayName").as_string(), "Alice");
    EXPECT_EQ(Stats(who, "p-name").at("displayName").as_string(), "Bob");
}

// A function that knows nothing of request ids: the invoke route keeps the
// first reply and gives it to every repeat, and the change happens once.
TEST_F(RequestIds, AnyFunctionsChangeWithAnIdHappensOnceAndRepeatsGetTheFirstReply) {
    TempCredentials who = Player("p-groups");
    // Kept in one string so that the repeat carries exactly the same body.
    const std::string create =
        BasePayload("p-groups", R"("requestType":"create","groupName":"Aces","requestId":"g-1")");
    Reply first = client_->Invoke(who, "Vozeruzaz-Groups", create);
    ASSERT_EQ(first.status, 200) << first.body;
    // A failed function may still answer 200. Without this check the test could go on to compare
    // two equal error replies.
    ASSERT_EQ(first.Header("X-Amz-Function-Error"), "") << first.body;
    Reply again = client_->Invoke(who, "Vozeruzaz-Groups", create);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.body, first.body);
    Reply all = client_->Invoke(who, "Vozeruzaz-Groups", BasePayload("p-groups", R"("requestType":"getall")"));
    ASSERT_EQ(all.status, 200) << all.body;
    // The listing carries no request id, so it shows what is stored now: a second create would
    // make two groups.
    EXPECT_EQ(boost::json::parse(all.body).at("groups").as_array().size(), 1u) << all.body;
    // Another id is another change.
    Reply other =
        client_->Invoke(who, "Vozeruzaz-Groups",
                        BasePayload("p-groups", R"("requestType":"create","groupName":"Kings","requestId":"g-2")"));
    ASSERT_EQ(other.status, 200);
    EXPECT_NE(other.body, first.body);
}

TEST_F(RequestIds, SingleEventsWithAnIdAreStoredOnceAndBadIdsAreRefused) {
    TempCredentials who = Player("p-ev");
    // The id sits beside the event's own fields, as this payload is not built by BasePayload.
    const std::string event = R"({"UID":"p-ev","eventDescription":"Lobby_Ready","requestId":"ev-1"})";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(client_->Invoke(who, "Framework-RecordEventBatch", event).status, 200);
    // Three sends were all answered with 200, yet one event is stored for this identity.
    EXPECT_EQ(EventsStored(who.identityId), 1);

    // The values go in as raw JSON: a number, an empty string, one with a space, and one of 129
    // characters, just over the limit. The request is a "get", so a bad id is refused even when
    // nothing would change.
    for (const std::string& bad :
         std::vector<std::string>{"7", "\"\"", "\"has space\"", "\"" + std::string(129, 'a') + "\""}) {
        Reply r =
            client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-ev", R"("requestType":"get","requestId":)" + bad));
        EXPECT_EQ(r.status, 400) << bad << ": " << r.body;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), "InvalidRequestContentException");
    }
    // The longest id allowed: 128 characters pass where 129 failed.
    Reply longest =
        client_->Invoke(who, "Vozeruzaz-Core",
                        BasePayload("p-ev", R"("requestType":"get","requestId":")" + std::string(128, 'a') + "\""));
    EXPECT_EQ(longest.status, 200) << longest.body;
}

// Ids are kept for the retention time and then forgotten by the maintenance sweep.
TEST_F(RequestIds, TheSweepForgetsIdsPastTheirRetention) {
    // Works on a storage of its own instead of the server's, so the times can be small numbers and
    // the sweep can be called directly.
    auto storage = SqliteStorage::Open(FreshFolder("ids") / "s.db");
    ASSERT_TRUE(storage) << storage.error();
    Identity identity{"us-east-1:x", "pool", 0};
    ASSERT_TRUE((*storage)->CreateIdentity(identity));
    ASSERT_TRUE((*storage)->BindPlayer(identity.id, "u", "d", 0));
    auto record = [&](std::int64_t atMs) {
        // RecordGame is not handed the key. This object has to exist before the call, and it is
        // asked afterwards whether the change was a repeat.
        RequestOnce once(RequestKey{identity.id, "Core/submit", "r-1", atMs});
        // The function adds one game each time it is applied, so played counts the changes that
        // really took effect.
        auto s = (*storage)->RecordGame("u", GameResult{true, 1, 1, atMs}, [](const PlayerStats& p) {
            PlayerStats next = p;
            ++next.played;
            return next;
        });
        EXPECT_TRUE(s) << s.error();
        return once.Repeated();
    };
    EXPECT_FALSE(record(1000));
    EXPECT_TRUE(record(2000));
    // The id was first seen at 1000 and repeated at 2000. A limit of 1001 still removes it, so a
    // repeat does not renew the stored time.
    auto removed = (*storage)->DeleteRequestIdsBefore(1001);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 1);
    // With the id forgotten, the same request counts as new.
    EXPECT_FALSE(record(3000));
    // The calls at 1000 and 3000 counted and the one at 2000 did not, which makes two.
    EXPECT_EQ((*storage)->ReadStats("u")->played, 2);
}

}  // namespace
}  // namespace server::testing
