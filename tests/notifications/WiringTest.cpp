// The app's wiring against the real back end on loopback: the list from
// "Framework-Notifications", the reminder set and its switch, the pause.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/log/Log.hpp"
#include "base/notificationrules/NotificationRules.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "notifications/GlimboNotifications.hpp"
#include "notifications/LocalNotificationSetup.hpp"
#include "notifications/NotificationIcons.hpp"
#include "notifications/NotificationScheduler.hpp"
#include "notifications/SO_LocalNotifications.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "packages/localnotifications/LocalNotification.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using notifications::GlimboNotifications;
using notifications::LocalNotificationSetup;
using Ostrel::Notifications::LocalNotification;

// Ids of the reminders that the switch governs; the other ids in these tests belong to the rest of
// the list.
const std::vector<int> kSet{24, 27, 48};

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // The main scene's part: the serverless client, the setup and the one-shot scheduler.
    void Start(bool useLocalConfig = false) {
        // Only the served list needs the client; with the local configuration no controller is
        // added.
        if (!useLocalConfig) h.AddServerlessController();
        // The holder is created inactive so that _useLocalConfig is set and both components are in
        // place before SetActive(true) brings them to life.
        auto* holder = h.world().CreateObject("LocalNotificationSetup", nullptr, false);
        holder->AddComponent<LocalNotificationSetup>()._useLocalConfig = useLocalConfig;
        holder->AddComponent<notifications::NotificationScheduler>();
        holder->SetActive(true);
        // A failed ASSERT leaves only Start(), not the calling test, so the checks of the test
        // still run after it.
        ASSERT_TRUE(h.PumpUntil([] { return LocalNotificationSetup::Initialized; })) << "the list never arrived";
        h.Pump(3);
    }
    // A restart of the app followed by the same wiring, which shows what a new run makes of the
    // stored switch.
    void ColdStart(bool useLocalConfig = false) {
        h.Restart();
        Start(useLocalConfig);
    }
    bool Pending(int id) { return device().pending.count(id) == 1; }
    // Counts in the history of cancel calls, so an id cancelled twice gives 2 even if it was never
    // pending in between.
    int Cancels(int id) {
        return static_cast<int>(std::count(device().cancelled.begin(), device().cancelled.end(), id));
    }
    platform::RecordingLocalNotifications& device() { return h.device().notifications; }
    void Pause() { h.world().SetApplicationPaused(true); }
    void Resume() { h.world().SetApplicationPaused(false); }

    fixtures::FrameworkHarness h;
};

TEST_F(WiringTest, FirstRunTheSwitchReadsOnAndTheSetIsPostedAsSoonAsTheListArrives) {
    EXPECT_TRUE(GlimboNotifications::Enabled());
    for (int id : kSet) EXPECT_TRUE(Pending(id)) << id;
    // The served run has to register as many channels as the packaged rules list.
    EXPECT_EQ(device().channels.size(), Ostrel::Notifications::rules::Packaged().channels.size());
    Pause();
    EXPECT_TRUE(Pending(101)) << "the on-close reminders of the served list go out at the pause";
    EXPECT_FALSE(Pending(104)) << "an on-event one waits for its wins";
    EXPECT_FALSE(Pending(105)) << "nothing raises the stat it waits for";
    EXPECT_TRUE(Pending(102) && Pending(103)) << "the local and UTC instants lie ahead";
}

TEST_F(WiringTest, OffCancelsEveryPostedReminderAndPostsNoneAtTheNextPause) {
    GlimboNotifications::SetEnabled(false);
    for (int id : kSet) {
        EXPECT_FALSE(Pending(id)) << id;
        // Two is the lower bound: a single cancel would mean that the switch itself had cancelled
        // nothing.
        EXPECT_GE(Cancels(id), 2) << "once before its post, once by the switch";
    }
    EXPECT_EQ(Ostrel::LocalPrefs::GetInt(GlimboNotifications::kEnabledKey, 7), 0);
    // Taken before the pause, so that growth shows the pause did post something and the missing
    // set is not due to an idle scheduler.
    const auto posted = device().scheduled.size();
    Pause();
    for (int id : kSet) EXPECT_FALSE(Pending(id)) << id;
    EXPECT_GT(device().scheduled.size(), posted) << "the rest of the list still goes out";
    // A second pause checks that the first one did not merely delay the set.
    Resume();
    Pause();
    for (int id : kSet) EXPECT_FALSE(Pending(id)) << id;
}

TEST_F(WiringTest, OnBringsTheSetBackFromThatMoment) {
    GlimboNotifications::SetEnabled(false);
    // Moves the clock between the first post and the second, so the two differ in their fire
    // times.
    h.clock().Advance(std::chrono::hours(3));
    const auto before = device().scheduled.size();
    GlimboNotifications::Toggle();
    EXPECT_TRUE(GlimboNotifications::Enabled());
    for (int id : kSet) EXPECT_TRUE(Pending(id)) << id;
    // Exactly one new post for each id of the set: with three ids the count grows by 3, so neither
    // a duplicate nor another reminder slips in.
    EXPECT_EQ(device().scheduled.size(), before + kSet.size());
    const auto fire = device().pending.at(24).notification.fireTime;
    // The front of the history is the first post made in this test. The clock moved three hours,
    // so a margin of two hours is enough to tell a new fire time from the old one.
    EXPECT_GT(fire, device().scheduled.front().notification.fireTime + std::chrono::hours(2))
        << "counted from the second switch, not the first post";
}

TEST_F(WiringTest, SwitchedOffStaysOffAfterARestartAndClearsWhatAnEarlierRunPosted) {
    GlimboNotifications::SetEnabled(false);
    // Posted by a run that did not know of the switch (or by another device state).
    for (int id : kSet) device().pending[id] = {id, {}, "reminders", true};
    ColdStart();
    EXPECT_FALSE(GlimboNotifications::Enabled());
    for (int id : kSet) EXPECT_FALSE(Pending(id)) << id;
    Pause();
    for (int id : kSet) EXPECT_FALSE(Pending(id)) << id;
}

TEST_F(WiringTest, ThePackagedListLoadsOnlyItsAndroidDefinitionsAndFollowsTheRules) {
    ColdStart(/*useLocalConfig=*/true);
    std::vector<std::string> guids;
    for (const auto& d : LocalNotification::DebugConfigs()) guids.push_back(d.guid);
    // The comparison covers order as well as content, so an added, missing or moved definition in
    // the packaged list shows up here.
    EXPECT_EQ(guids, (std::vector<std::string>{"glimbo_24", "glimbo_27", "glimbo_48", "first_win"}));
    // CheckText returns its complaints, so an empty result means the text keeps the rules. The
    // harness clock is passed in as the current time, which keeps the result independent of the
    // day the test runs.
    EXPECT_TRUE(Ostrel::Notifications::rules::CheckText(notifications::SO_LocalNotifications::PackagedText(),
                                                        h.device().clock.now.time_since_epoch().count(),
                                                        Ostrel::Notifications::rules::Packaged())
                    .empty());
}

TEST(WiringWithoutBackEnd, AFetchErrorLoadsNothingAndPostsNothing) {
    fixtures::FrameworkHarness h(fixtures::WithoutServer());
    h.AddServerlessController();
    // No setting has to be changed before the components start, so this holder is not created
    // inactive as in the fixture.
    auto* holder = h.world().CreateObject("LocalNotificationSetup");
    holder->AddComponent<LocalNotificationSetup>();
    holder->AddComponent<notifications::NotificationScheduler>();
    // Until the call has failed and its error line is written.
    auto failed = [] {
        // Initialized stays false both before and after the failure, so the log line is the only
        // sign here that the call has ended.
        for (const auto& line : engine::log::LastLines(50))
            if (line.find("Error while trying to get notifications") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(h.PumpUntil(failed));
    // Some further frames give a late change the chance to show before the checks.
    h.Pump(5);
    EXPECT_FALSE(LocalNotificationSetup::Initialized);
    // The pause is when the on-close reminders would go out, so the empty history covers that path
    // too.
    h.world().SetApplicationPaused(true);
    EXPECT_TRUE(h.device().notifications.scheduled.empty());
}

}  // namespace

namespace {

TEST(NotificationIcons, EveryIconAListMayNameIsWrittenOnceAsAnImage) {
    // The process id keeps test processes that run at the same time out of each other's folder;
    // the removal clears what an earlier process with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("icons-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The result tests false on success, in the manner of an error code.
    ASSERT_FALSE(notifications::InstallIcons(dir));
    for (const auto& name : Ostrel::Notifications::rules::Packaged().icons) {
        const auto path = dir / "notifications" / "icons" / (name + ".svg");
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        // rfind with position 0 tests for a prefix. A missing file leaves the line empty, which
        // gives npos and fails as well.
        EXPECT_EQ(first.rfind("<svg", 0), 0u) << path;
    }
    // The second install must leave this time unchanged; a rewrite of the same content would move
    // it.
    const auto stamp = std::filesystem::last_write_time(dir / "notifications" / "icons" / "brightpip_small.svg");
    ASSERT_FALSE(notifications::InstallIcons(dir));
    EXPECT_EQ(std::filesystem::last_write_time(dir / "notifications" / "icons" / "brightpip_small.svg"), stamp)
        << "an icon already in place is left alone";
    std::filesystem::remove_all(dir);
}

}  // namespace
