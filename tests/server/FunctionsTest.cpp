/*
 * Drives the functions Vozeruzaz-Core and Framework-RecordEventBatch through signed invocations
 * and checks the replies as well as what is kept afterwards. A function that rejects its input
 * still answers with status 200 and reports the failure in the X-Amz-Function-Error header, so the
 * header, not the status, tells success from failure. For player data, Stats reads the row back
 * after the calls. For events, the server is stopped first and the stored ones are counted per
 * identity.
 */
#include "server/functions/Statistics.hpp"
#include "tests/server/ServerFixture.hpp"

namespace server::testing {
namespace {

using Functions = ServerFixture;

// Returns bare fields without outer braces, because BasePayload takes them as a fragment.
// Submit(true, 100, 300) gives "requestType":"submit","gameWon":true,"moves":100,"gameTime":300.
std::string Submit(bool won, int moves, int seconds) {
    return std::string(R"("requestType":"submit","gameWon":)") + (won ? "true" : "false") +
           R"(,"moves":)" + std::to_string(moves) + R"(,"gameTime":)" + std::to_string(seconds);
}

TEST_F(Functions, StatisticsFollowTheSubmittedGames) {
    TempCredentials who = Player("p-stats");
    struct Game {
        bool won;
        int moves;
        int seconds;
    };
    // win, win, loss, win, win, win, abandoned saved game (a loss of 0 moves and 0 s)
    const Game games[] = {{true, 100, 300}, {true, 80, 200}, {false, 40, 90}, {true, 120, 400},
                          {true, 90, 250},  {true, 110, 200}, {false, 0, 0}};
    boost::json::value last;
    // Each reply carries the totals so far, so only the last one is kept. The order of the games
    // matters for the streaks.
    for (const Game& g : games) {
        Reply r = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-stats", Submit(g.won, g.moves, g.seconds)));
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        last = boost::json::parse(r.body);
    }
    EXPECT_EQ(last.at("played").as_int64(), 7);
    EXPECT_EQ(last.at("won").as_int64(), 5);
    EXPECT_NEAR(last.at("winRatio").to_number<double>(), 5.0 / 7.0, 1e-9);
    // The closing loss resets the current streak, while the best one stays at 3: the wins run 2,
    // then 3 after the first loss.
    EXPECT_EQ(last.at("currentStreak").as_int64(), 0);
    EXPECT_EQ(last.at("bestStreak").as_int64(), 3);
    EXPECT_EQ(last.at("averagetime").as_int64(), 270);  // (300+200+400+250+200)/5
    // Averages cover won games only: (100+80+120+90+110)/5 = 100. The 40 moves of the lost game
    // would pull the figure down.
    EXPECT_NEAR(last.at("averageMoves").to_number<double>(), 100.0, 1e-9);
    EXPECT_EQ(last.at("bestTime").at("time").as_int64(), 200);
    const auto& times = last.at("bestTimes").as_array();
    ASSERT_EQ(times.size(), 5u);
    std::vector<std::int64_t> seconds;
    for (const auto& t : times) seconds.push_back(t.at("time").as_int64());
    // Sorted from fastest to slowest, and equal times are both kept, so 200 appears twice.
    EXPECT_EQ(seconds, (std::vector<std::int64_t>{200, 200, 250, 300, 400}));
    EXPECT_EQ(std::string(times[0].at("date").as_string()), stats::DateText(clock_->NowMs()));
    EXPECT_EQ(std::string(last.at("serverDate").as_string()).substr(0, 10), stats::DateText(clock_->NowMs()));

    // The row survives a restart.
    RestartServer();
    // The same credentials must still be accepted after the restart, and the figures now have to
    // come from storage.
    auto reread = Stats(who, "p-stats");
    EXPECT_EQ(reread.at("played"), last.at("played"));
    EXPECT_EQ(reread.at("bestTimes"), last.at("bestTimes"));
}

TEST_F(Functions, NewPlayersHaveNoBestTimeAtAll) {
    TempCredentials who = Player("p-new");
    auto stats = Stats(who, "p-new");
    EXPECT_EQ(stats.at("played").as_int64(), 0);
    // With no games played the ratio is defined as 0, not the result of a division by zero.
    EXPECT_EQ(stats.at("winRatio").to_number<double>(), 0.0);
    // Absent rather than null: the client shows "--" only when there is no record.
    EXPECT_FALSE(stats.as_object().contains("bestTime"));
    EXPECT_TRUE(stats.at("bestTimes").as_array().empty());
}

TEST_F(Functions, SubmitsWithImpossibleFiguresAreFunctionErrors) {
    TempCredentials who = Player("p-bad");
    // Each entry breaks one thing: gameWon missing, negative moves, negative time, a time that is
    // too large, text in place of a boolean, and a fractional move count.
    const std::string bad[] = {
        R"("requestType":"submit","moves":10,"gameTime":10)",
        R"("requestType":"submit","gameWon":true,"moves":-1,"gameTime":10)",
        R"("requestType":"submit","gameWon":true,"moves":10,"gameTime":-5)",
        R"("requestType":"submit","gameWon":true,"moves":10,"gameTime":99999999999)",
        R"("requestType":"submit","gameWon":"yes","moves":10,"gameTime":10)",
        R"("requestType":"submit","gameWon":true,"moves":1.5,"gameTime":10)",
    };
    for (const std::string& fields : bad) {
        Reply r = client_->Invoke(who, "Vozeruzaz-Core", BasePayload("p-bad", fields));
        EXPECT_EQ(r.status, 200) << fields;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "Unhandled") << fields;
        EXPECT_FALSE(boost::json::parse(r.body).at("errorMessage").as_string().empty()) << fields;
    }
    // A refused submit must leave no trace, not even in the number of games played.
    EXPECT_EQ(Stats(who, "p-bad").at("played").as_int64(), 0);
}

TEST_F(Functions, DisplayNamesAreCheckedAndKept) {
    TempCredentials who = Player("p-name");
    struct Case {
        std::string name;
        bool accepted;
        std::string stored;
    };
    // Outer spaces are trimmed before the name is judged, so a name of spaces counts as empty. The
    // name errorMessage must not make a good reply look like a failure. The longest accepted name
    // here has 16 characters; seventeen-chars-no has 18.
    const Case cases[] = {
        {"  Ann  ", true, "Ann"},
        {"Zoë \xf0\x9f\x83\x8f", true, "Zoë \xf0\x9f\x83\x8f"},
        {"errorMessage", true, "errorMessage"},
        {"", false, ""},
        {"    ", false, ""},
        {"sixteen-chars-ok", true, "sixteen-chars-ok"},
        {"seventeen-chars-no", false, ""},
        {"tab\there", false, ""},
        // Other players see the name: nothing that a text renderer could read as markup.
        {"<b>Boss</b>", false, ""},
        {"{0} wins", false, ""},
    };
    std::string expected = "";
    for (const Case& c : cases) {
        // Serializing adds the quotes and escapes, so the tab arrives as valid JSON and it is the
        // function that refuses it, not the parser.
        const std::string name = boost::json::serialize(boost::json::value(boost::json::string(c.name)));
        Reply r = client_->Invoke(who, "Vozeruzaz-Core",
                                  BasePayload("p-name", R"("requestType":"setDisplayName","name":)" + name));
        ASSERT_EQ(r.status, 200) << c.name << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error").empty(), c.accepted) << c.name << ": " << r.body;
        // A refused name must leave the previous one in place, so the expectation moves on only
        // with accepted names. After errorMessage, the two empty cases still expect errorMessage.
        if (c.accepted) expected = c.stored;
        EXPECT_EQ(std::string(Stats(who, "p-name").at("displayName").as_string()), expected) << c.name;
    }
    // Text that is not UTF-8 is not JSON: refused before the function runs.
    Reply broken = client_->Invoke(who, "Vozeruzaz-Core",
                                   BasePayload("p-name", "\"requestType\":\"setDisplayName\",\"name\":\"\xc3\x28\""));
    // The byte c3 opens a two-byte character, but 28 is a plain bracket and cannot complete it. A
    // real 400 comes back here, unlike the 200 with an error header above.
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(std::string(Stats(who, "p-name").at("displayName").as_string()), expected);
}

TEST_F(Functions, EventBatchesAreStoredOncePerBatch) {
    TempCredentials who = Player("p-events");
    auto other = client_->NewPlayerCredentials();
    ASSERT_TRUE(other);
    auto send = [&](const TempCredentials& as, const std::string& body) {
        Reply r = client_->Invoke(as, "Framework-RecordEventBatch", body);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        return boost::json::parse(r.body);
    };
    const std::string event = R"({"UID":"p-events","eventDescription":"Transition","location":"Game"})";
    // The same event stands twice in one batch and both count; only whole batches are compared for
    // duplicates.
    const std::string withId = R"({"batchId":"b-1","events":[)" + event + "," + event + "]}";
    const std::string withoutId = R"({"events":[)" + event + R"(,{"UID":"p-events","eventDescription":"Hint"}]})";

    EXPECT_EQ(send(who, withId).at("duplicate").as_bool(), false);
    EXPECT_EQ(send(who, withId).at("duplicate").as_bool(), true);  // resent after a lost answer
    EXPECT_EQ(send(who, withoutId).at("duplicate").as_bool(), false);
    // Without a batchId, an identical body from the same identity is still recognised as a repeat.
    EXPECT_EQ(send(who, withoutId).at("duplicate").as_bool(), true);
    // Single events carry no batch: a repeated event is a new event.
    send(who, event);
    send(who, event);
    // Another identity's batch id is its own.
    EXPECT_EQ(send(*other, withId).at("duplicate").as_bool(), false);

    StopServer();
    // The first batch counts once with 2 events, the second once with 2, and the two single events
    // 1 each, which makes 6. Repeats add nothing.
    EXPECT_EQ(EventsStored(who.identityId), 2 + 2 + 1 + 1);
    EXPECT_EQ(EventsStored(other->identityId), 2);
}

TEST_F(Functions, MalformedEventBatchesAreRefusedWhole) {
    TempCredentials who = Player("p-badevents");
    // The second and third bodies begin with a good event, so a count of zero below shows that a
    // batch is not stored up to its first bad entry.
    const std::string bad[] = {
        R"({"events":{"eventDescription":"x"}})",
        R"({"events":[{"eventDescription":"ok"}, 7]})",
        R"({"events":[{"eventDescription":"ok"}, {"location":"no description"}]})",
        R"({"batchId":"has space","events":[]})",
        R"({"batchId":42,"events":[]})",
        R"([1,2,3])",
    };
    for (const std::string& body : bad) {
        Reply r = client_->Invoke(who, "Framework-RecordEventBatch", body);
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "Unhandled") << body;
    }
    StopServer();
    EXPECT_EQ(EventsStored(who.identityId), 0);
}

}  // namespace
}  // namespace server::testing
