/*
 * Checks the pieces below the scheduler one at a time: NotificationActions, which judges events,
 * stats and screens, and AndroidNotification, which builds a notification from a config and posts
 * it. The event and stat tests fill a tracker's lists, call InitListeners, raise events and then
 * read Completed. The adapter tests build from a config and look at the result or at what the
 * recording device was given. Expected instants are worked out from the fixture's clock, which
 * stands still unless a test advances it.
 */
#include <date/tz.h>

#include "packages/localnotifications/NotificationModel.hpp"
#include "tests/packages/localnotifications/NotificationFixture.hpp"

namespace notif_test {
namespace {

using Ostrel::OstrelEvents;
using Ostrel::Notifications::AndroidNotification;
using Ostrel::Notifications::NotificationActions;
using Ostrel::Notifications::NotificationConfig;
using Ostrel::Notifications::NotificationSchedule;

class NotificationModelTest : public NotificationFixture {};

TEST_F(NotificationModelTest, AnEventListedTwiceNeedsTwoOccurrencesAndCompletingStopsListening) {
    NotificationActions actions;
    actions.events = {"Solitaire_Complete", "Solitaire_Complete", "Lobby_Ready"};
    actions.InitListeners();
    // One win and one lobby event use up two of the three entries; the second Solitaire_Complete
    // entry stays open.
    OstrelEvents::RecordEvent(std::string("Gameplay"), "Solitaire_Complete");
    OstrelEvents::RecordEvent(std::string("Lobby"), "Lobby_Ready");
    EXPECT_FALSE(actions.Completed) << "the second win has not happened";
    // Moving the clock separates the last event from the earlier ones, so CompleteTime can only
    // match the moment of completion.
    Advance(90s);
    OstrelEvents::RecordEvent(std::string("Gameplay"), "Solitaire_Complete");
    ASSERT_TRUE(actions.Completed);
    // CompleteTime counts whole seconds while NowMs counts milliseconds, hence the division.
    EXPECT_EQ(actions.CompleteTime, NowMs() / 1000);
    const auto completedAt = actions.CompleteTime;
    Advance(1h);
    OstrelEvents::RecordEvent(std::string("Gameplay"), "Solitaire_Complete");
    EXPECT_EQ(actions.CompleteTime, completedAt) << "completing unsubscribed the tracker";
}

TEST_F(NotificationModelTest, StatThresholdIsMetOnlyWhenCrossedUpwards) {
    struct Case {
        int from, to;
        // With a threshold of 10, a change counts when it starts below and ends at or above it. 9
        // to 10 and 5 to 12 do; 10 to 11 starts on the threshold, 3 to 9 stops short and 12 to 5
        // falls.
        bool met;
    } cases[] = {{9, 10, true}, {5, 12, true}, {10, 11, false}, {3, 9, false}, {12, 5, false}};
    for (const auto& c : cases) {
        NotificationActions actions;
        actions.stats = {{"wins", 10.0f, false}};
        actions.InitListeners();
        std::vector<std::string> lines;
        NotificationConfig::Log = [&](const std::string& l) { lines.push_back(l); };
        Ostrel::OstrelCommon::OnStatValueIncreased().Raise("wins", c.from, c.to);
        // This change also passes 10, but for another stat. It must neither complete the tracker
        // nor add a second log line.
        Ostrel::OstrelCommon::OnStatValueIncreased().Raise("losses", 0, 100);
        EXPECT_EQ(actions.Completed, c.met) << c.from << "->" << c.to;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  c.met ? "stat threshold matched for: 10" : "stat changed for value: 10 but threshold not met");
        // The logger refers to lines, which ends with this pass of the loop, so it is taken off
        // first.
        NotificationConfig::Log = nullptr;
    }
}

TEST_F(NotificationModelTest, ScreensVisitedAndAvoidedAreJudgedOnTheWholeRun) {
    // InitListeners is not called here: the screen rules work without it.
    NotificationActions actions;
    actions.transitionIncludes = {"Tournaments"};
    actions.transitionExcludes = {"Wallet"};
    OstrelEvents::RecordTransition(std::string("Lobby"));
    // The excluded screen has not been seen, but neither has the required one, and both rules must
    // hold.
    EXPECT_FALSE(actions.TransitionRulesValid());
    OstrelEvents::RecordTransition(std::string("Tournaments"));
    EXPECT_TRUE(actions.TransitionRulesValid());
    OstrelEvents::RecordTransition(std::string("Wallet"));
    OstrelEvents::RecordTransition(std::string("Lobby"));
    EXPECT_FALSE(actions.TransitionRulesValid()) << "once visited, the excluded screen counts for the rest of the run";
    EXPECT_TRUE(NotificationActions{}.TransitionRulesValid()) << "no rules: valid";
}

TEST_F(NotificationModelTest, TrackersThatCompleteOnTheSameEventAllHearIt) {
    // Each completion unsubscribes while the recorder is walking its listeners.
    std::vector<std::unique_ptr<NotificationActions>> trackers;
    for (int i = 0; i < 4; ++i) {
        // Held by pointer so that growing the vector does not move a tracker whose listeners are
        // already registered.
        trackers.push_back(std::make_unique<NotificationActions>());
        trackers.back()->events = {"Daily_Bonus"};
        trackers.back()->InitListeners();
    }
    int after = 0;
    // Subscribed last, so it is the listener most likely to be missed if the list shrinks during
    // the walk.
    auto tail = OstrelEvents::Subscribe([&](const Ostrel::EventData&) { ++after; });
    OstrelEvents::RecordEvent(std::string("Lobby"), "Daily_Bonus");
    for (const auto& t : trackers) EXPECT_TRUE(t->Completed);
    EXPECT_EQ(after, 1) << "a listener after the trackers still runs";
    trackers.clear();  // a tracker going away mid-run leaves the recorder sound
    OstrelEvents::RecordEvent(std::string("Lobby"), "Daily_Bonus");
    EXPECT_EQ(after, 2);
}

TEST_F(NotificationModelTest, EachTimingRuleGivesItsInstant) {
    LocalNotification::SetTimeZone(date::locate_zone("Asia/Kolkata"));  // +05:30: a plain-date-time mix-up shows
    AndroidNotification adapter(&device());
    const auto now = Ostrel::DateTime::FromUnixMilliseconds(NowMs());
    // Each kind reads its own field: a delay is seconds added to now, the two time kinds take an
    // instant in Unix milliseconds. A day is 86,400 s, so the first case expects now plus
    // 86,400,000 ms. The last two cases carry a future instant that must be ignored.
    struct Case {
        const char* name;
        int kind;
        int delay;
        std::int64_t instantMs;
        std::optional<std::int64_t> fireMs;  // none: the minimum date-time
    } cases[] = {
        {"delay a day", NotificationSchedule::Delay, 86400, 0, NowMs() + 86'400'000},
        {"negative delay", NotificationSchedule::Delay, -60, 0, NowMs() - 60'000},
        {"local time", NotificationSchedule::LocalTime, 0, NowMs() + 3'600'000, NowMs() + 3'600'000},
        {"UTC time", NotificationSchedule::UTCTime, 0, NowMs() + 7'200'000, NowMs() + 7'200'000},
        {"no kind", NotificationSchedule::None, 0, NowMs() + 1, std::nullopt},
        {"unknown kind", 7, 0, NowMs() + 1, std::nullopt},
    };
    for (const auto& c : cases) {
        NotificationConfig config;
        config.scheduling.fireTimeType = c.kind;
        config.scheduling.fireTimeDelay = c.delay;
        config.scheduling.fireTimeDateTime = c.instantMs;
        // The base time is passed in, so the delay cases are counted from that value; the other
        // tests pass none.
        auto built = adapter.CreateNotificationFromConfig(config, "", now);
        if (c.fireMs)
            EXPECT_EQ(built.fireTime.ToUnixMilliseconds(), *c.fireMs) << c.name;
        else
            EXPECT_EQ(built.fireTime, Ostrel::DateTime::MinValue()) << c.name;
    }
}

TEST_F(NotificationModelTest, OnlyFireTimesLaterThanNowArePosted) {
    LocalNotification::SetTimeZone(date::locate_zone("Pacific/Kiritimati"));  // +14:00
    AndroidNotification adapter(&device());
    // At +14:00, comparing a local clock reading with a UTC one makes a time look 14 hours later
    // than it is. Thirteen hours ago would then seem one hour ahead and be posted, which the third
    // case rules out. The "UTC now" case shows that a time equal to now is not later.
    struct Case {
        const char* name;
        int kind;
        std::int64_t offsetMs;
        bool posted;
    } cases[] = {
        {"UTC an hour ago", NotificationSchedule::UTCTime, -3'600'000, false},
        {"local an hour ago", NotificationSchedule::LocalTime, -3'600'000, false},
        {"local thirteen hours ago", NotificationSchedule::LocalTime, -13 * 3'600'000LL, false},
        {"UTC now", NotificationSchedule::UTCTime, 0, false},
        {"UTC in a second", NotificationSchedule::UTCTime, 1000, true},
        {"local in a minute", NotificationSchedule::LocalTime, 60'000, true},
    };
    for (const auto& c : cases) {
        NotificationConfig config;
        config.scheduling.fireTimeType = c.kind;
        config.scheduling.fireTimeDateTime = NowMs() + c.offsetMs;
        auto built = adapter.CreateNotificationFromConfig(config, "", std::nullopt);
        EXPECT_EQ(adapter.RegisterNotification(built, "default").has_value(), c.posted) << c.name;
        // Counted after the call above, which may itself have posted, so the difference covers
        // only the explicit post.
        const auto before = device().scheduled.size();
        // The id comes back whether or not anything was posted, so only the device's record tells
        // the two apart. RegisterNotification instead returns an empty value when it posts
        // nothing.
        EXPECT_EQ(adapter.RegisterNotificationExplicitID(built, "default", 77), 77) << c.name;
        EXPECT_EQ(device().scheduled.size() - before, c.posted ? 1u : 0u) << c.name;
    }
    // A delay counts from now on the same clock, whatever the zone.
    NotificationConfig delayed;
    // The kind is left unset, so this also relies on a delay being the default.
    delayed.scheduling.fireTimeDelay = 1;
    EXPECT_TRUE(
        adapter.RegisterNotification(adapter.CreateNotificationFromConfig(delayed, "", std::nullopt), "default"));
}

TEST_F(NotificationModelTest, ContentTextsDataRepeatAndColour) {
    AndroidNotification adapter(&device());
    NotificationConfig config;
    // Only {0} is a placeholder. The {1} and the lone brace must pass through untouched, where a
    // general formatter would fail on them.
    config.content.title = "Hi {0}, {1} is not a name {";
    config.content.formatTitleWithName = true;
    config.content.body = "Keep {0}";
    config.content.color = "#FF000080";
    config.scheduling.repeatTime = 3600;
    config.content.data = {{"guid", "first"}, {"screen", "Lobby"}, {"guid", "glimbo_24"}};
    auto built = adapter.CreateNotificationFromConfig(config, "", std::nullopt).notification;
    // An empty name is still put in, so "Hi {0}," becomes "Hi ,".
    EXPECT_EQ(built.title, "Hi , {1} is not a name {");
    EXPECT_EQ(built.text, "Keep {0}") << "the body is not formatted unless asked";
    EXPECT_EQ(built.color, "#FF000080");
    EXPECT_EQ(built.repeatInterval, 3600s);
    EXPECT_EQ(built.data, R"({"guid":"glimbo_24","screen":"Lobby"})") << "the last duplicate wins";

    // The same config is used again, so the title is still formatted, this time with a name.
    config.content.data.clear();
    config.scheduling.repeatTime = 0;
    built = adapter.CreateNotificationFromConfig(config, "Ann", std::nullopt).notification;
    // No data gives the text null and not an empty object; CheckForIntentData treats that text as
    // nothing to report, as the next test shows.
    EXPECT_EQ(built.data, "null");
    EXPECT_EQ(built.repeatInterval, 0s);
    EXPECT_EQ(built.title, "Hi Ann, {1} is not a name {");
    EXPECT_EQ(Ostrel::Notifications::ReplaceName("{0}{0}", "x"), "xx");
}

TEST_F(NotificationModelTest, IntentDataOfTheOpeningNotification) {
    AndroidNotification adapter(&device());
    struct Case {
        std::optional<std::string> data;
        std::optional<std::string> heard;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"null", std::nullopt},
        {"not json", std::nullopt},
        {R"({"guid":5})", std::nullopt},  // does not read as text: skipped
        {R"({"screen":"Lobby"})", std::string()},
        {R"({"guid":"glimbo_27"})", std::string("glimbo_27")},
    };
    for (const auto& c : cases) {
        device().openedData = c.data;
        // Starts empty for each case, so an empty optional means the callback never ran, while an
        // empty string means it ran without finding the key. Data that is an object lacking "guid"
        // gives the second.
        std::optional<std::string> heard;
        adapter.CheckForIntentData<std::string>("guid", [&](std::string v) { heard = v; });
        EXPECT_EQ(heard, c.heard) << c.data.value_or("(none)");
    }
}

}  // namespace
}  // namespace notif_test
