/*
 * Follows a desktop notification from being scheduled to being clicked, with commands recorded
 * instead of run and a private bus standing in for the session's. Schedule stores the notification
 * in the data folder and, if the user's systemd manager answers, sets a timer for it. From there
 * it is posted either by Poll in a running game or by PostStoredNotification, which the timer's
 * command line leads to. Both work from the same stored schedule, so a game object must be gone
 * before the poster will act on its folder. Time is handed in as offsets from one fixed instant.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/DesktopNotifications.hpp"
#include "platform/Recording.hpp"
#include "tests/common/fixtures/NotificationServer.hpp"
#include "tests/common/fixtures/PrivateBus.hpp"

namespace {

using namespace std::chrono_literals;
using platform::DesktopLocalNotifications;
using platform::DesktopNotificationsOptions;
using platform::PlatformNotification;
using platform::RecordingCommandRunner;
using platform::UtcTime;
using Argv = std::vector<std::string>;

const UtcTime kNow{std::chrono::milliseconds(1'800'000'000'000)};  // 2027-01-15 08:00:00 UTC

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name give each test a folder of its own, so parallel runs don't
        // read each other's schedules.
        dir_ =
            std::filesystem::temp_directory_path() / ("notif-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run could otherwise bring old
        // notifications into this one.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Without a connector the object has no bus and can only store and set timers. The runner is
    // borrowed from the fixture, which outlives the objects made in a test.
    DesktopNotificationsOptions Options(platform::BusConnector connect = {}) {
        DesktopNotificationsOptions o;
        o.dataDir = dir_;
        o.executable = "/usr/games/brightpip";
        o.runner = &runner_;
        o.connect = std::move(connect);
        return o;
    }
    static platform::BusConnector On(const fixtures::PrivateSessionBus& bus) {
        // The address is copied into the closure, so the connector holds no reference to the bus
        // object. The bus must still be running when it is called.
        const std::string address = bus.address();
        return [address](std::string* e) { return platform::NotificationBus::Connect(address, e); };
    }
    // A repeat of zero makes a one-shot.
    static PlatformNotification Reminder(UtcTime fire, std::chrono::seconds repeat = 0s) {
        PlatformNotification n;
        n.title = "Your deal is waiting";
        n.text = "Come back for the daily bonus";
        n.smallIcon = "brightpip_small";
        n.largeIcon = "brightpip_large";
        n.fireTime = fire;
        n.repeatInterval = repeat;
        n.data = R"({"guid":"glimbo_24"})";
        return n;
    }

    std::filesystem::path dir_;
    RecordingCommandRunner runner_;
};

TEST_F(DesktopNotificationsTest, TimersAreMadeAndCancelledWithExactCommandLines) {
    DesktopLocalNotifications n(Options());
    n.CreateChannel({"reminders", "Reminders", "Daily reminders", platform::NotificationImportance::High});
    const auto id = n.Schedule(Reminder(kNow + 24h, 3600s), "reminders", 24);
    ASSERT_EQ(id, 24);
    // The unit name follows from folder and id alone, so a later stop can work it out again
    // without having saved it.
    const std::string unit = platform::TimerUnitName(dir_, 24);
    EXPECT_TRUE(unit.starts_with("brightpip-notification-")) << unit;
    const std::string dir = std::filesystem::absolute(dir_).lexically_normal().string();
    ASSERT_EQ(runner_.runs.size(), 2u);  // the manager check (once), the timer
    EXPECT_EQ(runner_.runs[0], (Argv{"systemctl", "--user", "show-environment"}));
    // 24 hours after the fixed instant is 08:00 on the 16th, written with its zone so local time
    // plays no part. The command passes only the id and the folder; the text is read from the
    // stored schedule when the timer fires.
    EXPECT_EQ(runner_.runs[1], (Argv{"systemd-run", "--user", "--quiet", "--collect", "--unit=" + unit,
                                     "--on-calendar=2027-01-16 08:00:00 UTC", "--timer-property=AccuracySec=1s",
                                     "--timer-property=OnUnitActiveSec=3600s", "--", "/usr/games/brightpip",
                                     "--post-notification", "24", "--data-dir", dir}));
    EXPECT_TRUE(n.schedule().notifications.at(0).timer);

    // A second schedule under the same id replaces the first, timer and all.
    n.Schedule(Reminder(kNow + 48h), "reminders", 24);
    // The stop comes before the new timer because both use the same unit name. The manager isn't
    // checked again, so the stop is the third command and the new timer the fourth.
    EXPECT_EQ(runner_.runs[2], (Argv{"systemctl", "--user", "stop", unit + ".timer", unit + ".service"}));
    EXPECT_EQ(runner_.runs[3].at(5), "--on-calendar=2027-01-17 08:00:00 UTC");
    // The repeating timer above has 14 arguments; leaving out OnUnitActiveSec makes 13.
    EXPECT_EQ(runner_.runs[3].size(), 13u);  // no repeat property
    n.Cancel(24);
    EXPECT_EQ(runner_.runs.back(), (Argv{"systemctl", "--user", "stop", unit + ".timer", unit + ".service"}));
    // Cancelling must clear both the copy in memory and the one on disk, or the next start would
    // bring the notification back.
    EXPECT_TRUE(n.schedule().notifications.empty());
    EXPECT_TRUE(platform::ReadSchedule(dir_).notifications.empty());
}

TEST_F(DesktopNotificationsTest, AssignedIdsAreFreshAndTwoFoldersNeverShareATimer) {
    DesktopLocalNotifications n(Options());
    // Passing no id asks the object to choose one.
    const auto a = n.Schedule(Reminder(kNow + 1h), "default", std::nullopt);
    const auto b = n.Schedule(Reminder(kNow + 1h), "default", std::nullopt);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // The folder is part of the unit name, so id 5 in two data folders gives two separate timers.
    EXPECT_NE(platform::TimerUnitName(dir_ / "one", 5), platform::TimerUnitName(dir_ / "two", 5));
}

TEST_F(DesktopNotificationsTest, WithoutAUserManagerTheScheduleKeepsThemForTheNextStart) {
    // The runner now reports failure for its commands, so the manager check fails and no timer
    // command follows.
    runner_.exitCode = 1;  // "Failed to connect to bus"
    {
        // The scope ends this object before a second one opens the same folder, as a restart of
        // the game would.
        DesktopLocalNotifications n(Options());
        n.Schedule(Reminder(kNow + 1h), "default", 7);
        EXPECT_EQ(runner_.runs.size(), 1u) << "only the manager check runs";
        EXPECT_FALSE(n.schedule().notifications.at(0).timer);
        EXPECT_FALSE(n.Available());
        // The notification is an hour overdue here, but without a bus it must stay pending instead
        // of being marked as posted.
        n.Poll(kNow + 2h);  // no bus: nothing lost
    }
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    fixtures::RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.ok());
    DesktopLocalNotifications next(Options(On(bus)));
    ASSERT_EQ(next.schedule().notifications.size(), 1u);
    // Due at one hour: the poll at 30 minutes is too early, the one at three hours posts it late,
    // and the one at four finds it already done.
    next.Poll(kNow + 30min);
    EXPECT_TRUE(server.notifies().empty()) << "not due yet";
    next.Poll(kNow + 3h);
    ASSERT_EQ(server.notifies().size(), 1u);
    next.Poll(kNow + 4h);
    EXPECT_EQ(server.notifies().size(), 1u) << "a one-shot is posted once";
}

TEST_F(DesktopNotificationsTest, UnsafeFolderGetsNoTimer) {
    platform::StoredNotification n;
    n.id = 3;
    n.fireMs = 1;
    // systemd gives these characters a meaning in a command: $HOME is expanded as a variable and
    // %h as the home directory, while a line break would split the setting. Such a folder gets no
    // command at all.
    for (const char* bad : {"/tmp/a$HOME", "/tmp/100%h", "/tmp/line\nbreak"})
        EXPECT_FALSE(platform::TimerCommand(bad, "/usr/bin/brightpip", n)) << bad;
    EXPECT_FALSE(platform::TimerCommand("/tmp/ok", "brightpip", n)) << "the program path must be absolute";
    // Negative ids are refused even when both paths are good.
    n.id = -4;
    EXPECT_FALSE(platform::TimerCommand("/tmp/ok", "/usr/bin/brightpip", n));
}

TEST_F(DesktopNotificationsTest, NoSessionBusMeansNoBusAndNoAutolaunch) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards that
    // pointer only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
    EXPECT_FALSE(platform::NotificationBus::SessionAddress());
    // An autolaunch entry rules out the whole list, even behind an ordinary address, since a D-Bus
    // library could fall through to it and start a bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent;autolaunch:", 1);
    EXPECT_FALSE(platform::NotificationBus::SessionAddress());
    std::string error;
    EXPECT_EQ(platform::NotificationBus::Connect("autolaunch:", &error), nullptr);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no address set, the runtime folder is the next place to look for a bus socket; this one
    // is empty, so there is still no address.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    EXPECT_FALSE(platform::NotificationBus::SessionAddress());
    DesktopLocalNotifications n(Options(platform::SessionBusConnector()));
    EXPECT_FALSE(n.Available());
    // If the variable was unset at the start, the unsetenv above has already left it that way.
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
}

TEST_F(DesktopNotificationsTest, PostsOnThePrivateBusAndHearsTheAction) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    fixtures::RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.ok());
    std::filesystem::create_directories(dir_ / "notifications" / "icons");
    // Only the small icon gets a file, so it is sent as a file address while the large one is left
    // out of the hints.
    std::ofstream(dir_ / "notifications" / "icons" / "brightpip_small.svg") << "<svg/>";

    DesktopLocalNotifications n(Options(On(bus)));
    ASSERT_TRUE(n.Available());
    n.CreateChannel({"rewards", "Rewards", "Prizes", platform::NotificationImportance::Low});
    n.Schedule(Reminder(kNow + 10min), "rewards", 24);
    std::vector<std::string> heard;
    n.SetReceivedHandler([&](const std::string& d) { heard.push_back(d); });
    n.Poll(kNow);
    EXPECT_TRUE(server.notifies().empty());
    // A notification is due at its exact fire time, not only after it.
    n.Poll(kNow + 10min);
    auto got = server.notifies();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].appName, "Brightpip");
    EXPECT_EQ(got[0].summary, "Your deal is waiting");
    EXPECT_EQ(got[0].body, "Come back for the daily bonus");
    // Low importance on the channel becomes urgency 0 on the bus.
    EXPECT_EQ(got[0].hints.at("urgency"), "0");
    EXPECT_EQ(got[0].appIcon, "file://" + (dir_ / "notifications" / "icons" / "brightpip_small.svg").string());
    EXPECT_EQ(got[0].hints.count("image-path"), 0u) << "the large icon does not exist";
    ASSERT_GE(got[0].actions.size(), 2u);
    // Actions travel as pairs of key and label, and "default" is the key a desktop sends for a
    // click on the notification itself.
    EXPECT_EQ(got[0].actions[0], "default");

    EXPECT_FALSE(n.LastOpenedData());
    server.InvokeAction(got[0].id);
    // The signal crosses the bus daemon: wait for it (bounded), polling as a frame would.
    for (int i = 0; i < 1000 && heard.empty(); ++i) {
        n.Poll(kNow + 10min);
        if (heard.empty()) std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(heard, (std::vector<std::string>{R"({"guid":"glimbo_24"})"}));
    EXPECT_EQ(n.LastOpenedData(), R"({"guid":"glimbo_24"})");

    n.RemoveAllDelivered();
    // Closing goes by the id the server gave out, not by the schedule's 24.
    EXPECT_EQ(server.closes(), (std::vector<std::uint32_t>{got[0].id}));
}

TEST_F(DesktopNotificationsTest, RepeatingOnesComeBackAndCancelClosesTheShownOne) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    fixtures::RecordingNotificationServer server(bus.address());
    DesktopLocalNotifications n(Options(On(bus)));
    // First due at one hour and then hourly: the poll at 1 h 30 min posts nothing and the one at 2
    // h posts the repeat, two in all.
    n.Schedule(Reminder(kNow + 1h, 3600s), "default", 9);
    n.Poll(kNow + 1h);
    n.Poll(kNow + 1h + 30min);
    n.Poll(kNow + 2h);
    auto got = server.notifies();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hints.at("urgency"), "1") << "an unknown channel is of default importance";
    EXPECT_EQ(got[1].replacesId, got[0].id) << "the repeat replaces the one still shown";
    n.Cancel(9);
    // Two posts but one close, because the repeat took the place of the first and only one is on
    // screen.
    EXPECT_EQ(server.closes().size(), 1u);
    n.Poll(kNow + 5h);
    EXPECT_EQ(server.notifies().size(), 2u);
}

TEST_F(DesktopNotificationsTest, PosterDefersToARunningGameThenPostsAndOpensTheGame) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    fixtures::RecordingNotificationServer server(bus.address());
    platform::PostRequest post;
    post.dataDir = dir_;
    post.executable = "/usr/games/brightpip";
    post.id = 24;
    post.runner = &runner_;
    post.connect = On(bus);
    post.now = kNow + 1h;
    {
        // While this object lives, the poster returns 0 and posts nothing, even though the
        // notification is due and the game has no bus to show it on.
        DesktopLocalNotifications game(Options());  // no bus: the game keeps it but still owns the schedule
        game.Schedule(Reminder(kNow + 1h), "default", 24);
        EXPECT_EQ(platform::PostStoredNotification(post), 0);
        EXPECT_TRUE(server.notifies().empty()) << "a running game posts its own";
    }
    post.id = 99;
    EXPECT_EQ(platform::PostStoredNotification(post), 1) << "unknown id";
    post.id = 24;
    // The next post blocks while it waits for a click, so the click has to come from another
    // thread. That thread gives up looking after about 10 seconds, inside the 20 allowed here.
    post.waitForAction = 20s;
    std::thread player([&] {
        for (int i = 0; i < 2000 && server.notifies().empty(); ++i) std::this_thread::sleep_for(5ms);
        if (!server.notifies().empty()) server.InvokeAction(server.notifies()[0].id);
    });
    // A real exec replaces the process and doesn't return, so coming back counts as failure. This
    // must stay an EXPECT: returning before the join would destroy a running thread and end the
    // program.
    EXPECT_EQ(platform::PostStoredNotification(post), 1) << "the recording runner does not really exec";
    player.join();
    ASSERT_EQ(server.notifies().size(), 1u);
    EXPECT_EQ(server.notifies()[0].summary, "Your deal is waiting");
    const std::string dir = std::filesystem::absolute(dir_).string();
    ASSERT_EQ(runner_.execs.size(), 1u);
    EXPECT_EQ(runner_.execs[0], (Argv{"/usr/games/brightpip", "--data-dir", dir, "--opened-by-notification", "24"}));
    // A posted one-shot is marked done but stays in the schedule, because the game it opens still
    // has to read its data.
    EXPECT_TRUE(platform::ReadSchedule(dir_).notifications.at(0).done);

    // The game started by the action reads that notification's data.
    DesktopNotificationsOptions o = Options();
    // Plays the part of the --opened-by-notification argument recorded above.
    o.openedBy = 24;
    DesktopLocalNotifications opened(o);
    EXPECT_EQ(opened.LastOpenedData(), R"({"guid":"glimbo_24"})");
}

TEST(NotificationBusText, InvalidUtf8IsReplacedNotPassedOn) {
    // Each byte that can't be part of a valid character becomes one U+FFFD (EF BF BD). The cut-off
    // E2 82 and the overlong C0 AF give two each, and the surrogate ED A0 80 gives three. A nul is
    // valid UTF-8 but not allowed in a D-Bus string, so it is dropped; that row passes a length of
    // 5 to keep the nul in its input.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"over\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0x", 5), "nulx"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::NotificationBus::ValidUtf8(c.in), c.out) << c.in;
}

}  // namespace
