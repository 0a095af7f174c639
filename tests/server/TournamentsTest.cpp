// "Vozeruzaz-Tournaments" on a real server: seeds, standings, the replay of
// won records, and the prizes at the end.

#include "base/json/Records.hpp"
#include "game/rules/json/RulesJson.hpp"
#include "tests/game/rules/WonRecord.hpp"
#include "tests/server/LedgerProbe.hpp"
#include "tests/server/ServerFixture.hpp"

#include <fstream>

namespace server::testing {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// A server whose one tournament, "sprint", started a minute ago and runs an
// hour; requests are signed on the server's clock so it can be moved on.
class Tournaments : public ServerFixture {
protected:
    // Writes the tournament file into a folder of its own, points the server's options at it and
    // keeps the expected start and end for the tests to compare.
    void Tune(ServerOptions& options) override {
        config_ = FreshFolder("tournament-config");
        const std::int64_t now = clock_->NowMs();
        // The minute of the UTC day, one before the current one. At 10:30:20 this gives 629,
        // written as "10:29", and startMs_ becomes 10:29:00, 80 seconds ago. At 00:00:30 the
        // modulo gives 1439, "23:59", while startMs_ falls on the previous day, so the two still
        // agree.
        const std::int64_t minute = (now / kMinuteMs - 1) % (24 * 60);
        char start[16];
        std::snprintf(start, sizeof start, "%02d:%02d", static_cast<int>(minute / 60), static_cast<int>(minute % 60));
        startMs_ = (now / kMinuteMs - 1) * kMinuteMs;
        endMs_ = startMs_ + 60 * kMinuteMs;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. The {{baseUrl}} marks are expected back as the server's own URL in the
        // replies.
        std::ofstream(config_ / "tournaments.json") << R"({"timeSlackSeconds":60,"maxRecordEntries":3000,
            "tournaments":[{"type":"sprint","recurrence":"daily","startUtc":")"
                                                    << start << R"(","durationMinutes":60,
            "prizesSats":[700,300],"prize":{"name":"Sprint","buttonText":"Sprint","image":"{{baseUrl}}/p.png"},
            "rules":"Win fast.","cardBack":"{{baseUrl}}/public/tournament-back.png"}]})";
        options.configDir = config_;
        options.adjustSettings = [](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            // Thirty days, so credentials taken at the start of a test outlast the clock jumps of
            // an hour and more.
            s.credentialLifetimeSeconds = 30 * 24 * 3600;
        };
    }
    void TearDown() override {
        // The base fixture is torn down before its configuration folder goes; the error code keeps
        // a failed removal from throwing.
        ServerFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(config_, ec);
    }

    // `fields` is a run of JSON members without the outer braces, so callers can append further
    // members to it, as the oversized bodies do with "padding".
    Reply Call(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        SignOverrides now;
        now.signingTime = clock_->NowSeconds();
        return client_->Invoke(who, "Vozeruzaz-Tournaments", BasePayload(uid, fields), "live", now);
    }
    // Both checks are needed, since a refused call can still come back with status 200 and show
    // its failure only in the header. Asking does not consume the seed, so repeated calls return
    // the same one.
    boost::json::object Get(const TempCredentials& who, const std::string& uid) {
        Reply r = Call(who, uid, R"("action":"get")");
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        return boost::json::parse(r.body).as_object();
    }
    static std::int64_t Seed(const boost::json::object& reply) { return reply.at("seed").as_int64(); }
    // The player's standing in "sprint", or null.
    static boost::json::value Stats(const boost::json::object& reply) {
        for (const auto& t : reply.at("tournaments").as_array())
            if (t.at("type") == "sprint") {
                // Returned by value, so the standing outlives the reply it was read from. A listed
                // tournament without "userStats", as before the first game, ends in the null
                // below.
                if (const auto* s = t.as_object().if_contains("userStats")) return *s;
            }
        return nullptr;
    }
    // Also 0 once the tournament is no longer listed, so after the end a win cannot be seen here;
    // the grace test watches the seed instead.
    static std::int64_t Wins(const boost::json::object& reply) {
        boost::json::value s = Stats(reply);
        return s.is_null() ? 0 : s.at("wins").as_int64();
    }
    // `gameData` is spliced in as raw JSON, so "null" becomes a JSON null and not a string. The
    // start date names the instance the result is for.
    std::string Result(bool won, std::int64_t seed, std::int64_t moves, std::int64_t seconds,
                       const std::string& gameData) {
        return R"("action":"addStats","type":"sprint","startDate":)" + std::to_string(startMs_) + R"(,"moves":)" +
               std::to_string(moves) + R"(,"time":)" + std::to_string(seconds) + R"(,"won":)" +
               (won ? "true" : "false") + R"(,"gameData":)" + gameData + R"(,"seed":)" + std::to_string(seed);
    }
    // A lost game without a record; moves and time are both sent as -1.
    std::string Abandon(std::int64_t seed) { return Result(false, seed, -1, -1, "null"); }
    static std::string Json(const rules::GameRecord& record) { return rules::GameRecordJson(record); }

    // Abandons deals until the issued seed's deal is one the solver wins.
    golden::WonDeal WinnableIssuedDeal(const TempCredentials& who, const std::string& uid) {
        // Each round reads the issued seed and tries the solver on it. A win returns before
        // anything is reported, so that seed is still open for the caller. Otherwise the abandon
        // consumes it and the next round gets another, adding one to the player's games played.
        for (int i = 0; i < 30; ++i) {
            const std::int64_t seed = Seed(Get(who, uid));
            if (auto won = golden::WinSeed(seed)) return *won;
            Call(who, uid, Abandon(seed));
        }
        // This failure does not end the test: the caller gets an empty deal, which is why tests
        // check the seed against 0 before going on.
        ADD_FAILURE() << "no winnable issued deal";
        return {};
    }

    // Reads the ledger in the database directly instead of asking the server. A database that does
    // not open gives -1, so it cannot pass for an empty balance.
    std::int64_t Balance(const std::string& uid) {
        auto db = OpenDatabase();
        return db ? server::testing::LedgerBalance(*db, uid) : -1;
    }

    std::filesystem::path config_;
    std::int64_t startMs_ = 0;
    std::int64_t endMs_ = 0;
};

TEST_F(Tournaments, ListsTheRunningInstanceAndKeepsOneSeedUntilAResultConsumesIt) {
    TempCredentials who = Player("t-seed");
    auto first = Get(who, "t-seed");
    ASSERT_EQ(first.at("tournaments").as_array().size(), 1u);
    const auto& info = first.at("tournaments").as_array()[0].as_object();
    EXPECT_EQ(info.at("startDate").as_int64(), startMs_);
    EXPECT_EQ(info.at("endDate").as_int64(), endMs_);
    EXPECT_EQ(info.at("cardBack").as_string(), url_ + "/public/tournament-back.png");
    EXPECT_EQ(info.at("prize").at("image").as_string(), url_ + "/p.png");
    EXPECT_FALSE(info.contains("userStats"));
    EXPECT_FALSE(first.at("userInfoCollected").as_bool());
    const std::int64_t seed = Seed(first);
    EXPECT_GE(seed, rules::kTournamentSeedMin);
    EXPECT_LE(seed, rules::kTournamentSeedMax);
    // Leaving and coming back gives the same deal.
    EXPECT_EQ(Seed(Get(who, "t-seed")), seed);

    // An abandoned deal is a played game and consumes the seed; a copy of the report counts nothing more.
    Reply abandoned = Call(who, "t-seed", Abandon(seed));
    // The reply to a result has the shape of a "get" reply and already carries the next seed, so
    // the same helpers read it.
    auto after = boost::json::parse(abandoned.body).as_object();
    EXPECT_EQ(Stats(after).at("gamesPlayed").as_int64(), 1);
    EXPECT_EQ(Wins(after), 0);
    const std::int64_t next = Seed(after);
    EXPECT_NE(next, seed);
    Call(who, "t-seed", Abandon(seed));
    auto again = Get(who, "t-seed");
    EXPECT_EQ(Seed(again), next);
    EXPECT_EQ(Stats(again).at("gamesPlayed").as_int64(), 1);

    // Once the hour is over the instance is no longer listed.
    clock_->Advance(std::chrono::milliseconds(endMs_ - clock_->NowMs() + 1));
    EXPECT_TRUE(Get(who, "t-seed").at("tournaments").as_array().empty());
}

// Sends one forged report after another against a single open seed, requiring each to leave it
// open, and only then the honest one. The order matters: an accepted report would consume the seed
// the remaining cases rely on.
TEST_F(Tournaments, AnHonestWinCountsOnceAndForgedOnesChangeNothing) {
    TempCredentials victim = Player("t-honest");
    TempCredentials other = Player("t-other");
    const golden::WonDeal won = WinnableIssuedDeal(victim, "t-honest");
    const golden::WonDeal othersWin = WinnableIssuedDeal(other, "t-other");
    ASSERT_NE(won.seed, 0);
    ASSERT_NE(othersWin.seed, 0);
    const int counted = won.countedMoves;
    // Comfortably slower than five moves a second: 120 counted moves give 64 seconds, where the
    // limit is 24. The clock then moves by the same amount, so the seed has been out at least as
    // long as the game claims to have lasted.
    const std::int64_t seconds = counted / 5 + 40;
    clock_->Advance(std::chrono::seconds(seconds));

    // Each case changes its own copy, so it differs from the honest record in one respect only.
    auto tamperedRecord = [&](auto tamper) {
        rules::GameRecord r = won.record;
        tamper(r);
        return Json(r);
    };
    // Forged results are answered with 200 and simply not counted, hence the default; only the
    // oversized bodies expect another status.
    struct Case {
        const char* what;
        std::string fields;
        int status = 200;
    };
    const std::string honest = Json(won.record);
    const Case cases[] = {
        {"a seed that was not issued", Result(true, won.seed + 1, counted, seconds, honest)},
        {"another player's seed and record",
         Result(true, othersWin.seed, othersWin.countedMoves, seconds, Json(othersWin.record))},
        {"an altered initial state", Result(true, won.seed, counted, seconds, tamperedRecord([](rules::GameRecord& r) {
                                                // Swapping two stock cards leaves a full deck, but
                                                // no longer the deal that belongs to the seed.
                                                std::swap(r.initialState.DecksRecord[rules::kStock].CardsRecord[0],
                                                          r.initialState.DecksRecord[rules::kStock].CardsRecord[5]);
                                            }))},
        {"an illegal move", Result(true, won.seed, counted, seconds, tamperedRecord([](rules::GameRecord& r) {
                                       for (auto& m : r.moves)
                                           if (rules::isFoundation(m.targetDeck)) {
                                               // The first move to a foundation now names the next
                                               // card. The modulo keeps the number within 0 to 51,
                                               // with 51 becoming 0, so the replay has to object to
                                               // the move and not to a number out of range.
                                               m.card.CardNumber = (m.card.CardNumber + 1) % 52;
                                               break;
                                           }
                                   }))},
        {"a record that does not finish",
         Result(true, won.seed, counted, seconds,
                tamperedRecord([](rules::GameRecord& r) { r.moves.resize(r.moves.size() / 2); }))},
        {"faster than five moves a second", Result(true, won.seed, counted, counted / 5 - 1, honest)},
        {"longer than the seed has been out", Result(true, won.seed, counted, seconds + 3600, honest)},
        {"fewer moves than the record", Result(true, won.seed, counted - 1, seconds, honest)},
        {"no record", Result(true, won.seed, counted, seconds, "null")},
        {"a record that is not one", Result(true, won.seed, counted, seconds, R"({"moves":7})")},
        {"another instance",
         [&] {
             std::string f = Result(true, won.seed, counted, seconds, honest);
             const std::string start = std::to_string(startMs_);
             // The first match is the start date, because Result writes it ahead of the other
             // numbers. It is moved back by 1440 minutes, to the previous day's run of this daily
             // tournament.
             f.replace(f.find(start), start.size(), std::to_string(startMs_ - 24 * 60 * kMinuteMs));
             return f;
         }()},
        {"a body of 10 MB",
         Result(true, won.seed, counted, seconds, honest) + R"(,"padding":")" + std::string(10 * 1024 * 1024, 'x') +
             "\"",
         413},
        {"a body over the function's limit",
         Result(true, won.seed, counted, seconds, honest) + R"(,"padding":")" + std::string(2 * 1024 * 1024, 'x') +
             "\"",
         413},
    };
    for (const Case& c : cases) {
        Reply r = Call(victim, "t-honest", c.fields);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.substr(0, 200);
        // A 413 body is not a function reply, so it is not parsed.
        if (c.status != 200) continue;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << c.what;
        auto reply = boost::json::parse(r.body).as_object();
        EXPECT_EQ(Wins(reply), 0) << c.what;
        // Nothing was consumed: the deal is still the one to win.
        EXPECT_EQ(Seed(reply), won.seed) << c.what;
    }
    // The other player's seed was sent under the victim's name; it must still be open for its
    // owner.
    EXPECT_EQ(Seed(Get(other, "t-other")), othersWin.seed);

    // The honest record counts, with its time and moves; the same body again counts nothing.
    // (Deals the solver could not win were abandoned on the way: played games.)
    const boost::json::value before = Stats(Get(victim, "t-honest"));
    // Games abandoned while looking for a winnable deal are already counted, so the checks below
    // compare with this number. It is 0 if the first deal could be won.
    const std::int64_t played = before.is_null() ? 0 : before.at("gamesPlayed").as_int64();
    // Four moves more than the record holds is accepted, while one fewer was refused above. The
    // reported figure is what ends up in "leastMoves".
    const std::string body = Result(true, won.seed, counted + 4, seconds, honest);
    auto accepted = boost::json::parse(Call(victim, "t-honest", body).body).as_object();
    ASSERT_EQ(Wins(accepted), 1);
    EXPECT_EQ(Stats(accepted).at("bestTime").as_int64(), seconds);
    EXPECT_EQ(Stats(accepted).at("leastMoves").as_int64(), counted + 4);
    EXPECT_EQ(Stats(accepted).at("gamesPlayed").as_int64(), played + 1);
    EXPECT_NE(Seed(accepted), won.seed);
    auto twice = boost::json::parse(Call(victim, "t-honest", body).body).as_object();
    EXPECT_EQ(Wins(twice), 1);
    EXPECT_EQ(Stats(twice).at("gamesPlayed").as_int64(), played + 1);
}

TEST_F(Tournaments, AWinJustAfterTheEndCountsWithinTheGraceAndNotAfter) {
    TempCredentials who = Player("t-grace");
    const golden::WonDeal won = WinnableIssuedDeal(who, "t-grace");
    ASSERT_NE(won.seed, 0);
    // One second a move stays below the speed limit, and the jump to the end of the hour gives the
    // seed more than enough time out.
    const std::int64_t seconds = won.countedMoves;
    // Lands halfway through the grace period, past the listed end.
    clock_->Advance(std::chrono::milliseconds(endMs_ - clock_->NowMs()) + rules::kTournamentEndGrace / 2);
    auto inGrace = boost::json::parse(
                       Call(who, "t-grace", Result(true, won.seed, won.countedMoves, seconds, Json(won.record))).body)
                       .as_object();
    EXPECT_TRUE(inGrace.at("tournaments").as_array().empty());  // no longer listed
    const std::int64_t next = Seed(inGrace);
    EXPECT_NE(next, won.seed);  // but counted: the seed was consumed

    // Now one and a half grace periods after the end.
    clock_->Advance(rules::kTournamentEndGrace);
    Reply late = Call(who, "t-grace", Abandon(next));
    EXPECT_EQ(Seed(boost::json::parse(late.body).as_object()), next);  // too late: nothing consumed
}

// The two players with two wins are separated by time, 400 against 900 seconds. The quickest
// winner, at 100 seconds, has a single win and so ranks below both.
TEST_F(Tournaments, PrizesArePaidOnceAtTheEndByWinsThenTimeThenMoves) {
    struct Entrant {
        std::string uid;
        int wins;
        std::int64_t seconds;  // of each win
        TempCredentials who;
    };
    std::vector<Entrant> entrants = {
        {"t-slow", 2, 900, {}}, {"t-fast", 2, 400, {}}, {"t-one", 1, 100, {}}, {"t-none", 0, 0, {}}};
    for (Entrant& e : entrants) e.who = Player(e.uid);
    // Entrants play one after another on the shared clock: 2 × 900 + 2 × 400 + 100 = 2700 seconds,
    // or 45 minutes, which fits in the hour. Longer times or more wins can break the check against
    // endMs_ below.
    for (Entrant& e : entrants) {
        for (int w = 0; w < e.wins; ++w) {
            const golden::WonDeal won = WinnableIssuedDeal(e.who, e.uid);
            // The clock moves after the seed is issued and before the report, so the claimed time
            // has really passed.
            clock_->Advance(std::chrono::seconds(e.seconds));
            Call(e.who, e.uid, Result(true, won.seed, won.countedMoves, e.seconds, Json(won.record)));
        }
        // Gives this player a counted game without a win, so the standings hold someone who must
        // not be paid.
        if (e.wins == 0) Call(e.who, e.uid, Abandon(Seed(Get(e.who, e.uid))));
    }
    for (const Entrant& e : entrants) EXPECT_EQ(Wins(Get(e.who, e.uid)), e.wins) << e.uid;
    ASSERT_LT(clock_->NowMs(), endMs_);
    EXPECT_EQ(Balance("t-fast"), 0);  // nothing before the end

    // Results still count during the grace period, so the ranking is final only after it; one more
    // second steps past the boundary.
    clock_->Advance(std::chrono::milliseconds(endMs_ - clock_->NowMs()) + rules::kTournamentEndGrace +
                    std::chrono::seconds(1));
    Get(entrants[3].who, "t-none");  // any call settles
    // The configured list is [700, 300]: first and second place are paid, and third place gets
    // nothing.
    EXPECT_EQ(Balance("t-fast"), 700);
    EXPECT_EQ(Balance("t-slow"), 300);
    EXPECT_EQ(Balance("t-one"), 0);
    EXPECT_EQ(Balance("t-none"), 0);
    // More calls, a restart: still paid once.
    for (const Entrant& e : entrants) Get(e.who, e.uid);
    // After a restart the payment can only be known from stored data, so this catches a second
    // payout that memory alone would have prevented.
    RestartServer();
    Get(entrants[0].who, "t-slow");
    EXPECT_EQ(Balance("t-fast"), 700);
    EXPECT_EQ(Balance("t-slow"), 300);
}

TEST_F(Tournaments, PlayerDetailsAreCheckedAndKept) {
    TempCredentials who = Player("t-details");
    // `ok` stands for a reply without the function error header; the status is 200 either way.
    struct Case {
        const char* name;
        std::string email;
        bool ok;
    };
    const Case cases[] = {
        {"Ann", "ann@example.com", true},
        {"Ann", "ANN@EXAMPLE.COM", true},
        {"An", "an@example.com", false},
        {"Bob", "bob@example", false},
        {"Bob", "bob@@example.com", false},
        {"Bob", "bob@example.c0", false},
        {"Bob", "bob@example.c0m", true},
        {"Bob", std::string(300, 'a') + "@example.com", false},
        // The shape that makes backtracking patterns take exponential time.
        {"Bob", "a@" + std::string(200, 'a') + "-" + std::string(40, '.') + "!", false},
    };
    // All cases go to one player, in order. The last two are refused after earlier ones were
    // accepted, so the check after the loop also shows that a refusal does not clear the details
    // already kept.
    for (const Case& c : cases) {
        Reply r = Call(who, "t-details",
                       std::string(R"("action":"setUserInfo","name":")") + c.name + R"(","email":")" + c.email + "\"");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("X-Amz-Function-Error").empty(), c.ok) << c.email << ": " << r.body;
    }
    EXPECT_TRUE(Get(who, "t-details").at("userInfoCollected").as_bool());
    // The details are the player's own: another player's reply does not carry them.
    TempCredentials other = Player("t-details-2");
    auto reply = Get(other, "t-details-2");
    EXPECT_FALSE(reply.at("userInfoCollected").as_bool());
    EXPECT_EQ(boost::json::serialize(reply).find("example.com"), std::string::npos);
}

}  // namespace
}  // namespace server::testing
