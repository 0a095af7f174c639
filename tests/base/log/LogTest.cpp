/*
 * Checks the log shared by the whole process: lines written through a Channel or Write pass the
 * level and the mute hook, then reach an in-memory ring and, if a folder is set, a rotating file.
 * Tests mostly read the ring back through LastLines with standard error turned off. Because the
 * settings are global, the fixture configures the log before each test and resets it afterwards.
 */
#include "base/log/Log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace engine::log;

namespace {

// The first argument limits the ring in lines and the second one message in bytes, so Quiet(8, 10)
// keeps 8 lines and cuts messages after 10 bytes.
Options Quiet(std::size_t ring_lines = 500, std::size_t max_line_bytes = 64 * 1024) {
    Options o;
    o.to_stderr = false;
    o.ring_lines = ring_lines;
    o.max_line_bytes = max_line_bytes;
    return o;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs out of each other's folders.
        dir_ = fs::temp_directory_path() / ("brightpip-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        Options o;
        o.to_stderr = false;
        o.ring_lines = 8;
        // Configure returns an error, so false means success. Tests compare LastLines exactly and
        // write at Info, so they need an empty ring and a reset level from here.
        ASSERT_FALSE(Configure(o));
    }
    void TearDown() override {
        // A hook left in place would filter the next test's lines. Options without a folder are
        // set before the folder is removed.
        SetMuteHook(nullptr);
        Configure(Quiet());
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(LogTest, LinesCarryLevelAndTagAndRespectTheLevel) {
    Channel net("net");
    net.Info("connected");
    Write(Level::Warning, "", "untagged");
    SetLevel(Level::Warning);
    net.Info("dropped below the level");
    net.Error("failed");
    EXPECT_EQ(LastLines(10), (std::vector<std::string>{"[info] [net] connected", "[warning] untagged",
                                                       "[error] [net] failed"}));
}

TEST_F(LogTest, RingKeepsOnlyTheLastLines) {
    for (int i = 0; i < 20; ++i) Write(Level::Info, "", std::to_string(i));
    auto all = LastLines(100);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front(), "[info] 12");
    EXPECT_EQ(all.back(), "[info] 19");
    EXPECT_EQ(LastLines(2), (std::vector<std::string>{"[info] 18", "[info] 19"}));
    ClearLines();
    EXPECT_TRUE(LastLines(5).empty());
}

TEST_F(LogTest, MuteHookDropsLinesItMatches) {
    SetMuteHook([](Level level, std::string_view tag, std::string_view message) {
        return tag == "noisy" || (level == Level::Debug && message.starts_with("tick"));
    });
    Channel("noisy").Error("never");
    Write(Level::Debug, "", "tick 1");
    Write(Level::Info, "", "tick 2");
    EXPECT_EQ(LastLines(10), (std::vector<std::string>{"[info] tick 2"}));
}

TEST_F(LogTest, LongMessagesAreCutOnACharacterBoundary) {
    Configure(Quiet(8, 10));
    Write(Level::Info, "", "123456789\xc3\xa9tail");  // the cut falls inside the two-byte é
    // The nine digits fit, but the é takes bytes 10 and 11, so the cut moves back to 9. The note
    // gives the full size: 9 + 2 + 4 = 15.
    EXPECT_EQ(LastLines(1).at(0), "[info] 123456789 ... [15 bytes]");
}

TEST_F(LogTest, RotatingFileInTheGivenFolder) {
    Options o;
    o.to_stderr = false;
    o.folder = dir_ / "logs";
    o.file_max_bytes = 2000;
    o.file_count = 2;
    ASSERT_FALSE(Configure(o));
    // Each line has at least 27 bytes, so 200 lines exceed 5400 bytes: more than two files of
    // 2000, enough to fill both rotated files.
    for (int i = 0; i < 200; ++i) Channel("game").Info("line number " + std::to_string(i));
    // Lines may still sit in a buffer until this call.
    Flush();
    std::string current = ReadAll(o.folder / "brightpip.log");
    EXPECT_NE(current.find("[info] [game] line number 199"), std::string::npos);
    EXPECT_TRUE(fs::exists(o.folder / "brightpip.1.log"));
    EXPECT_TRUE(fs::exists(o.folder / "brightpip.2.log"));
    EXPECT_FALSE(fs::exists(o.folder / "brightpip.3.log"));
    EXPECT_LE(fs::file_size(o.folder / "brightpip.log"), 2000u);
}

TEST_F(LogTest, UnusableFolderIsReportedAndOtherSinksStillWork) {
    fs::create_directories(dir_);
    // A plain file cannot contain a folder, so opening the log fails whatever the user's
    // permissions.
    std::ofstream(dir_ / "plain-file") << "x";
    Options o = Quiet();
    o.folder = dir_ / "plain-file" / "logs";
    auto error = Configure(o);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot open the log file"), std::string::npos) << *error;
    Write(Level::Error, "", "still here");
    EXPECT_EQ(LastLines(1).at(0), "[error] still here");
}

TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
    // The ring holds more than the 800 lines written, so a missing line was lost and not
    // overwritten.
    Configure(Quiet(1000));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Write(Level::Info, "t" + std::to_string(t), std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(LastLines(1000).size(), 800u);
}
