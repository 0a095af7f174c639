/*
 * Drives the scheduler through loading, backgrounding and resuming, and reads the outcome from the
 * recording device. OnPause(true) runs the pass that posts or cancels; OnPause(false) clears
 * delivered notifications and passes on the data of the opening one. The device's scheduled list
 * grows with each post, while pending is keyed by id, so a replaced post still counts in the first
 * but not in the second. Restart drops what the framework remembers and keeps what the device
 * holds.
 */
#include <fmt/format.h>

#include "tests/packages/localnotifications/NotificationFixture.hpp"

namespace notif_test {
namespace {

using Ostrel::OstrelEvents;
using Ostrel::Notifications::NotifcationScheduler;

// An on-close reminder a day after the background, an on-event one an hour
// after two wins, and one that needs a stat nothing raises.
const char* kList = R"({"notifications":[
  {"guid":"come_back","explicitID":11,"content":{"title":"Your table misses you","body":"Deal again","smallIcon":"brightpip_small","data":[{"key":"guid","value":"come_back"}]},
   "scheduling":{"channelId":"default","fireTimeType":0,"fireTimeDelay":86400,"scheduleType":0}},
  {"guid":"two_wins","explicitID":12,"content":{"title":"Two wins!","body":"Try a tournament"},
   "scheduling":{"fireTimeType":0,"fireTimeDelay":3600,"scheduleType":1,"inGameActions":{"events":["Solitaire_Complete","Solitaire_Complete"]}}},
  {"guid":"stat","explicitID":13,"content":{"title":"Never"},
   "scheduling":{"fireTimeDelay":60,"scheduleType":1,"inGameActions":{"stats":[{"stat":"wins","value":100}]}}}
]})";

class SchedulingPassTest : public NotificationFixture {};

TEST_F(SchedulingPassTest, OnCloseAtTheFirstBackgroundOnEventOnceItsConditionsAreMet) {
    Load(kList);
    ASSERT_EQ(device().channels.size(), 1u);
    const auto pausedAt = device_.clock.now;
    // Of the three definitions only the on-close one is due: there have been no wins yet and the
    // stat is never raised.
    NotifcationScheduler::OnPause(true);
    ASSERT_EQ(device().pending.size(), 1u);
    const auto& first = device().pending.at(11);
    EXPECT_EQ(first.notification.title, "Your table misses you");
    EXPECT_EQ(first.notification.fireTime, pausedAt + 24h);
    // The list of key and value pairs in the definition arrives as one JSON object.
    EXPECT_EQ(first.notification.data, R"({"guid":"come_back"})");
    EXPECT_EQ(first.channel, "default");
    EXPECT_TRUE(first.explicitId);

    NotifcationScheduler::OnPause(false);
    EXPECT_EQ(device().removedAllDelivered, 1);
    OstrelEvents::RecordEvent(std::string("Gameplay"), "Solitaire_Complete");
    Advance(10min);
    OstrelEvents::RecordEvent(std::string("Gameplay"), "Solitaire_Complete");
    // Taken 20 minutes before the next background, so the expected fire time is 40 minutes after
    // that background. Counting from the pass itself would give 60.
    const auto completedAt = device_.clock.now;
    Advance(20min);
    NotifcationScheduler::OnPause(true);
    ASSERT_EQ(device().pending.size(), 2u);
    EXPECT_EQ(device().pending.at(12).notification.fireTime, completedAt + 1h) << "counted from the completion";
    EXPECT_EQ(device().pending.at(11).notification.fireTime, pausedAt + 24h) << "not posted again this run";
    // Two passes made two posts in total, one for each definition that came due.
    EXPECT_EQ(device().scheduled.size(), 2u);
}

TEST_F(SchedulingPassTest, ExplicitIdsReplaceEarlierPostsAndNothingIsPostedTwiceAcrossRuns) {
    Load(kList);
    NotifcationScheduler::OnPause(true);
    // After this the framework no longer knows that come_back was posted, so the second run posts
    // it again. Only the fixed id 11 keeps the device from holding two.
    Restart();
    // Shifts the second run's fire time, so the check on it below can tell the new post from the
    // old one.
    Advance(5h);
    Load(kList);
    NotifcationScheduler::OnPause(true);
    ASSERT_EQ(device().scheduled.size(), 2u);
    EXPECT_EQ(device().pending.size(), 1u) << "the second run's post replaced the first";
    EXPECT_EQ(device().pending.at(11).notification.fireTime, device_.clock.now + 24h);
    // Each explicit post first cancels what held that id.
    EXPECT_EQ(std::count(device().cancelled.begin(), device().cancelled.end(), 11), 2);
}

TEST_F(SchedulingPassTest, ClearOnLoadCancelsAndTheNextBackgroundPostsAgain) {
    std::string list = kList;
    // 16 is the length of the text searched for, so it is replaced as a whole and the flag lands
    // beside it. Only the first definition, come_back, changes.
    list.replace(list.find(R"("explicitID":11,)"), 16, R"("explicitID":11,"ClearScheduledOnLoad":true,)");
    Load(list);
    // The cancel happens while loading, before any pass has run.
    EXPECT_EQ(device().cancelled, (std::vector<int>{11}));
    NotifcationScheduler::OnPause(true);
    EXPECT_EQ(device().pending.count(11), 1u);
}

TEST_F(SchedulingPassTest, ClearScheduledCancelsByTheDeviceIdItWasPostedUnder) {
    // No explicit id: the device chose one, and a guid like "glimbo_24" is no id.
    Load(R"({"notifications":[{"guid":"glimbo_24","content":{"title":"Back?"},"scheduling":{"fireTimeDelay":600}}]})");
    EXPECT_FALSE(LocalNotification::TryScheduleNotification("nope"));
    EXPECT_FALSE(LocalNotification::TryScheduleNotification("glimbo_24")) << "returns Scheduled, which it leaves";
    // The post did go out despite the false result above, so that result alone does not say
    // whether anything was posted.
    ASSERT_EQ(device().pending.size(), 1u);
    // The id can only be read from the device here. ClearScheduled gets just the guid and must
    // find this same id.
    const int id = device().pending.begin()->first;
    LocalNotification::ClearScheduled("glimbo_24");
    EXPECT_EQ(device().cancelled, (std::vector<int>{id}));
    EXPECT_TRUE(device().pending.empty());
}

TEST_F(SchedulingPassTest, HeldBackDefinitionsAreLeftOutOfThePass) {
    Load(kList);
    LocalNotification::HoldBack({"come_back"});
    NotifcationScheduler::OnPause(true);
    EXPECT_TRUE(device().pending.empty());
    // Each call replaces the set held back before, so an empty one releases come_back. The next
    // pass then posts it, which shows that being held back did not mark it as scheduled.
    LocalNotification::HoldBack({});
    NotifcationScheduler::OnPause(true);
    EXPECT_EQ(device().pending.count(11), 1u);
}

TEST_F(SchedulingPassTest, AScheduledDefinitionWhoseScreenRulesFailIsCancelled) {
    Load(R"({"notifications":[{"guid":"no_wallet","explicitID":30,"content":{"title":"T"},
      "scheduling":{"fireTimeDelay":600,"inGameActions":{"transitionExcludes":["Wallet"]}}}]})");
    NotifcationScheduler::OnPause(true);
    ASSERT_EQ(device().pending.count(30), 1u);
    // The visit comes after the post, so the next pass must judge a definition that is already
    // scheduled and withdraw it.
    OstrelEvents::RecordTransition(std::string("Wallet"));
    NotifcationScheduler::OnPause(true);
    EXPECT_EQ(device().pending.count(30), 0u);
}

TEST_F(SchedulingPassTest, BadDefinitionsAreHandledWithoutACrashAndTheGoodOnesStillGoOut) {
    const char* bad[] = {
        R"({"guid":"null_data","explicitID":1,"content":{"title":"A","data":null},"scheduling":{"fireTimeDelay":60}})",
        R"({"guid":"dup_keys","explicitID":2,"content":{"title":"B","data":[{"key":"k","value":"1"},{"key":"k","value":"2"}]},"scheduling":{"fireTimeDelay":60}})",
        R"({"guid":"braces","explicitID":3,"content":{"title":"{0} {1} {{ }","formatTitleWithName":true},"scheduling":{"fireTimeDelay":60}})",
        R"({"guid":"null_content","explicitID":4,"content":null,"scheduling":null})",
        R"({"guid":"kind_9","explicitID":5,"content":{"title":"E"},"scheduling":{"fireTimeType":9,"fireTimeDelay":60}})",
        R"({"guid":"type_7","explicitID":6,"content":{"title":"F"},"scheduling":{"scheduleType":7,"fireTimeDelay":60}})",
        R"({"guid":"event_nothing","explicitID":7,"content":{"title":"G"},"scheduling":{"scheduleType":1}})",
        R"({"guid":"huge","explicitID":8,"content":{"title":"H"},"scheduling":{"fireTimeDelay":2147483647,"fireTimeDateTime":-9223372036854775807}})",
        R"({"guid":"past","explicitID":9,"content":{"title":"I"},"scheduling":{"fireTimeType":2,"fireTimeDateTime":1}})",
        R"({"guid":"wrong_type","content":{"title":5}})",
        R"("not an object")",
        R"({"guid":"neg_id","explicitID":-7,"content":{"title":"J","color":"zz"},"scheduling":{"fireTimeDelay":60,"repeatTime":-5}})",
        R"({"guid":"bad_scheduled_id","explicitID":-1,"ScheduledId":"abc","Scheduled":true,"content":{"title":"K"},
            "scheduling":{"inGameActions":{"transitionExcludes":["Lobby"]}}})",
    };
    // Every bad entry is followed by a comma and the good one closes the list, so it is reached
    // only after all the others.
    std::string list = R"({"notifications":[)";
    for (const char* b : bad) list += std::string(b) + ",";
    list += R"({"guid":"good","explicitID":99,"content":{"title":"Good"},"scheduling":{"fireTimeDelay":60}}]})";
    Load(list);
    // These are the title given as a number and the entry that is a bare string. The others load
    // and must be coped with in the pass.
    EXPECT_EQ(skipped_.size(), 2u) << "the two that do not read are left out";
    // Makes the screen rule of bad_scheduled_id fail. That definition claims to be scheduled under
    // "abc", so the pass has to deal with a stored id that is no number.
    OstrelEvents::RecordTransition(std::string("Lobby"));
    NotifcationScheduler::OnPause(true);
    NotifcationScheduler::OnPause(false);
    // A second background after a resume takes the pass over definitions it has already handled
    // once.
    NotifcationScheduler::OnPause(true);
    const auto& p = device().pending;
    EXPECT_EQ(p.count(99), 1u);
    EXPECT_EQ(p.at(1).notification.data, "null");
    EXPECT_EQ(p.at(2).notification.data, R"({"k":"2"})");
    // Only {0} goes, replaced by the empty name; the doubled brace is not folded into one.
    EXPECT_EQ(p.at(3).notification.title, " {1} {{ }");
    // In order: an unknown time kind, an unknown schedule type, an on-event definition with
    // nothing to wait for, and an instant one millisecond after the start of 1970.
    for (int never : {5, 6, 7, 9}) EXPECT_EQ(p.count(never), 0u) << never;
    // The delay is 2147483647 seconds, about 68 years. In milliseconds that no longer fits 32
    // bits, so the sum must be done in a wider type to stay in the future.
    EXPECT_EQ(p.count(8), 1u) << "a far delay is still a future time";
}

TEST_F(SchedulingPassTest, WithoutADeviceServiceNothingIsPostedAndEachIsLogged) {
    device_.notifications.nextId = 1;
    // Services are handed over at installation, so taking one away needs a new installation, with
    // the old one ended first.
    installation_.reset();
    auto services = device_.services();
    // Only this copy loses the service. The recording device still exists, so the test can check
    // that nothing reached it.
    services.notifications = nullptr;
    installation_ = Ostrel::Framework::Install({&http_, services, {}});
    Load(kList);
    NotifcationScheduler::OnPause(true);
    EXPECT_TRUE(device().scheduled.empty());
    EXPECT_NE(LocalNotification::DebugLogs().find("notification creation returned null: come_back"), std::string::npos);
}

TEST_F(SchedulingPassTest, TheOpeningNotificationReachesTheMessageHookAtLoadAndOnResume) {
    std::vector<std::string> heard;
    auto sub = Ostrel::OstrelCommon::OnMessageData().Subscribe([&](const std::string& g) { heard.push_back(g); });
    device().openedData = R"({"guid":"glimbo_48"})";
    std::optional<std::string> early;
    LocalNotification::CheckForIntentData<std::string>("guid", [&](std::string g) { early = g; });
    EXPECT_FALSE(early) << "stashed until the list is loaded";
    Load(kList);
    // Load delivers what the earlier call was waiting for; the same guid also goes to the message
    // hook once.
    EXPECT_EQ(early, "glimbo_48");
    EXPECT_EQ(heard, (std::vector<std::string>{"glimbo_48"}));
    // The device still reports the same opening data, so resuming reads it again and the hook
    // hears it a second time.
    NotifcationScheduler::OnPause(false);
    EXPECT_EQ(heard.size(), 2u);
    ASSERT_TRUE(device().received);
    // Calls the handler the framework registered with the device. The hook then gets the whole
    // JSON text, not just the guid as it does at load.
    device().received(R"({"guid":"come_back"})");
    EXPECT_EQ(heard.back(), R"({"guid":"come_back"})") << "one opened while running hands on its data";
}

}  // namespace
}  // namespace notif_test
