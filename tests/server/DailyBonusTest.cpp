/*
 * Takes the daily bonus through its cycle over signed requests: ask for the state, draw the cards,
 * claim, and wait until the next one is due. The server keeps the draw and decides the sum, so the
 * tests compare the credited amount and the wallet with the cards drawn, not with what the client
 * asked for. Requests made through the fixture's helper are signed with the server's adjustable
 * clock, which lets a test move a day on. Further tests cover claims without a draw, claims sent
 * at the same moment and a bonus that is switched off.
 */
#include "tests/server/ServerFixture.hpp"

#include <boost/json/object.hpp>

#include <thread>
#include <vector>

namespace server::testing {
namespace {

class DailyBonus : public ServerFixture {
protected:
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            s.credentialLifetimeSeconds = 3 * 24 * 3600;  // the test moves a day on
            // Every card wins something, so a claim shows what was credited.
            s.dailyBonus.prizes = {{7, 1}, {11, 1}, {13, 1}};
            // The number of cards drawn and the number that may be turned differ, so a reply that
            // mixed them up would fail.
            s.dailyBonus.cards = 5;
            s.dailyBonus.maxCardsFlipped = 3;
        };
    }

    boost::json::object Bonus(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        SignOverrides o;
        o.signingTime = clock_->NowSeconds();  // the device's clock moves with the server's
        Reply r = client_->Invoke(who, "Vozeruzaz-Core", BasePayload(uid, R"("requestType":"dailyRewards",)" + fields),
                                  "live", o);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        auto v = boost::json::parse(r.body);
        return v.is_object() ? v.as_object() : boost::json::object{};
    }
    // Keeps the order of the cards, because the credited sum depends on which card comes first.
    static std::vector<std::int64_t> Rewards(const boost::json::object& o) {
        std::vector<std::int64_t> out;
        for (const auto& v : o.at("rewards").as_array()) out.push_back(v.as_int64());
        return out;
    }
    std::int64_t NowMs() const { return clock_->NowMs(); }
};

TEST_F(DailyBonus, TheServerDrawsKeepsAndCreditsOnlyWhatItDrewOnce) {
    TempCredentials who = Player("pip");
    auto ready = Bonus(who, "pip", R"("action":"get")");
    EXPECT_TRUE(ready.at("rewardReady").as_bool());
    EXPECT_LE(ready.at("nextReward").as_int64(), NowMs());
    EXPECT_TRUE(ready.at("rewards").as_array().empty());  // nothing drawn before the screen opens

    auto dealt = Bonus(who, "pip", R"("action":"generate")");
    const auto rewards = Rewards(dealt);
    ASSERT_EQ(rewards.size(), 5u);
    EXPECT_EQ(dealt.at("maxCardsFlipped").as_int64(), 3);
    // Leaving and coming back cannot draw again.
    EXPECT_EQ(Rewards(Bonus(who, "pip", R"("action":"generate")")), rewards);

    // The client's figures are requests: too many cards and an inflated sum
    // still credit the first card only (one free card, no confirmed video).
    auto claimed = Bonus(who, "pip", R"("action":"claim","claimedRewards":5,"satsWon":100000)");
    // With one free card the sum is 7, 11 or 13, whichever was drawn first, and not the 100000
    // asked for.
    EXPECT_EQ(claimed.at("rewardAmount").as_int64(), rewards[0]);
    EXPECT_EQ(claimed.at("currentWalletAmount").as_int64(), rewards[0]);
    EXPECT_FALSE(claimed.at("rewardReady").as_bool());
    const std::int64_t next = claimed.at("nextReward").as_int64();
    // The wait is more than 23 hours, and the step of 24 hours below shows that it is no longer
    // than that.
    EXPECT_GT(next, NowMs() + 23 * 3600 * 1000LL);

    // Claimed: nothing more, and nothing new to draw until the next is due.
    auto again = Bonus(who, "pip", R"("action":"claim","claimedRewards":1,"satsWon":7)");
    EXPECT_EQ(again.at("rewardAmount").as_int64(), 0);
    EXPECT_EQ(again.at("currentWalletAmount").as_int64(), rewards[0]);
    auto early = Bonus(who, "pip", R"("action":"generate")");
    EXPECT_FALSE(early.at("rewardReady").as_bool());
    EXPECT_TRUE(early.at("rewards").as_array().empty());
    // Asking early does not push the due time back.
    EXPECT_EQ(early.at("nextReward").as_int64(), next);

    clock_->Advance(std::chrono::hours(24));
    auto tomorrow = Bonus(who, "pip", R"("action":"get")");
    EXPECT_TRUE(tomorrow.at("rewardReady").as_bool());
    EXPECT_EQ(Rewards(Bonus(who, "pip", R"("action":"generate")")).size(), 5u);
}

TEST_F(DailyBonus, AClaimWithoutADrawOrWithNoCardTurnedPaysNothing) {
    TempCredentials who = Player("pip");
    // 13 is one of the possible prizes, so the figure is plausible, but nothing is paid without a
    // stored draw.
    auto blind = Bonus(who, "pip", R"("action":"claim","claimedRewards":1,"satsWon":13)");
    EXPECT_EQ(blind.at("rewardAmount").as_int64(), 0);
    EXPECT_TRUE(blind.at("rewardReady").as_bool());  // still there to play
    Bonus(who, "pip", R"("action":"generate")");
    auto none = Bonus(who, "pip", R"("action":"claim","claimedRewards":0,"satsWon":13)");
    EXPECT_EQ(none.at("rewardAmount").as_int64(), 0);
    EXPECT_EQ(none.at("currentWalletAmount").as_int64(), 0);
}

TEST_F(DailyBonus, ClaimsSentTogetherCreditOnce) {
    TempCredentials who = Player("pip");
    const auto rewards = Rewards(Bonus(who, "pip", R"("action":"generate")"));
    ASSERT_FALSE(rewards.empty());
    constexpr int kClaims = 8;
    // -1 marks a claim that got no 200 reply. A claim that came too late is still answered, with
    // 0, so the two cases stay apart. Each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::int64_t> paid(kClaims, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClaims; ++i)
        threads.emplace_back([&, i] {
            // A client for each thread lets the claims overlap instead of sharing one connection.
            SignedClient own(url_);
            Reply r = own.Invoke(
                who, "Vozeruzaz-Core",
                BasePayload("pip", R"("requestType":"dailyRewards","action":"claim","claimedRewards":1,"satsWon":1)"));
            if (r.status == 200) paid[i] = boost::json::parse(r.body).at("rewardAmount").as_int64();
        });
    for (auto& t : threads) t.join();
    std::int64_t total = 0;
    for (std::int64_t p : paid) {
        ASSERT_GE(p, 0);
        total += p;
    }
    // If the first card is worth 11, the eight amounts must add up to 11; a second credit would
    // make 22. The wallet is checked as well, since the replies could be right while the stored
    // balance was not.
    EXPECT_EQ(total, rewards[0]);
    EXPECT_EQ(Bonus(who, "pip", R"("action":"get")").at("currentWalletAmount").as_int64(), rewards[0]);
}

TEST_F(DailyBonus, ASwitchedOffBonusSaysSo) {
    // The setting is given when a server is built, so the running one is replaced by another on
    // the same data and clock. Tune does not act on these new options, which is why the rate limit
    // is set again, and the client is rebuilt because the address may change.
    client_.reset();
    server_->Stop();
    ServerOptions options;
    options.dataDir = data_;
    options.clock = clock_;
    options.adjustSettings = [](ServerSettings& s) {
        s.rateLimit = {1000, 1000};
        s.dailyBonus.enabled = false;
    };
    server_ = std::make_unique<EmbeddedServer>(options);
    auto url = server_->Start();
    ASSERT_TRUE(url) << url.error();
    url_ = *url;
    client_ = std::make_unique<SignedClient>(url_);
    TempCredentials who = Player("pip");
    auto off = Bonus(who, "pip", R"("action":"generate")");
    // -1 stands in place of a time: no bonus is coming.
    EXPECT_EQ(off.at("nextReward").as_int64(), -1);
    EXPECT_FALSE(off.at("rewardReady").as_bool());
    EXPECT_TRUE(off.at("rewards").as_array().empty());
}

}  // namespace
}  // namespace server::testing
