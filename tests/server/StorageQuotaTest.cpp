// What one player, one address and the server may store, against real calls.

#include "base/log/Log.hpp"
#include "tests/server/ServerFixture.hpp"

#include <algorithm>

namespace server::testing {
namespace {

// A batch of `count` events of about `bytes` bytes each.
std::string Batch(const std::string& uid, int count, std::size_t bytes, const std::string& batchId) {
    std::string events;
    for (int i = 0; i < count; ++i) {
        if (i) events += ",";
        events += R"({"UID":")" + uid + R"(","eventDescription":"Game_Finished","location":")" +
                  std::string(bytes > 80 ? bytes - 80 : 1, 'x') + "\"}";
    }
    return R"({"batchId":")" + batchId + R"(","events":[)" + events + "]}";
}

class Quotas : public ServerFixture {
protected:
    void Tune(ServerOptions& options) override {
        auto base = options.adjustSettings;
        options.adjustSettings = [base, this](ServerSettings& s) {
            if (base) base(s);
            auto& q = s.storageQuota;
            q.eventsPerBatch = 50;
            q.eventBytes = 2000;
            q.identityBytesPerHour = 40'000;
            q.identityBytesTotal = 70'000;
            q.addressBytesPerHour = 100'000;
            if (totalBytes_) q.totalBytes = totalBytes_;
        };
    }
    // Signed at the server's time, which the tests move on by hours.
    Reply Send(const TempCredentials& who, const std::string& payload) {
        SignOverrides at;
        at.signingTime = clock_->NowSeconds();
        return client_->Invoke(who, "Framework-RecordEventBatch", payload, "live", at);
    }
    // Credentials last an hour: the same identity's next ones.
    TempCredentials Renewed(const TempCredentials& who) {
        Reply r = client_->IdentityCall("AWSCognitoIdentityService.GetCredentialsForIdentity",
                                        R"({"IdentityId":")" + who.identityId + R"("})");
        EXPECT_EQ(r.status, 200) << r.body;
        TempCredentials out = who;
        if (r.status != 200) return out;
        auto c = boost::json::parse(r.body).at("Credentials").as_object();
        out.keys.accessKeyId = c.at("AccessKeyId").as_string().c_str();
        out.keys.secretAccessKey = c.at("SecretKey").as_string().c_str();
        out.keys.sessionToken = c.at("SessionToken").as_string().c_str();
        return out;
    }
    static void ExpectRefused(const Reply& r, const std::string& says) {
        EXPECT_EQ(r.status, 429) << r.body;
        EXPECT_EQ(r.Header("x-amzn-ErrorType"), "TooManyRequestsException");
        const std::string message =
            r.body.empty() ? "" : std::string(boost::json::parse(r.body).at("message").as_string());
        EXPECT_NE(message.find(says), std::string::npos) << message;
    }
    std::int64_t totalBytes_ = 0;
};

TEST_F(Quotas, BatchesAndEventsPastTheirSizeAreRefusedAndNothingIsStored) {
    TempCredentials who = Player("p-big");
    ExpectRefused(Send(who, Batch("p-big", 51, 100, "b-1")), "at most 50 events");
    ExpectRefused(Send(who, Batch("p-big", 2, 2100, "b-2")), "at most 2000 bytes");
    EXPECT_EQ(EventsStored(who.identityId), 0);
    EXPECT_EQ(Send(who, Batch("p-big", 50, 100, "b-3")).status, 200);
    EXPECT_EQ(EventsStored(who.identityId), 50);
}

// One identity sending large batches stops at its hourly budget, goes on the
// next hour, and stops for good at its total.
TEST_F(Quotas, OneIdentityStopsAtItsHourlyBudgetAndAtItsTotal) {
    TempCredentials who = Player("p-fill");
    TempCredentials other = Player("p-other");
    int batch = 0;
    auto sendUntilRefused = [&] {
        Reply r;
        for (int i = 0; i < 20; ++i) {
            r = Send(who, Batch("p-fill", 10, 1000, "f-" + std::to_string(batch++)));
            if (r.status != 200) break;
        }
        return r;
    };
    ExpectRefused(sendUntilRefused(), "an hour");
    const std::int64_t firstHour = EventsStored(who.identityId);
    EXPECT_GE(firstHour, 30);  // 40 kB allowed, 10 kB a batch
    EXPECT_LE(firstHour, 40);

    clock_->Advance(std::chrono::hours(1));
    who = Renewed(who);
    ExpectRefused(sendUntilRefused(), "the most one player may keep");
    EXPECT_LE(EventsStored(who.identityId), 70);
    clock_->Advance(std::chrono::hours(5));
    who = Renewed(who);
    ExpectRefused(Send(who, Batch("p-fill", 10, 1000, "f-late")), "the most one player may keep");

    // Another player is not held back by this one.
    other = Renewed(other);
    EXPECT_EQ(Send(other, Batch("p-other", 10, 1000, "o-1")).status, 200);
}

// Fresh identities from one address share its budget.
TEST_F(Quotas, IdentitiesFromOneAddressShareItsHourlyBudget) {
    Reply last;
    int sent = 0;
    for (int i = 0; i < 12 && last.status != 429; ++i) {
        TempCredentials who = Player("p-addr-" + std::to_string(i));
        for (int b = 0; b < 3 && last.status != 429; ++b, ++sent)
            last = Send(who, Batch("p-addr-" + std::to_string(i), 10, 1000, "a-" + std::to_string(b)));
    }
    ExpectRefused(last, "at this address");
    EXPECT_LE(sent, 11);  // 100 kB an hour, 10 kB a batch
}

class FullDisk : public Quotas {
protected:
    FullDisk() { totalBytes_ = 64 * 1024; }
};

// The database nears its limit: a log line says so; at the limit storing calls stop, reads go on.
TEST_F(FullDisk, StoringStopsAtTheTotalLimitAfterAWarning) {
    engine::log::ClearLines();
    Reply last;
    int batches = 0;
    for (int i = 0; i < 60 && last.status != 429; ++i) {
        TempCredentials who = Player("p-disk-" + std::to_string(i));
        last = Send(who, Batch("p-disk-" + std::to_string(i), 10, 1000, "d"));
        ++batches;
        clock_->Advance(std::chrono::seconds(2));  // the size is looked at again every second
    }
    ExpectRefused(last, "storage is full");
    EXPECT_LT(batches, 60);
    const auto lines = engine::log::LastLines(2000);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("storageQuota.totalBytes") != std::string::npos;
    }));
    TempCredentials reader = Player("p-reader");
    EXPECT_EQ(Stats(reader, "p-reader").at("played").as_int64(), 0);
}

}  // namespace
}  // namespace server::testing
