/*
 * Checks which log calls produce a line and what that line looks like. Each test sets the static
 * switches of the logger, writes through it and compares the lines captured by the engine log. The
 * outcome depends on the level, on whether the code counts as running on a device, on the enable
 * and disable switches and on the muted prefixes.
 */
#include "common/storage/Debug.hpp"
#include "base/log/Log.hpp"

#include <gtest/gtest.h>

using Ostrel::Debug;
using Ostrel::LogLevel;

namespace {

class DebugTest : public ::testing::Test {
protected:
    // Turns off output to stderr; the tests read what was written back through LastLines.
    void SetUp() override {
        engine::log::Options quiet;
        quiet.to_stderr = false;
        engine::log::Configure(quiet);
    }
    // The switches and prefixes are static and outlive the fixture, so a value left behind would
    // change the results of later tests.
    void TearDown() override {
        Debug::DisableAllLogs = false;
        Debug::EnableAllLogs = false;
        Debug::_mutedPrefixes.clear();
        Debug::SetOnDevice(false);
    }
    static std::vector<std::string> Lines() { return engine::log::LastLines(100); }
};

}  // namespace

TEST_F(DebugTest, LevelsFollowTheHostAndTheEnableSwitch) {
    struct Case {
        bool on_device;
        bool enable_all;
        LogLevel level;
        const char* line;  // empty: dropped
    };
    // The table shows that Message and Info are dropped on a device unless everything is enabled.
    // ErrorEditorOnly is an error off the device and is lowered to a warning on it, while Warning
    // and Error keep their level in both places.
    for (auto [on_device, enable_all, level, line] : {
             Case{false, false, LogLevel::Message, "[info] text"},
             Case{true, false, LogLevel::Message, ""},
             Case{true, true, LogLevel::Message, "[info] text"},
             Case{false, false, LogLevel::Info, "[info] <color=cyan>text</color>"},
             Case{true, false, LogLevel::Info, ""},
             Case{true, true, LogLevel::Info, "[info] <color=cyan>text</color>"},
             Case{false, false, LogLevel::ErrorEditorOnly, "[error] text"},
             Case{true, false, LogLevel::ErrorEditorOnly, "[warning] text"},
             Case{true, false, LogLevel::Warning, "[warning] text"},
             Case{false, false, LogLevel::Warning, "[warning] text"},
             Case{true, false, LogLevel::Error, "[error] text"},
         }) {
        SCOPED_TRACE(testing::Message() << "device " << on_device << " all " << enable_all << " level "
                                        << static_cast<int>(level));
        engine::log::ClearLines();
        Debug::SetOnDevice(on_device);
        Debug::EnableAllLogs = enable_all;
        Debug::Log("text", level);
        // An empty expected text stands for a dropped line, so the log must then hold nothing at
        // all rather than a blank entry.
        if (*line)
            EXPECT_EQ(Lines(), std::vector<std::string>{line});
        else
            EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(DebugTest, MutedPrefixesAndDisableDropLinesAtEveryLevel) {
    // Entries match the beginning of a message and need not end at a word boundary, so "tick" also
    // silences "ticking".
    Debug::_mutedPrefixes = {"[Ads]", "tick"};
    for (auto level : {LogLevel::Message, LogLevel::Info, LogLevel::ErrorEditorOnly, LogLevel::Warning, LogLevel::Error}) {
        Debug::Log("[Ads] loaded", level);
        Debug::Log("ticking", level);
    }
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(Debug::IsMuted("tick"));
    // The same word further into the text does not mute the line.
    EXPECT_FALSE(Debug::IsMuted("a tick"));

    Debug::Log("not [Ads] at the start", LogLevel::Error);
    // LogError writes without consulting the muted prefixes, unlike Log with the Error level.
    Debug::LogError("[Ads] direct writes skip the rules");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[error] not [Ads] at the start",
                                                 "[error] [Ads] direct writes skip the rules"}));

    engine::log::ClearLines();
    Debug::DisableAllLogs = true;
    // Both switches are on at once to show that disabling wins, even for an error.
    Debug::EnableAllLogs = true;
    Debug::Log("gone", LogLevel::Error);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DebugTest, ContextTagsTheLineAndAnyPrintableValueIsWritten) {
    Debug::Log("balance changed", LogLevel::Warning, "WalletDisplay");
    Debug::Log(1234, LogLevel::Message);
    // With no level given the value is written as a plain message, without the colour markup that
    // Info adds.
    Debug::Log(2.5);
    // The context tag goes in front of the colour markup, so "[Lobby]" itself is not coloured.
    Debug::LogInfo("cyan", "Lobby");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[warning] [WalletDisplay] balance changed", "[info] 1234",
                                                 "[info] 2.5", "[info] [Lobby] <color=cyan>cyan</color>"}));
}
