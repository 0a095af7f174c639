// Reminders end to end: the real game and back end as child processes, a
// private session bus with a notification service of the test's own, and
// stand-ins for systemctl / systemd-run on PATH that record their command
// lines and report no user service manager (so no real timer is ever made).

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/fixtures/ChildProcess.hpp"
#include "tests/common/fixtures/NotificationServer.hpp"
#include "tests/common/fixtures/PrivateBus.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// A file that cannot be opened reads as an empty string, so a missing tools.log fails the search
// for its line instead of throwing.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A list that follows the rules, with the first reminder due five seconds after it is scheduled.
const char* kList = R"({"notifications":[
 {"guid":"glimbo_24","explicitID":24,"content":{"title":"Your cards are waiting","body":"One more deal?",
  "smallIcon":"brightpip_small","largeIcon":"brightpip_large","data":[{"key":"guid","value":"glimbo_24"}]},
  "scheduling":{"channelId":"rewards","fireTimeDelay":5}},
 {"guid":"glimbo_27","explicitID":27,"content":{"title":"Daily bonus","body":"Pick your cards",
  "smallIcon":"brightpip_small","data":[{"key":"guid","value":"glimbo_27"}]},
  "scheduling":{"channelId":"reminders","fireTimeDelay":86400}},
 {"guid":"glimbo_48","explicitID":48,"content":{"title":"We miss you","smallIcon":"brightpip_small"},
  "scheduling":{"channelId":"reminders","fireTimeDelay":172800}}
]})";

// Gives a test its own folder, session bus and back end process. Game() runs the game once to its
// end; the runs of one test share the folder's "data" directory, so a later run finds what an
// earlier one stored.
class NotificationsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("brightpip-e2e-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "bin");
        // Written before StartServer, which hands this directory to the back end as --config.
        std::ofstream(dir_ / "config" / "notifications.json") << kList;
        // Called as "systemctl --user show-environment", the script appends just that line to
        // tools.log and exits with 1. The tests search the log to learn which tools the game
        // tried.
        for (const char* tool : {"systemctl", "systemd-run"}) {
            const auto path = dir_ / "bin" / tool;
            std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> '" << (dir_ / "tools.log").string()
                                << "'\nexit 1\n";
            fs::permissions(path, fs::perms::owner_all);
        }
        ASSERT_TRUE(bus_.ok()) << bus_.error();
        // Last on purpose: a fatal assertion inside StartServer leaves only that function, but the
        // failure is recorded and gtest then skips the test body. TearDown still runs.
        StartServer();
    }
    void TearDown() override {
        // server_ stays -1 when SetUp stopped early, and kill(-1) would signal every process this
        // user may signal. The wait makes sure the server is gone before its folder is removed.
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // Port 0 lets the system pick a free port, so the address is known only from the line the
    // server prints once it listens.
    void StartServer() {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        testchild::Options child{{BRIGHTPIP_SERVER_EXE, "--listen", "127.0.0.1:0", "--data", (dir_ / "server").string(),
                                  "--config", (dir_ / "config").string(), "--log-level", "warning"}};
        child.out = out[1];
        // The parent's copy of the write end is closed right after the start; with it open, fgets
        // would wait for ever on a server that died before printing its line.
        server_ = testchild::Start(std::move(child));
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[512] = {};
        ASSERT_TRUE(std::fgets(line, sizeof line, f));
        std::fclose(f);
        std::string text = line;
        ASSERT_EQ(text.rfind("listening on ", 0), 0u) << text;
        // "listening on " is 13 characters long; what follows, less the line end, is the address
        // handed to the game.
        url_ = text.substr(13);
        while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
    }

    // The game with these flags and driver commands; the replies, one a line.
    std::vector<json::object> Game(const std::vector<std::string>& flags, const std::string& input,
                                   int* code = nullptr) {
        // Plain files instead of pipes: the whole input is there from the start, its end is the
        // end of the commands, and a long output cannot fill a pipe while the parent sits in
        // waitpid.
        const fs::path in = dir_ / "in.txt", out = dir_ / "out.txt", err = dir_ / "err.txt";
        std::ofstream(in) << input;
        testchild::Options child{
            {BRIGHTPIP_EXE, "--headless", "--server", url_, "--data-dir", (dir_ / "data").string()}};
        child.argv.insert(child.argv.end(), flags.begin(), flags.end());
        child.environment = testchild::EnvironmentWith(
            {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
             "PATH=" + (dir_ / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")});
        child.in = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
        child.out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        child.err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Copied out because child is moved into Start. The parent closes its descriptors whether
        // or not the game started, and skips the start if one of the files did not open.
        const int opened[3] = {child.in, child.out, child.err};
        const pid_t pid = opened[0] >= 0 && opened[1] >= 0 && opened[2] >= 0 ? testchild::Start(std::move(child)) : -1;
        for (int fd : opened)
            if (fd >= 0) ::close(fd);
        if (pid < 0) {
            ADD_FAILURE() << "cannot start the game";
            return {};
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 stands for a game ended by a signal, which no exit status (0 to 255) can be mistaken
        // for.
        if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A line that is no JSON object still takes a place, as an empty object, so replies[n]
        // keeps belonging to command n.
        std::vector<json::object> replies;
        std::istringstream lines(ReadFile(out));
        for (std::string l; std::getline(lines, l);) {
            boost::system::error_code ec;
            auto v = json::parse(l, ec);
            EXPECT_FALSE(ec) << l;
            replies.push_back(v.is_object() ? v.as_object() : json::object{});
        }
        errors_ = ReadFile(err);
        return replies;
    }

    fs::path dir_;
    // Made with the fixture object and destroyed after TearDown, so it outlasts the games and the
    // recording services of the test body.
    fixtures::PrivateSessionBus bus_;
    pid_t server_ = -1;
    std::string url_;
    // What the last finished game wrote to stderr, shown when an expectation fails.
    std::string errors_;
};

// The pause schedules the first reminder 5 seconds ahead and the step of 6 passes it, while the
// other two are a day and two days away. So one post is expected, and the service acts on it while
// the game is still paused.
TEST_F(NotificationsEndToEnd, PausingPostsTheReminderAndOpeningItHandsItsDataToTheGame) {
    fixtures::RecordingNotificationServer service(bus_.address(), /*actOnNotify=*/true);
    ASSERT_TRUE(service.ok());
    auto replies = Game({}, R"({"do":"settle"}
{"do":"step","seconds":1}
{"do":"notifications"}
{"do":"pause"}
{"do":"step","seconds":6}
{"do":"notifications"}
{"do":"resume"}
{"do":"notifications"}
)");
    // Eight commands, eight replies. Indices 2, 5 and 7 are the "notifications" queries before the
    // pause, after the six seconds and after the resume; a game that died early stops the test
    // here, before they are used.
    ASSERT_EQ(replies.size(), 8u) << errors_;
    EXPECT_TRUE(replies[2].at("loaded").as_bool()) << errors_;
    EXPECT_TRUE(replies[2].at("enabled").as_bool());

    const auto posted = service.notifies();
    ASSERT_EQ(posted.size(), 1u) << "the pause's post replaced the reminder set's, and only it fell due; " << errors_;
    EXPECT_EQ(posted[0].appName, "Brightpip");
    EXPECT_EQ(posted[0].summary, "Your cards are waiting");
    EXPECT_EQ(posted[0].body, "One more deal?");
    EXPECT_EQ(posted[0].hints.at("urgency"), "2") << "the rewards channel is of high importance";
    // The list's smallIcon arrives as the application icon and its largeIcon as the image-path
    // hint, both as names of svg files.
    EXPECT_NE(posted[0].appIcon.find("/notifications/icons/brightpip_small.svg"), std::string::npos);
    EXPECT_NE(posted[0].hints.at("image-path").find("brightpip_large.svg"), std::string::npos);
    // In the desktop notification protocol "default" is the key of the action invoked by clicking
    // the notification itself.
    EXPECT_EQ(posted[0].actions.at(0), "default");

    // Opened while the game runs: the whole data, then at the resume the guid.
    EXPECT_EQ(replies[5].at("message"), json::value(R"({"guid":"glimbo_24"})"));
    EXPECT_EQ(replies[7].at("message"), json::value("glimbo_24"));
    EXPECT_NE(ReadFile(dir_ / "tools.log").find("systemctl --user show-environment"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_ / "tools.log").find("systemd-run"), std::string::npos) << "no manager, no timers";
}

// The first run loads the list and pauses, then ends with its input. The second only posts number
// 27, as a timer would with no game open.
TEST_F(NotificationsEndToEnd, ATimerPostsWhileTheGameIsClosedAndItsActionStartsTheGame) {
    {
        // Lives only for the first run: the notification name on a bus has one owner, and what
        // that run posts must not count in the second service.
        fixtures::RecordingNotificationServer quiet(bus_.address());
        auto first = Game({}, "{\"do\":\"settle\"}\n{\"do\":\"step\",\"seconds\":1}\n{\"do\":\"pause\"}\n");
        ASSERT_EQ(first.size(), 3u) << errors_;
    }
    fixtures::RecordingNotificationServer service(bus_.address(), /*actOnNotify=*/true);
    int code = -1;
    // What the timer of glimbo_27 runs; the action's game reads the rest of the input.
    auto replies = Game({"--post-notification", "27"},
                        "{\"do\":\"settle\"}\n{\"do\":\"step\",\"seconds\":1}\n{\"do\":\"notifications\"}\n", &code);
    EXPECT_EQ(code, 0) << errors_;
    const auto posted = service.notifies();
    ASSERT_EQ(posted.size(), 1u) << errors_;
    EXPECT_EQ(posted[0].summary, "Daily bonus");
    // The reminders channel gives normal urgency, against "2" for the rewards channel in the test
    // above.
    EXPECT_EQ(posted[0].hints.at("urgency"), "1");
    ASSERT_EQ(replies.size(), 3u) << errors_;
    EXPECT_EQ(replies[2].at("message"), json::value("glimbo_27")) << errors_;
}

// Taps its way to the settings, switches notifications off, then pauses past the 5 second delay,
// in this run and again in a new one.
TEST_F(NotificationsEndToEnd, SwitchedOffTheSetIsCancelledAndNotPostedAgain) {
    fixtures::RecordingNotificationServer service(bus_.address());
    auto replies = Game({}, R"({"do":"settle"}
{"do":"step","seconds":1}
{"do":"tap","path":"Canvas/Phone/Popups/AdConsent/Content/Panel/Accept"}
{"do":"tap","path":"Canvas/Phone/WalletOverlays/WalletWelcome/Content/Continue"}
{"do":"step","seconds":0.5}
{"do":"tap","path":"Canvas/Phone/Header/Menu"}
{"do":"step","seconds":0.5}
{"do":"tap","path":"Canvas/Phone/Screens/Menu/Rows/Settings"}
{"do":"step","seconds":0.5}
{"do":"tap","path":"Canvas/Phone/Screens/Settings/Notifications/Toggle"}
{"do":"notifications"}
{"do":"pause"}
{"do":"step","seconds":10}
)");
    ASSERT_EQ(replies.size(), 13u) << errors_;
    // Checks that the tap landed on the toggle and not on something in front of it, before the
    // enabled flag is read.
    EXPECT_EQ(replies[9].at("hit"), json::value("Canvas/Phone/Screens/Settings/Notifications/Toggle")) << errors_;
    EXPECT_FALSE(replies[10].at("enabled").as_bool()) << errors_;
    EXPECT_TRUE(service.notifies().empty()) << "nothing of the set is posted once it is off";
    // Same data folder and no taps this time, so the switch can only be off because the first run
    // stored it.
    auto next = Game({},
                     "{\"do\":\"settle\"}\n{\"do\":\"step\",\"seconds\":1}\n{\"do\":\"pause\"}\n{\"do\":\"step\","
                     "\"seconds\":10}\n{\"do\":\"notifications\"}\n");
    ASSERT_EQ(next.size(), 5u) << errors_;
    EXPECT_FALSE(next[4].at("enabled").as_bool());
    EXPECT_TRUE(service.notifies().empty()) << "not in the next run either";
}

}  // namespace
