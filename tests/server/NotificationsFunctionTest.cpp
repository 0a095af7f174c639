// "Framework-Notifications" and the check of its list at start-up.

#include "base/notificationrules/NotificationRules.hpp"
#include "tests/server/ServerFixture.hpp"

#include <fstream>
#include <set>

namespace server::testing {
namespace {

using Ostrel::Notifications::rules::Check;
using Ostrel::Notifications::rules::Packaged;

// Adds nothing to the fixture; it gives these cases a suite name of their own.
class NotificationsFunction : public ServerFixture {};

TEST_F(NotificationsFunction, ServesTheDefaultListStampedWithTheServersTime) {
    auto who = client_->NewPlayerCredentials();
    ASSERT_TRUE(who);
    // The server's clock runs: the stamp is a second between the call's start and its answer.
    const std::int64_t before = clock_->NowMs() / 1000;
    Reply r = client_->Invoke(*who, "Framework-Notifications", BasePayload("p-notif"));
    const std::int64_t after = clock_->NowMs() / 1000;
    ASSERT_EQ(r.status, 200) << r.body;
    // A Lambda-style call can answer 200 although the function failed, and then says so in this
    // header, so the status alone is not enough.
    EXPECT_EQ(r.Header("X-Amz-Function-Error"), "");
    const auto list = boost::json::parse(r.body);
    EXPECT_GE(list.at("InitTime").as_int64(), before);
    EXPECT_LE(list.at("InitTime").as_int64(), after);
    // The result lists the broken rules, so empty means that the list passes.
    EXPECT_TRUE(Check(list, clock_->NowMs(), Packaged()).empty());

    // Every timing rule and condition kind is in it.
    std::set<std::int64_t> kinds, types;
    bool events = false, stats = false, includes = false, excludes = false, repeats = false;
    for (const auto& d : list.at("notifications").as_array()) {
        const auto& s = d.at("scheduling").as_object();
        // A missing field counts as 0, so the 0 expected below may stand for an omitted field or a
        // written one.
        kinds.insert(s.contains("fireTimeType") ? s.at("fireTimeType").as_int64() : 0);
        types.insert(s.contains("scheduleType") ? s.at("scheduleType").as_int64() : 0);
        repeats |= s.contains("repeatTime") && s.at("repeatTime").as_int64() > 0;
        if (const auto* a = s.if_contains("inGameActions")) {
            events |= a->as_object().contains("events");
            stats |= a->as_object().contains("stats");
            includes |= a->as_object().contains("transitionIncludes");
            excludes |= a->as_object().contains("transitionExcludes");
        }
    }
    // Equality also fails on a kind outside the set, not just on a missing one.
    EXPECT_EQ(kinds, (std::set<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(types, (std::set<std::int64_t>{0, 1}));
    EXPECT_TRUE(events && stats && includes && excludes && repeats);
}

TEST_F(NotificationsFunction, TheServerRefusesToStartWithAListThatBreaksTheRules) {
    // The server started below uses the same data folder, so the fixture's own has to let go of it
    // first.
    StopServer();
    const auto config = FreshFolder("notif-config");
    // One entry breaks several rules together: it has no explicitID, its fire time of 1 is long
    // past, and glimbo_27 is absent from the list.
    std::ofstream(config / "notifications.json")
        << R"({"notifications":[{"guid":"glimbo_24","content":{"title":"T","smallIcon":"brightpip_small"},)"
           R"("scheduling":{"fireTimeType":2,"fireTimeDateTime":1}}]})";
    ServerOptions options;
    options.dataDir = data_;
    options.clock = clock_;
    options.configDir = config;
    EmbeddedServer refused(options);
    auto url = refused.Start();
    ASSERT_FALSE(url);
    // Looking for each message in the same error shows that the start reports the broken rules
    // together and does not stop at the first.
    EXPECT_NE(url.error().find("notifications.json breaks the notification rules"), std::string::npos) << url.error();
    EXPECT_NE(url.error().find("explicitID"), std::string::npos) << url.error();
    EXPECT_NE(url.error().find("not in the future"), std::string::npos) << url.error();
    EXPECT_NE(url.error().find("\"glimbo_27\" of the switchable set is missing"), std::string::npos) << url.error();
    std::filesystem::remove_all(config);
    StartServer();
}

TEST_F(NotificationsFunction, TheCheckReadsTheServersClock) {
    // The default list names instants in 2036 and 2037; past them it is
    // stale and must be replaced (--config) rather than served.
    StopServer();
    // 24 * 365 * 20 hours are 7300 days, a few days short of twenty calendar years.
    clock_->Advance(std::chrono::hours(24 * 365 * 20));
    ServerOptions options;
    options.dataDir = data_;
    options.clock = clock_;
    // No configDir is set here, so the default list is the one being judged.
    EmbeddedServer later(options);
    auto url = later.Start();
    ASSERT_FALSE(url);
    EXPECT_NE(url.error().find("\"new_year_2036\": fire time"), std::string::npos) << url.error();
    // The clock is shared with the fixture's server, so it must go back before StartServer;
    // otherwise that start would meet the same stale list and be refused too.
    clock_->Advance(-std::chrono::hours(24 * 365 * 20));
    StartServer();
}

}  // namespace
}  // namespace server::testing
