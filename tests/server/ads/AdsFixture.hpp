#pragma once
// A real server whose house ads always fill (unless a test says otherwise),
// with helpers to call "Vozeruzaz-Ads" and to watch a rewarded video to its end.

#include "tests/server/ServerFixture.hpp"

#include <boost/json/object.hpp>

namespace server::testing {

class AdsFixture : public ServerFixture {
protected:
    static constexpr std::int64_t kVideoSeconds = 15;
    static constexpr double kRewardedEcpm = 12.0;

    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};
            s.credentialLifetimeSeconds = 3 * 24 * 3600;  // tests move the clock by hours
            s.ads.formats = {{"banner", {1, 0.4}}, {"interstitial", {1, 6}}, {"rewarded", {1, kRewardedEcpm}}};
            for (AdCreative& c : s.ads.creatives)
                if (c.format == "rewarded") c.durationSeconds = kVideoSeconds;
            s.ads.reward = {10, 300};
            s.ads.offerwall.secret = "test-account-secret";
            s.ads.offerwall.dailyCapSats = 100;
            s.dailyBonus.prizes = {{7, 1}, {11, 1}, {13, 1}};
            s.dailyBonus.cards = 5;
            s.dailyBonus.maxCardsFlipped = 3;
            Adjust(s);
        };
    }
    virtual void Adjust(ServerSettings&) {}

    // Signed by the server's clock, which the tests move.
    Reply Invoke(const TempCredentials& who, const std::string& function, const std::string& uid,
                 const std::string& fields) {
        SignOverrides o;
        o.signingTime = clock_->NowSeconds();
        return client_->Invoke(who, function, BasePayload(uid, fields), "live", o);
    }
    // The reply of a call that must succeed.
    boost::json::object Call(const TempCredentials& who, const std::string& function, const std::string& uid,
                             const std::string& fields) {
        Reply r = Invoke(who, function, uid, fields);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << fields << ": " << r.body;
        auto v = boost::json::parse(r.body);
        return v.is_object() ? v.as_object() : boost::json::object{};
    }
    // The errorType of a call that must fail as a function error.
    std::string ErrorOf(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        Reply r = Invoke(who, "Vozeruzaz-Ads", uid, fields);
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "Unhandled") << fields << ": " << r.body;
        auto v = boost::json::parse(r.body);
        return v.is_object() && v.as_object().contains("errorType") ? std::string(v.at("errorType").as_string()) : "";
    }
    boost::json::object Ads(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        return Call(who, "Vozeruzaz-Ads", uid, fields);
    }
    static std::string Id(const std::string& requestType, const std::string& impressionId) {
        return R"("requestType":")" + requestType + R"(","impressionId":")" + impressionId + "\"";
    }
    // A filled request of `format`: its impression id.
    std::string Request(const TempCredentials& who, const std::string& uid, const std::string& format) {
        auto ad =
            Ads(who, uid, R"("requestType":"adRequest","adUnit":"unit-)" + format + R"(","format":")" + format + "\"");
        EXPECT_TRUE(ad.contains("fill") && ad.at("fill").as_bool()) << format;
        return ad.contains("impressionId") ? std::string(ad.at("impressionId").as_string()) : "";
    }
    std::string Shown(const TempCredentials& who, const std::string& uid, const std::string& format) {
        std::string id = Request(who, uid, format);
        Ads(who, uid, Id("adImpression", id));
        return id;
    }
    // A rewarded video shown, played to its end and confirmed.
    std::string Watch(const TempCredentials& who, const std::string& uid) {
        std::string id = Shown(who, uid, "rewarded");
        clock_->Advance(std::chrono::seconds(kVideoSeconds));
        EXPECT_TRUE(Ads(who, uid, Id("adComplete", id)).at("confirmed").as_bool());
        return id;
    }
    std::int64_t Balance(const TempCredentials& who, const std::string& uid) {
        return Call(who, "Vozeruzaz-Core", uid, R"("requestType":"dailyRewards","action":"get")")
            .at("currentWalletAmount")
            .as_int64();
    }
    // One number from the database, beside the running server.
    std::int64_t Query(const char* sql, const std::string& bound) {
        auto db = OpenDatabase();
        if (!db) return -1;
        auto stmt = db->Prepare(sql);
        if (!stmt) return -1;
        (*stmt)->Bind(1, bound);
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : -1;
    }
};

}  // namespace server::testing
