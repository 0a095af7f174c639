/*
 * Runs the rule checker on notification lists given as JSON text, with a fixed current time and
 * the values from Packaged(). ListWith puts three valid reminders around at most one extra
 * definition, so a reported problem can be traced to that definition. Lists that lack reminders or
 * cannot be used at all must be reported too.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/notificationrules/NotificationRules.hpp"

namespace {

using Ostrel::Notifications::rules::CheckText;
using Ostrel::Notifications::rules::Packaged;

// Fixed so that the cases do not depend on the real clock. The "not in the future" case uses
// 1799999999000, which is 1,000 ms before this.
constexpr std::int64_t kNowMs = 1'800'000'000'000;

std::string Reminder(const char* guid, int id) {
    // Doubled braces come out of fmt as single ones, leaving only the guid and the id to be filled
    // in.
    return fmt::format(
        R"({{"guid":"{}","explicitID":{},"content":{{"title":"T","smallIcon":"brightpip_small"}},"scheduling":{{"fireTimeDelay":86400}}}})",
        guid, id);
}

// The reminder set plus one definition given as its fields.
std::string ListWith(const std::string& definition) {
    // An empty definition adds no comma either, since a trailing one would make the list invalid
    // JSON.
    return "{\"notifications\":[" + Reminder("glimbo_24", 24) + "," + Reminder("glimbo_27", 27) + "," +
           Reminder("glimbo_48", 48) + (definition.empty() ? "" : "," + definition) + "]}";
}

TEST(NotificationRules, AGoodListPasses) { EXPECT_TRUE(CheckText(ListWith(""), kNowMs, Packaged()).empty()); }

TEST(NotificationRules, EachBrokenRuleIsNamed) {
    // Each definition breaks one rule and keeps the others. The repeated guid comes with an unused
    // id, for instance, and the repeated id 24 with an unused guid. The second field is a fragment
    // to find in the message, not the whole message.
    struct Case {
        std::string definition;
        std::string problem;
    } cases[] = {
        {R"({"guid":"a","content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":5}})",
         "explicitID"},
        {R"({"guid":"glimbo_24","explicitID":1,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":5}})",
         "guid used twice"},
        {R"({"guid":"b","explicitID":24,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":5}})",
         "explicitID 24 used twice"},
        {R"({"guid":"c","explicitID":2,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeType":2,"fireTimeDateTime":1799999999000}})",
         "not in the future"},
        {R"({"guid":"d","explicitID":3,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":0}})",
         "at least one second"},
        {R"({"guid":"e","explicitID":4,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":5,"channelId":"ads"}})",
         "channel \"ads\""},
        {R"({"guid":"f","explicitID":5,"content":{"title":"T","smallIcon":"cat"},"scheduling":{"fireTimeDelay":5}})",
         "small icon \"cat\""},
        {R"({"guid":"g","explicitID":6,"content":{"title":"T","smallIcon":"brightpip_small","color":"#12345"},"scheduling":{"fireTimeDelay":5}})",
         "colour"},
        {R"({"guid":"h","explicitID":7,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeDelay":5,"repeatTime":30}})",
         "repeatTime 30"},
        {R"({"guid":"i","explicitID":8,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"scheduleType":1,"fireTimeDelay":5}})",
         "needs events or stats"},
        {R"({"guid":"j","explicitID":9,"content":{"title":"T","smallIcon":"brightpip_small","data":[{"key":"k","value":"1"},{"key":"k","value":"2"}]},"scheduling":{"fireTimeDelay":5}})",
         "given twice"},
        {R"({"guid":"k","explicitID":10,"content":{"title":"T","smallIcon":"brightpip_small"},"scheduling":{"fireTimeType":4}})",
         "fireTimeType 4"},
    };
    for (const auto& c : cases) {
        const auto problems = CheckText(ListWith(c.definition), kNowMs, Packaged());
        // Exactly one problem is required: none means the rule was missed, two that a definition
        // breaks more than it should. It also guards the access to the first entry below.
        ASSERT_EQ(problems.size(), 1u) << c.definition;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // One of the three reminders is present, so each of the other two must be reported separately.
    const auto missing = CheckText(R"({"notifications":[)" + Reminder("glimbo_24", 24) + "]}", kNowMs, Packaged());
    EXPECT_EQ(missing.size(), 2u) << "glimbo_27 and glimbo_48";
    // A list without its notifications must be reported, not pass as an empty one.
    EXPECT_FALSE(CheckText("{}", kNowMs, Packaged()).empty());
    EXPECT_FALSE(CheckText("not json", kNowMs, Packaged()).empty());
}

}  // namespace
