// The statistics client against the real back end on loopback (the server
// computes the statistics), and its error paths.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "game/stats/CoreManager.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "tests/common/fixtures/RecordingServerFunctions.hpp"

namespace {

using game::stats::Core;
using game::stats::CoreManager;
using game::stats::CoreSubmitPayload;

struct Popup {
    std::string context, message;
};

// CoreManager is driven through static calls, so it is reset before and after each test to keep
// one test's statistics, queue and hooks out of the next. Popups are collected here instead of
// shown, which lets a test assert both that an error was reported and that none was.
class CoreManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreManager::Reset();
        CoreManager::SetErrorPopup([this](const std::string& c, const std::string& m) { popups.push_back({c, m}); });
    }
    void TearDown() override { CoreManager::Reset(); }

    // The request id is left unset; a test that needs a known one fills it in on the returned
    // payload.
    static CoreSubmitPayload Game(bool won, int moves, int seconds) {
        CoreSubmitPayload p;
        p.gameWon = won;
        p.moves = moves;
        p.gameTime = seconds;
        return p;
    }
    std::vector<Popup> popups;
};

// Adds the back end on top of the base set-up, which has to run first so that the popup handler is
// in place before the first request. Answers arrive only while the harness is pumped, hence the
// PumpUntil after each call.
class CoreManagerOnServer : public CoreManagerTest {
protected:
    void SetUp() override {
        CoreManagerTest::SetUp();
        h.AddServerlessController();
    }
    // Submits and waits for the answer; the statistics the server sent.
    Core Submit(bool won, int moves, int seconds) {
        std::optional<Core> got;
        CoreManager::SubmitCore(Game(won, moves, seconds), [&](const Core& c) { got = c; });
        // A popup also ends the wait, so a reported error does not have to run into the pump's own
        // limit. The caller then gets a default Core, and its own expectations fail instead of an
        // empty optional being read.
        EXPECT_TRUE(h.PumpUntil([&] { return got.has_value() || !popups.empty(); }));
        return got.value_or(Core{});
    }
    fixtures::FrameworkHarness h;
};

// One loss followed by two wins, chosen so that a figure which wrongly included the lost game
// would come out different.
TEST_F(CoreManagerOnServer, TheServerComputesTheStatisticsFromSubmittedGames) {
    std::vector<std::string> order;
    auto sub = CoreManager::Subscribe([&](const Core&) { order.push_back("subscriber"); });
    Submit(false, 10, 50);
    Submit(true, 96, 125);
    // Drops the subscriber calls made by the first two submits, so that the order below covers the
    // third answer alone.
    order.clear();
    std::optional<Core> last;
    CoreManager::SubmitCore(Game(true, 80, 300), [&](const Core& c) {
        order.push_back("continuation");
        last = c;
    });
    ASSERT_TRUE(h.PumpUntil([&] { return last.has_value(); }));
    // The submitter's continuation runs before the subscribers, and each runs once for the answer.
    EXPECT_EQ(order, (std::vector<std::string>{"continuation", "subscriber"}));
    const Core& c = *last;
    EXPECT_EQ(c.played, 3);
    EXPECT_EQ(c.won, 2);
    // Two wins in three games; the tolerance leaves room for a ratio rounded to four decimals,
    // such as 0.6667.
    EXPECT_NEAR(c.winRatio, 2.0 / 3.0, 1e-4);
    ASSERT_TRUE(c.bestTime);
    // The lost game lasted only 50 seconds, so a best time of 125 shows that losses are left out.
    EXPECT_EQ(c.bestTime->time, 125);
    EXPECT_EQ(c.averagetime, 213);  // (125 + 300) / 2, rounded by the server
    // (96 + 80) / 2 = 88 over the wins; with the lost game's 10 moves it would be 186 / 3 = 62.
    EXPECT_FLOAT_EQ(c.averageMoves, 88);
    // The loss came first, so both wins belong to one unbroken streak.
    EXPECT_EQ(c.currentStreak, 2);
    EXPECT_EQ(c.bestStreak, 2);
    ASSERT_EQ(c.bestTimes.size(), 2u);
    // Fastest first: 125 is at index 0 and 300 follows, with no entry for the loss.
    EXPECT_EQ(c.bestTimes[1].time, 300);
    ASSERT_TRUE(CoreManager::core());
    EXPECT_EQ(CoreManager::core()->played, 3);
    EXPECT_TRUE(popups.empty());
}

// The second argument of GetCore subscribes the callback and the third forces a fetch. The three
// counters follow one caller for each combination used here, and every later answer must raise the
// subscribed ones by exactly one.
TEST_F(CoreManagerOnServer, SubscribersHearEachAnswerOnce) {
    int early = 0, forced = 0, immediate = 0;
    // Before any statistics: nothing now, the first answer calls it.
    CoreManager::GetCore([&](const Core&) { ++early; }, true, false);
    EXPECT_EQ(early, 0);
    CoreManager::UpdateCore();
    ASSERT_TRUE(h.PumpUntil([&] { return early == 1; }));

    // A forcing subscriber hears its own fetch once, as a subscriber.
    CoreManager::GetCore([&](const Core&) { ++forced; }, true, true);
    ASSERT_TRUE(h.PumpUntil([&] { return forced >= 1; }));
    // Pumps on after the first call, so that a second delivery of the same answer would have time
    // to show up.
    h.Pump(20);
    EXPECT_EQ(forced, 1);
    // The forced fetch reaches the earlier subscriber too: one call from UpdateCore and one from
    // this answer.
    EXPECT_EQ(early, 2);

    // Held statistics go at once to a caller that does not force.
    CoreManager::GetCore([&](const Core&) { ++immediate; }, false, false);
    // Checked without pumping, because the callback has to run inside GetCore itself when
    // statistics are already held.
    EXPECT_EQ(immediate, 1);
    CoreManager::UpdateCore();
    ASSERT_TRUE(h.PumpUntil([&] { return forced == 2; }));
    EXPECT_EQ(early, 3);
    // This caller did not subscribe, so the new answer passes it by while the two subscribers go
    // up by one.
    EXPECT_EQ(immediate, 1);
}

TEST_F(CoreManagerOnServer, DisplayNameIsSetAndComesBackWithTheStatistics) {
    bool named = false;
    CoreManager::SetName("Ann", [&] { named = true; });
    ASSERT_TRUE(h.PumpUntil([&] { return named; }));
    std::optional<Core> got;
    // The continuation of SetName carries no statistics, so the name is read back with a forced
    // fetch; held figures could predate the change.
    CoreManager::GetCore([&](const Core& c) { got = c; }, false, true);
    ASSERT_TRUE(h.PumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->displayName, "Ann");
}

TEST_F(CoreManagerOnServer, AFailedSubmitIsQueuedNotFatalAndKeepsTheHeldStatistics)
{
    // One answered win first, so that there are held statistics for the failed submit to leave
    // alone.
    Submit(true, 50, 90);
    ASSERT_TRUE(CoreManager::core());
    int told = 0;
    auto sub = CoreManager::Subscribe([&](const Core&) { ++told; });
    // From here on requests find no server, which makes the next submit fail in transport.
    h.server()->Stop();
    bool continued = false, queued = false;
    CoreManager::SubmitCore(
        Game(true, 60, 100), [&](const Core&) { continued = true; }, [&] { queued = true; });
    ASSERT_TRUE(h.PumpUntil([&] { return queued; }));
    EXPECT_TRUE(popups.empty());
    // The two callbacks exclude each other here: a queued game reports through the second and
    // never reaches the continuation meant for an answer.
    EXPECT_FALSE(continued);
    EXPECT_EQ(told, 0);
    // The client does not add the queued game to the held figures by itself; they change only with
    // an answer from the server.
    EXPECT_EQ(CoreManager::core()->played, 1);
    EXPECT_EQ(CoreManager::pendingSubmits(), 1u);
}

// A resend whose first reply was lost carries the same id: the server counts
// the game once.
TEST_F(CoreManagerOnServer, ASubmitSentTwiceWithOneIdCountsOnce)
{
    CoreSubmitPayload game = Game(true, 40, 70);
    game.requestId = "deal-0123456789abcdef";
    for (int i = 0; i < 2; ++i) {
        std::optional<Core> got;
        CoreManager::SubmitCore(game, [&](const Core& c) { got = c; });
        ASSERT_TRUE(h.PumpUntil([&] { return got.has_value(); }));
        // The repeat must be answered like the first send, with the count still at 1, and not
        // merely be ignored.
        EXPECT_EQ(got->played, 1) << "send " << i;
    }
    // A game submitted without a preset id is new to the server and raises the count, so the
    // repeat was recognised by its id and not by being a second submit.
    EXPECT_EQ(Submit(false, 5, 6).played, 2);
}

TEST_F(CoreManagerOnServer, TheStartUpFetchReportsFailuresToItsCallerNotThePopup) {
    std::optional<std::string> ok;
    // One callback serves both outcomes: an empty string means success, any other text is the
    // error.
    CoreManager::FetchForStartup([&](const std::string& e) { ok = e; });
    ASSERT_TRUE(h.PumpUntil([&] { return ok.has_value(); }));
    EXPECT_EQ(*ok, "");
    h.server()->Stop();
    std::optional<std::string> failed;
    CoreManager::FetchForStartup([&](const std::string& e) { failed = e; });
    ASSERT_TRUE(h.PumpUntil([&] { return failed.has_value(); }));
    EXPECT_FALSE(failed->empty());
    EXPECT_TRUE(popups.empty());
}

// A recording back end in place of the serverless one, to answer with
// damaged replies the real server never sends.
class CoreManagerReplies : public CoreManagerTest {
protected:
    // Requests stay in the recorder's list until a test answers them by index with Succeed or
    // Fail. The callbacks run inside that call, so these tests need no pumping and can check the
    // outcome on the next line.
    void SetUp() override {
        CoreManagerTest::SetUp();
        Ostrel::OstrelCommon::SetServerInterface(aws);
    }
    fixtures::FrameworkHarness h{fixtures::WithoutServer()};
    std::shared_ptr<fixtures::RecordingServerFunctions> aws =
        std::make_shared<fixtures::RecordingServerFunctions>(Ostrel::ServerRequestType::AWS);
};

// Runs each call against each kind of bad reply: a failed request, a JSON null, a number sent as
// text, and no text at all. Every combination that is not skipped must give one popup and leave
// the continuation, the subscribers and the held statistics untouched.
TEST_F(CoreManagerReplies, DamagedRepliesAndErrorsEndInThePopupWithTheirContext) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* context;
    };
    int continued = 0;
    const std::vector<Case> calls = {
        {"get", [&] { CoreManager::GetCore([&](const Core&) { ++continued; }, false, true); }, "getstatscallback"},
        {"setName", [&] { CoreManager::SetName("x", [&] { ++continued; }); }, "setName"},
    };
    struct Reply {
        bool fail;
        const char* text;
    };
    const std::vector<Reply> replies = {
        {true, "Function timed out"}, {false, "null"}, {false, "{\"played\":\"many\"}"}, {false, ""},
    };
    int told = 0;
    auto sub = CoreManager::Subscribe([&](const Core&) { ++told; });
    for (const Case& c : calls) {
        for (const Reply& r : replies) {
            // A name change answers with any text; only a failure or no text is an error.
            if (std::string(c.name) == "setName" && !r.fail && std::string(r.text) != "") continue;
            // Cleared on every round, so that the size check below counts this reply's popup
            // alone.
            popups.clear();
            c.call();
            ASSERT_FALSE(aws->calls.empty());
            // The call just made is the last one recorded, whatever the earlier rounds left in the
            // list.
            const std::size_t i = aws->calls.size() - 1;
            if (r.fail)
                aws->Fail(i, r.text);
            else
                aws->Succeed(i, r.text);
            ASSERT_EQ(popups.size(), 1u) << c.name << " / " << r.text;
            EXPECT_EQ(popups[0].context, c.context);
            EXPECT_FALSE(popups[0].message.empty());
        }
    }
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(told, 0);
    // Checked after all the rounds: a damaged reply must not be kept as statistics, not even as
    // default figures.
    EXPECT_FALSE(CoreManager::core());
}

// Submits that fail wait in the store and go again, oldest first and with
// their own ids, when the back end is reachable; a background fetch that
// fails is only logged.
TEST_F(CoreManagerReplies, FailedSubmitsWaitAndAreSentAgainWithTheirIds)
{
    bool online = true;
    CoreManager::SetOnlineCheck([&] { return online; });
    int told = 0, queued = 0;
    auto sub = CoreManager::Subscribe([&](const Core&) { ++told; });
    // One submit brings its own id and the next has none, so the queue must keep the first and
    // make up the second.
    CoreSubmitPayload first = Game(true, 10, 20);
    first.requestId = "deal-a";
    CoreManager::SubmitCore(first, {}, [&] { ++queued; });
    aws->Fail(0, "Couldn't connect to server");
    CoreManager::SubmitCore(Game(false, 3, 4), {}, [&] { ++queued; });
    aws->Succeed(1, "null");  // a damaged answer is no answer either
    EXPECT_EQ(queued, 2);
    EXPECT_TRUE(popups.empty());
    ASSERT_EQ(CoreManager::pendingSubmits(), 2u);
    // The queue is a JSON array in the local preferences with the oldest submit first, so index 0
    // is the game sent first.
    const auto stored = boost::json::parse(Ostrel::LocalPrefs::GetString(CoreManager::kPendingKey)).as_array();
    EXPECT_EQ(stored[0].at("requestId"), "deal-a");
    // Kept for later, to prove that the resend uses the id already stored and not a new one.
    const std::string secondId(stored[1].at("requestId").as_string());
    EXPECT_FALSE(secondId.empty());

    // Offline nothing goes; back online the oldest goes first, then the next.
    online = false;
    CoreManager::ResendPending();
    EXPECT_EQ(aws->calls.size(), 2u);
    online = true;
    Ostrel::OfflineController::OnOnlineRestored().Raise();
    // Three calls and not four: only the oldest goes out when the connection returns, and the next
    // one waits for its answer.
    ASSERT_EQ(aws->calls.size(), 3u);
    EXPECT_EQ(boost::json::parse(*aws->calls[2].body).at("requestId"), "deal-a");
    aws->Succeed(2, R"({"played":1,"won":1})");
    EXPECT_EQ(told, 1);
    // The answer to the first resend is what sends the second, with no further prompt from the
    // test.
    ASSERT_EQ(aws->calls.size(), 4u);
    EXPECT_EQ(boost::json::parse(*aws->calls[3].body).at("requestId").as_string(), secondId);
    aws->Succeed(3, R"({"played":2,"won":1})");
    EXPECT_EQ(CoreManager::pendingSubmits(), 0u);
    EXPECT_EQ(CoreManager::core()->played, 2);
    EXPECT_TRUE(popups.empty());

    // A submit the server keeps refusing is dropped, not sent for ever.
    CoreManager::SubmitCore(Game(true, 1, 1), {});
    aws->Fail(aws->calls.size() - 1, "refused");
    // Starts at 1 because the first send already counts as an attempt. With a limit of 3, for
    // instance, there would be two resends.
    for (int i = 1; i < CoreManager::kMaxSendAttempts; ++i) {
        // The submit must still be waiting before each resend, so it is dropped at the last
        // refusal and not earlier.
        ASSERT_EQ(CoreManager::pendingSubmits(), 1u) << i;
        CoreManager::ResendPending();
        aws->Fail(aws->calls.size() - 1, "refused");
    }
    EXPECT_EQ(CoreManager::pendingSubmits(), 0u);

    // Unlike a forced GetCore, a failed UpdateCore stays out of the popup.
    CoreManager::UpdateCore();
    aws->Fail(aws->calls.size() - 1, "Couldn't connect to server");
    EXPECT_TRUE(popups.empty());
}

TEST_F(CoreManagerReplies, TheConnectedWalletGoesWithGetAndSubmitButNotTheNameChange) {
    CoreManager::SetWalletIdentity([] { return CoreManager::WalletIdentity{"0xabc", "nft-7"}; });
    CoreManager::UpdateCore();
    CoreManager::SubmitCore(Game(true, 3, 4), {});
    CoreManager::SetName("Ann", {});
    // The three requests go out without waiting for one another's replies, so the index gives the
    // kind: 0 fetches, 1 submits, 2 sets the name.
    ASSERT_EQ(aws->calls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto body = boost::json::parse(*aws->calls[i].body).as_object();
        EXPECT_EQ(aws->calls[i].endpoint, "Vozeruzaz-Core");
        if (i < 2) {
            EXPECT_EQ(body.at("walletAddress"), "0xabc");
            EXPECT_EQ(body.at("nftID"), "nft-7");
        } else {
            // The field is sent as null and not left out; at() would throw on a missing key.
            EXPECT_TRUE(body.at("walletAddress").is_null());
            EXPECT_EQ(body.at("requestType"), "setDisplayName");
            EXPECT_EQ(body.at("name"), "Ann");
        }
    }
    const auto submit = boost::json::parse(*aws->calls[1].body).as_object();
    EXPECT_EQ(submit.at("requestType"), "submit");
    EXPECT_EQ(submit.at("gameWon"), true);
    EXPECT_EQ(submit.at("moves"), 3);
    EXPECT_EQ(submit.at("gameTime"), 4);
}

TEST_F(CoreManagerReplies, GivingUpIsSubmittedOnlyWhileOnline) {
    bool online = false;
    CoreManager::SetOnlineCheck([&] { return online; });
    auto* holder = h.world().CreateObject("CoreManager");
    auto& manager = holder->AddComponent<CoreManager>();
    // The manager reads moves and seconds through these hooks when the game is given up, so the
    // test needs no running game.
    manager.getStepCount = [] { return 42; };
    manager.getTimeCount = [] { return 310; };
    manager.submitGameLost();
    EXPECT_TRUE(aws->calls.empty());
    online = true;
    manager.submitGameLost();
    // One call and not two: the attempt made offline was not held back to go out with this one.
    ASSERT_EQ(aws->calls.size(), 1u);
    const auto body = boost::json::parse(*aws->calls[0].body).as_object();
    EXPECT_EQ(body.at("gameWon"), false);
    EXPECT_EQ(body.at("moves"), 42);
    EXPECT_EQ(body.at("gameTime"), 310);
}

}  // namespace
