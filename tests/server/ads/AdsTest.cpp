/*
 * Runs a real server and checks three things over its function calls: how house ads are handed out
 * and tracked, which ad settings are refused at load, and how a confirmed rewarded view turns into
 * sats. An impression id from a request is the thread through the tests: it is shown, then
 * clicked, closed or completed, and a confirmed view is later used up by a timed reward or a daily
 * bonus card. The fixture's movable clock drives lifetimes, video length and intervals, so the
 * order of the Advance calls is part of each test. Results are read from replies, from the wallet
 * balance and directly from the database.
 */
#include "tests/server/ads/AdsFixture.hpp"

#include <fstream>

namespace server::testing {
namespace {

class HouseAds : public AdsFixture {
protected:
    // Adjust runs at the end of Tune, after the formats were filled in with a rate of 1, so this
    // turns off banners alone; interstitials and rewarded ads still fill.
    void Adjust(ServerSettings& s) override { s.ads.formats["banner"].fillRate = 0; }
};

TEST_F(HouseAds, ARequestGetsACreativeOfItsFormatOrNoFill) {
    TempCredentials who = Player("ads-fill");
    auto none = Ads(who, "ads-fill", R"("requestType":"adRequest","adUnit":"bottom-banner","format":"banner")");
    // Compares the whole serialized reply, so a no-fill that also carried an impression id or a
    // creative would fail here.
    EXPECT_EQ(boost::json::serialize(none), R"({"fill":false})");

    auto video = Ads(who, "ads-fill", R"("requestType":"adRequest","adUnit":"rv.main","format":"rewarded")");
    ASSERT_TRUE(video.at("fill").as_bool());
    EXPECT_EQ(video.at("format").as_string(), "rewarded");
    EXPECT_EQ(video.at("impressionId").as_string().size(), 32u);
    const auto& creative = video.at("creative").as_object();
    EXPECT_EQ(creative.at("durationSeconds").as_int64(), kVideoSeconds);
    // The built-in creatives link to this server's own pages.
    const std::string link(creative.at("link").as_string());
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(link.rfind(url_ + "/public/", 0), 0u) << link;

    auto inter = Ads(who, "ads-fill", R"("requestType":"adRequest","adUnit":"inter","format":"interstitial")");
    EXPECT_GT(inter.at("creative").at("closeDelaySeconds").as_int64(), 0);
    EXPECT_EQ(inter.at("creative").at("durationSeconds").as_int64(), 0);
    EXPECT_NE(inter.at("impressionId"), video.at("impressionId"));

    // An unknown format, an ad unit with forbidden characters and a missing ad unit. The last two
    // ask for a banner, which never fills here, so they also show that the request is validated
    // before the fill is decided.
    for (const char* bad : {R"("requestType":"adRequest","adUnit":"u","format":"popup")",
                            R"("requestType":"adRequest","adUnit":"a unit; drop","format":"banner")",
                            R"("requestType":"adRequest","format":"banner")"})
        EXPECT_EQ(ErrorOf(who, "ads-fill", bad), "InvalidRequest") << bad;
}

TEST_F(HouseAds, AnImpressionEarnsItsEcpmOnceAndOnlyForItsOwnPlayer) {
    TempCredentials who = Player("ads-imp");
    TempCredentials other = Player("ads-other");
    const std::string id = Request(who, "ads-imp", "rewarded");
    // The stranger tries first, while the id is still unshown. The owner's call below must still
    // succeed, so a refused attempt may not use up the impression.
    EXPECT_EQ(ErrorOf(other, "ads-other", Id("adImpression", id)), "ImpressionRefused");

    auto shown = Ads(who, "ads-imp", Id("adImpression", id));
    // eCPM is the price of a thousand impressions: 12.0 / 1000 = 0.012 for this one, stored below
    // as 12000 micros.
    EXPECT_DOUBLE_EQ(shown.at("revenue").as_double(), kRewardedEcpm / 1000);
    EXPECT_EQ(shown.at("network").as_string(), "house");
    EXPECT_EQ(shown.at("adUnit").as_string(), "unit-rewarded");
    // The ad service's own record is what counts.
    EXPECT_EQ(Query("SELECT revenue_micros FROM ad_impressions WHERE id = ?1 AND shown_ms > 0", id), 12000);

    EXPECT_EQ(ErrorOf(who, "ads-imp", Id("adImpression", id)), "ImpressionRefused");  // one-time
    EXPECT_EQ(ErrorOf(who, "ads-imp", Id("adImpression", "0123456789abcdef")), "ImpressionRefused");

    const std::string stale = Request(who, "ads-imp", "interstitial");
    // Credentials last three days in this fixture, so a two-hour jump expires the impression and
    // not the caller's signature.
    clock_->Advance(std::chrono::hours(2));  // beyond the impression's hour
    EXPECT_EQ(ErrorOf(who, "ads-imp", Id("adImpression", stale)), "ImpressionRefused");
    EXPECT_EQ(ErrorOf(who, "ads-imp", Id("adClick", stale)), "ImpressionRefused");  // never shown

    // This impression is just as old as the stale one, but it was shown in time. The hour limits
    // the wait before showing, not a later click.
    auto click = Ads(who, "ads-imp", Id("adClick", id));
    EXPECT_TRUE(click.at("ok").as_bool());
    EXPECT_EQ(std::string(click.at("link").as_string()).rfind("http", 0), 0u);
}

TEST_F(HouseAds, ARewardedViewIsConfirmedOnlyOnceItPlayedToItsEnd) {
    TempCredentials who = Player("ads-rv");
    struct Case {
        const char* what;
        std::string format;
        bool show;
        // Both times count from the moment the ad was requested or shown, not from each other.
        std::int64_t closeAfterSeconds;  // -1: left open
        std::int64_t completeAfterSeconds;
        std::string reason;  // empty: confirmed
    };
    const Case cases[] = {
        {"played to the end", "rewarded", true, -1, kVideoSeconds, ""},
        {"two seconds short of the end", "rewarded", true, -1, kVideoSeconds - 2, "tooEarly"},
        {"closed early, then reported later", "rewarded", true, 5, kVideoSeconds + 5, "closed"},
        {"never shown", "rewarded", false, -1, kVideoSeconds, "notShown"},
        {"an interstitial", "interstitial", true, -1, kVideoSeconds, "notRewarded"},
    };
    // The cases share one player and one advancing clock, but each takes a fresh impression, so no
    // case depends on the view of another.
    for (const Case& c : cases) {
        const std::string id = c.show ? Shown(who, "ads-rv", c.format) : Request(who, "ads-rv", c.format);
        std::int64_t waited = 0;
        if (c.closeAfterSeconds >= 0) {
            clock_->Advance(std::chrono::seconds(c.closeAfterSeconds));
            waited = c.closeAfterSeconds;
            EXPECT_FALSE(Ads(who, "ads-rv", Id("adClose", id)).at("completed").as_bool()) << c.what;
        }
        // Waits only for what is left after the close: in the closed case 5 s have passed, so 20 -
        // 5 = 15 more. That is 20 s in total, longer than the video, so "closed" can't be mistaken
        // for "tooEarly".
        clock_->Advance(std::chrono::seconds(c.completeAfterSeconds - waited));
        auto done = Ads(who, "ads-rv", Id("adComplete", id));
        EXPECT_EQ(done.at("confirmed").as_bool(), c.reason.empty()) << c.what;
        if (!c.reason.empty()) {
            EXPECT_EQ(done.at("reason").as_string(), c.reason) << c.what;
        }
        if (c.reason == "tooEarly") {  // a second left, less the real time the calls took
            // 13 of the 15 seconds have passed, yet at most 1000 ms may remain, so the server has
            // to accept a view about one second before its nominal length.
            EXPECT_LE(done.at("remainingMs").as_int64(), 1000) << c.what;
            EXPECT_GT(done.at("remainingMs").as_int64(), 0) << c.what;
        }
    }
    // Confirmed once: a repeat answers the same and closing afterwards keeps it.
    const std::string id = Watch(who, "ads-rv");
    EXPECT_TRUE(Ads(who, "ads-rv", Id("adComplete", id)).at("confirmed").as_bool());
    EXPECT_TRUE(Ads(who, "ads-rv", Id("adClose", id)).at("completed").as_bool());
    // Two rows: the first case and the extra Watch. The repeated adComplete and the late adClose
    // add none, and the four refused cases left no completion time.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM ad_impressions WHERE uid = ?1 AND completed_ms > 0", "ads-rv"), 2);
}

TEST(AdsSettings, AServerRefusesToStartWithAdsItCouldNotServeSafely) {
    // Valid by itself, so that listing it twice leaves the shared id as the one thing to refuse.
    const std::string offer = R"({"id":"o","title":"t","sats":5,"metric":"winsToday","goal":1})";
    struct Case {
        const char* what;
        std::string ads;
        const char* named;  // a word of the refusal
    };
    // The first string needs the delimiter j: its alert(1)" contains the )" that would end a plain
    // raw string.
    const Case cases[] = {
        {"a script link", R"j({"creatives":[{"id":"x","format":"banner","link":"javascript:alert(1)"}]})j", "link"},
        {"a file link", R"({"creatives":[{"id":"x","format":"banner","link":"file:///etc/passwd"}]})", "link"},
        {"an unknown format", R"({"creatives":[{"id":"x","format":"popup","link":"https://a.example"}]})", "format"},
        {"a video without a length", R"({"creatives":[{"id":"x","format":"rewarded","link":"https://a.example"}]})",
         "durationSeconds"},
        {"a colour that is not #rrggbb",
         R"({"creatives":[{"id":"x","format":"banner","link":"https://a.example","accent":"red"}]})", "colours"},
        {"a fill rate above 1", R"({"formats":{"banner":{"fillRate":1.5,"ecpm":1}}})", "fillRate"},
        {"two offers of one name", R"({"offerwall":{"offers":[)" + offer + "," + offer + "]}}", "two offers"},
        {"an unknown metric", R"({"offerwall":{"offers":[{"id":"o","sats":5,"metric":"luck","goal":1}]}})", "metric"},
    };
    for (const Case& c : cases) {
        const auto dir = FreshFolder("ads-config");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Load reads the folder.
        std::ofstream(dir / "ads.json") << c.ads;
        auto config = ServerConfig::Load(dir);
        EXPECT_FALSE(config) << c.what;
        // EXPECT_FALSE doesn't stop the test, and error() may be read only when loading really
        // failed. The word looked for ties the refusal to the intended setting.
        if (!config) {
            EXPECT_NE(config.error().find(c.named), std::string::npos) << c.what << ": " << config.error();
        }
        std::filesystem::remove_all(dir);
    }
    EXPECT_TRUE(ServerConfig::Load(std::nullopt));  // the built-in catalogue passes
}

// Covers what confirmed views are worth. The timed reward and the daily bonus draw on the same
// stock of unused views, so a view spent on one is gone for the other.
class AdRewards : public AdsFixture {
protected:
    boost::json::object GetReward(const TempCredentials& who, const std::string& uid) {
        return Call(who, "Vozeruzaz-Core", uid, R"("requestType":"getReward")");
    }
    boost::json::object Bonus(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        return Call(who, "Vozeruzaz-Core", uid, R"("requestType":"dailyRewards",)" + fields);
    }
    // The value of the card at position i as dealt; claims are compared with these because the
    // prizes are drawn at random from 7, 11 and 13.
    static std::int64_t Card(const boost::json::object& dealt, std::size_t i) {
        return dealt.at("rewards").as_array().at(i).as_int64();
    }
};

TEST_F(AdRewards, GetRewardPaysOnlyForAnUnusedConfirmedViewOncePerInterval) {
    TempCredentials who = Player("rw");
    auto nothing = GetReward(who, "rw");  // due, but no video was watched
    EXPECT_FALSE(nothing.at("rewardReady").as_bool());
    EXPECT_EQ(nothing.at("rewardAmount").as_int64(), 0);
    // Zero means there is no interval to wait for: the missing view alone holds the payment back.
    EXPECT_EQ(nothing.at("nextRewardInterval").as_int64(), 0);

    Watch(who, "rw");
    Watch(who, "rw");
    auto paid = GetReward(who, "rw");
    EXPECT_TRUE(paid.at("rewardReady").as_bool());
    EXPECT_EQ(paid.at("rewardAmount").as_int64(), 10);
    EXPECT_EQ(paid.at("nextRewardInterval").as_int64(), 300);
    EXPECT_EQ(Balance(who, "rw"), 10);

    // Inside the interval a second watched video waits; nothing is paid twice.
    clock_->Advance(std::chrono::seconds(100));
    auto early = GetReward(who, "rw");
    EXPECT_EQ(early.at("rewardAmount").as_int64(), 0);
    // 300 - 100 = 200, with a second of tolerance for the real time the calls take.
    EXPECT_NEAR(early.at("nextRewardInterval").as_int64(), 200, 1);
    EXPECT_EQ(Balance(who, "rw"), 10);

    // A resend of the paying request (its requestId) gets the same answer and no second credit.
    clock_->Advance(std::chrono::seconds(200));
    const std::string resent = R"("requestType":"getReward","requestId":"rw-1")";
    EXPECT_EQ(Call(who, "Vozeruzaz-Core", "rw", resent).at("rewardAmount").as_int64(), 10);
    // The second view was already spent by the first send, so a resend treated as a new request
    // would answer 0 instead of 10.
    EXPECT_EQ(Call(who, "Vozeruzaz-Core", "rw", resent).at("rewardAmount").as_int64(), 10);
    EXPECT_EQ(Balance(who, "rw"), 20);
    // One second past the interval, so the zero that follows comes from having no view left and
    // not from being early.
    clock_->Advance(std::chrono::seconds(301));
    EXPECT_EQ(GetReward(who, "rw").at("rewardAmount").as_int64(), 0);  // both views are used
    EXPECT_EQ(Balance(who, "rw"), 20);
}

TEST_F(AdRewards, AnExtraDailyBonusCardNeedsAViewConfirmedAfterTheDrawAndUsesIt) {
    TempCredentials who = Player("db");
    Watch(who, "db");  // before the draw: does not count for it
    // Puts the first view clearly before the draw; in the same second the order could be unclear.
    clock_->Advance(std::chrono::seconds(1));
    auto dealt = Bonus(who, "db", R"("action":"generate")");
    Watch(who, "db");
    // Claims three cards and 39 sats, the most three cards can hold (3 x 13). One view after the
    // draw pays for one card beyond the free one, so cards 0 and 1 count and the claimed sum is
    // ignored.
    auto claimed = Bonus(who, "db", R"("action":"claim","claimedRewards":3,"satsWon":39)");
    EXPECT_EQ(claimed.at("rewardAmount").as_int64(), Card(dealt, 0) + Card(dealt, 1));

    // The view the bonus used cannot pay again; the older one still can, once.
    EXPECT_EQ(GetReward(who, "db").at("rewardAmount").as_int64(), 10);
    clock_->Advance(std::chrono::hours(24));
    auto next = Bonus(who, "db", R"("action":"generate")");
    Watch(who, "db");
    Watch(who, "db");
    // Of the two new views one goes to the timed reward, leaving one for the bonus. Were it not
    // used up, the claim below would pay three cards instead of two.
    EXPECT_EQ(GetReward(who, "db").at("rewardAmount").as_int64(), 10);  // takes one of the two
    auto second = Bonus(who, "db", R"("action":"claim","claimedRewards":3,"satsWon":39)");
    EXPECT_EQ(second.at("rewardAmount").as_int64(), Card(next, 0) + Card(next, 1));
    // Four views were confirmed and four payments made, two rewards and two bonus cards, so no
    // confirmed view may be left unused.
    EXPECT_EQ(
        Query("SELECT COUNT(*) FROM ad_impressions WHERE uid = ?1 AND used_for IS NULL AND completed_ms > 0", "db"), 0);
}

TEST_F(AdRewards, NeftaAnswersTheCallersOwnAssetsOnly) {
    TempCredentials who = Player("nefta");
    auto mine = Call(who, "Framework-Nefta", "nefta",
                     R"("action":"get","walletAddress":"0x00000000000000000000000000000000000000aa")");
    EXPECT_EQ(mine.at("balance").as_int64(), 0);
    EXPECT_TRUE(mine.at("assets").as_array().empty());
    // Someone else's player id is refused before the function runs.
    Player("nefta-other");
    // Uses Invoke because Call expects a 200. The other player was registered first, so the
    // refusal can't be put down to an unknown id.
    Reply theirs = Invoke(who, "Framework-Nefta", "nefta-other", R"("action":"get")");
    EXPECT_NE(theirs.status, 200) << theirs.body;
}

}  // namespace
}  // namespace server::testing
