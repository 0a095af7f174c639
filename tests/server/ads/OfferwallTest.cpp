/*
 * Tests both ways the offerwall pays sats: the server's own offers, measured against a player's
 * recorded games, and signed postbacks from an outside provider. The first path submits games or
 * writes a tournament record, reads the offer's progress and claims it through the ads function.
 * The second posts a body with its HMAC to an HTTP route without player credentials. Both end in
 * the wallet, so the tests compare balances after each step, and repeats must leave them
 * unchanged. The fixture's cap of 100 sats a day and its movable clock decide when a payment is
 * held back or an offer starts over.
 */
#include "base/sigv4/SigV4.hpp"
#include "server/Storage.hpp"
#include "tests/server/ads/AdsFixture.hpp"

#include <boost/json/array.hpp>

namespace server::testing {
namespace {

class Offerwall : public AdsFixture {
protected:
    // Replaces the built-in offers with three of known worth. Together they pay 15 + 20 + 25 = 60,
    // below the daily cap of 100, so the cap never disturbs the offer tests.
    void Adjust(ServerSettings& s) override {
        s.ads.offerwall.offers = {{"win3", "Win 3 deals today", "", 15, "winsToday", 3, "daily"},
                                  {"streak2", "Reach a 2-win streak", "", 20, "bestStreak", 2, "once"},
                                  {"cup", "Finish a tournament", "", 25, "tournamentsFinished", 1, "once"}};
    }
    void Submit(const TempCredentials& who, const std::string& uid, bool won) {
        Call(who, "Vozeruzaz-Core", uid,
             std::string(R"("requestType":"submit","moves":80,"gameTime":120,"gameWon":)") + (won ? "true" : "false"));
    }
    // Fetches the list anew on each call, so it shows the state after the latest game or claim. An
    // unknown id records a failure and gives an empty object, on which the caller's at() then
    // throws.
    boost::json::object Offer(const TempCredentials& who, const std::string& uid, const std::string& id) {
        const auto list = Ads(who, uid, R"("requestType":"offers")");
        for (const auto& o : list.at("offers").as_array())
            if (o.at("id").as_string() == id) return o.as_object();
        ADD_FAILURE() << "no offer " << id;
        return {};
    }
    // The status is "notYet" or "paid" in these tests; a reply without one becomes an empty string
    // and fails the comparison.
    std::string Claim(const TempCredentials& who, const std::string& uid, const std::string& id) {
        auto r = Ads(who, uid, R"("requestType":"claimOffer","offerId":")" + id + "\"");
        return r.contains("status") ? std::string(r.at("status").as_string()) : "";
    }
    // A postback as an outside provider sends it.
    Reply Postback(const std::string& body, const std::string& secret = "test-account-secret") {
        // The MAC is taken over the exact bytes that are posted. Formatting the JSON again between
        // signing and sending would break the signature.
        const auto mac = sigv4::HmacSha256(secret, body);
        httplib::Headers headers{{"X-Offerwall-Signature", sigv4::HexEncode(mac.data(), mac.size())}};
        auto r = client_->Http().Post("/live/offerwall-postback", headers, body, "application/json");
        // The result is empty when the request itself failed, so it is tested before being read.
        return r ? Reply{r->status, r->body, r->headers} : Reply{};
    }
    static std::string Body(const std::string& tx, const std::string& uid, std::int64_t sats,
                            const std::string& offer = "survey-7") {
        return R"({"transactionId":")" + tx + R"(","userId":")" + uid + R"(","offerId":")" + offer + R"(","sats":)" +
               std::to_string(sats) + "}";
    }
};

TEST_F(Offerwall, AnOfferDoneInThePlayersStatisticsPaysOnce) {
    TempCredentials who = Player("ow");
    // Win, loss, win: two wins, but a best streak of 1, so neither the goal of 3 wins nor that of
    // 2 in a row is met. The win submitted later makes it 3 wins and a streak of 2, completing
    // both offers at once.
    Submit(who, "ow", true);
    Submit(who, "ow", false);
    Submit(who, "ow", true);
    auto open = Offer(who, "ow", "win3");
    EXPECT_EQ(open.at("progress").as_int64(), 2);
    EXPECT_EQ(open.at("goal").as_int64(), 3);
    EXPECT_EQ(open.at("status").as_string(), "open");
    EXPECT_EQ(Claim(who, "ow", "win3"), "notYet");
    EXPECT_EQ(Claim(who, "ow", "streak2"), "notYet");  // the loss broke the streak
    EXPECT_EQ(Balance(who, "ow"), 0);

    Submit(who, "ow", true);
    EXPECT_EQ(Offer(who, "ow", "win3").at("status").as_string(), "done");
    EXPECT_EQ(Offer(who, "ow", "streak2").at("status").as_string(), "done");
    EXPECT_EQ(Claim(who, "ow", "win3"), "paid");
    // A repeated claim reports the state "paid" and not an error, so the balance of 15 + 20 = 35
    // is what proves that it paid once.
    EXPECT_EQ(Claim(who, "ow", "win3"), "paid");  // again: nothing new
    EXPECT_EQ(Claim(who, "ow", "streak2"), "paid");
    EXPECT_EQ(Balance(who, "ow"), 35);
    auto list = Ads(who, "ow", R"("requestType":"offers")");
    EXPECT_EQ(list.at("paidTodaySats").as_int64(), 35);
    EXPECT_EQ(Offer(who, "ow", "win3").at("status").as_string(), "paid");

    // Tomorrow the daily offer starts over from that day's wins; the one-off stays paid.
    clock_->Advance(std::chrono::hours(24));
    EXPECT_EQ(Offer(who, "ow", "win3").at("progress").as_int64(), 0);
    EXPECT_EQ(Offer(who, "ow", "streak2").at("status").as_string(), "paid");
    EXPECT_EQ(Claim(who, "ow", "streak2"), "paid");
    EXPECT_EQ(Balance(who, "ow"), 35);
    // An id that is not on the list is a function error, unlike an unfinished offer, which is a
    // normal reply with a status.
    EXPECT_EQ(ErrorOf(who, "ow", R"("requestType":"claimOffer","offerId":"nope")"), "InvalidRequest");
}

TEST_F(Offerwall, ATournamentCountsAsFinishedOnceItsInstanceHasEnded) {
    TempCredentials who = Player("cup");
    // Loads the built-in settings a second time to learn which tournament is running now. The
    // instance points into this config, so config has to outlive it.
    auto config = ServerConfig::Load(std::nullopt);
    ASSERT_TRUE(config) << config.error();
    const auto running = config->Tournaments().Running(clock_->NowMs());
    ASSERT_FALSE(running.empty());
    const TournamentInstance& instance = running.front();
    {
        // One abandoned deal in the running instance, as the tournament function records it.
        auto storage = OpenStorage();
        // Storage is opened beside the running server, and the enclosing block closes it again
        // before the next call.
        ASSERT_TRUE(storage) << storage.error();
        ASSERT_TRUE((*storage)->TournamentSeed("cup", 42, clock_->NowMs()));
        TournamentGame game{
            "cup", {instance.tournament->type, instance.startMs}, instance.endMs, false, 0, 0, 42, 43, clock_->NowMs()};
        ASSERT_TRUE((*storage)->RecordTournamentGame(game));
    }
    EXPECT_EQ(Offer(who, "cup", "cup").at("status").as_string(), "open");
    EXPECT_EQ(Claim(who, "cup", "cup"), "notYet");
    // Moves to one second after the instance's end. The recorded deal was not won, so it is the
    // end of the instance that completes the offer.
    clock_->Advance(std::chrono::milliseconds(instance.endMs - clock_->NowMs() + 1000));
    EXPECT_EQ(Offer(who, "cup", "cup").at("status").as_string(), "done");
    EXPECT_EQ(Claim(who, "cup", "cup"), "paid");
    EXPECT_EQ(Balance(who, "cup"), 25);
}

TEST_F(Offerwall, APostbackPaysOnlyWhenSignedForAKnownPlayerOncePerTransactionWithinTheCap) {
    TempCredentials who = Player("pb");
    const std::string body = Body("tx-1", "pb", 40);
    struct Case {
        const char* what;
        std::string body;
        std::string secret;
        int status;
        std::string answer;  // the reply's status field, when it has one
        std::int64_t balance;
    };
    const std::string key = "test-account-secret";
    // The order matters: the cases share one player and each balance builds on the one before. The
    // refused first case must not use up tx-1, since the valid one pays it. The non-JSON body is
    // correctly signed, so it gets past the signature and fails as 400. At 90 sats, 20 more would
    // make 110, above the cap of 100.
    const Case cases[] = {
        {"signed with another secret", body, "guessed-secret", 403, "", 0},
        {"valid", body, key, 200, "paid", 40},
        {"the same again", body, key, 200, "replayed", 40},
        {"the same id with more sats", Body("tx-1", "pb", 90), key, 409, "", 40},
        {"an unknown player", Body("tx-2", "nobody", 10), key, 404, "", 40},
        {"not JSON", "sats=40", key, 400, "", 40},
        {"a second one", Body("tx-3", "pb", 50), key, 200, "paid", 90},
        {"beyond the day's cap of 100", Body("tx-4", "pb", 20), key, 429, "capped", 90},
    };
    for (const Case& c : cases) {
        Reply r = Postback(c.body, c.secret);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (!c.answer.empty()) {
            EXPECT_EQ(boost::json::parse(r.body).at("status").as_string(), c.answer) << c.what;
        }
        EXPECT_EQ(Balance(who, "pb"), c.balance) << c.what;
    }

    // A body changed after signing is refused; the signature covers every byte.
    const auto mac = sigv4::HmacSha256("test-account-secret", Body("tx-5", "pb", 5));
    httplib::Headers headers{{"X-Offerwall-Signature", sigv4::HexEncode(mac.data(), mac.size())}};
    auto forged = client_->Http().Post("/live/offerwall-postback", headers, Body("tx-5", "pb", 50), "application/json");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);

    // Capped postbacks were not kept: the provider's retry the next day pays.
    clock_->Advance(std::chrono::hours(24));
    EXPECT_EQ(Postback(Body("tx-4", "pb", 20)).status, 200);
    // 90 + 20 = 110 in total: the cap counts the sats of one day, not the whole balance.
    EXPECT_EQ(Balance(who, "pb"), 110);
    // The three entries are tx-1, tx-3 and tx-4; the replay and the refusals left none.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM ledger_entries WHERE to_account = ?1", "player:pb"), 3);
}

}  // namespace
}  // namespace server::testing
