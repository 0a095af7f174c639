// The crash handler in a child process that really crashes, and the report
// read back and symbolised from the test program's own symbols.

#include "platform/CrashHandler.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Kept out of line and named, so the report's top frame is known; the
// undefined-behaviour checker would stop the process before the fault.
__attribute__((noinline, no_sanitize_undefined)) void CrashByNullWrite(volatile int* where) {
    *where = 42;
    std::abort();  // not reached
}

__attribute__((noinline)) void CrashByAbort() { std::abort(); }

class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("brightpip-crash-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs `crash` in a child with the handler armed; the signal it died of.
    int CrashChild(void (*crash)()) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (platform::InstallCrashHandler({folder, "9.8.7"})) ::_exit(3);
            crash();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    }

    fs::path folder;
};

TEST_F(CrashHandlerTest, AFaultIsWrittenAndTheProcessStillDiesOfItsSignal) {
    struct Case {
        void (*crash)();
        int signal;
        const char* name;
        const char* topFunction;  // the first frame of ours
    };
    const Case cases[] = {
        {[] { CrashByNullWrite(nullptr); }, SIGSEGV, "SIGSEGV", "CrashByNullWrite"},
        {[] { CrashByAbort(); }, SIGABRT, "SIGABRT", "CrashByAbort"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        ASSERT_EQ(CrashChild(c.crash), c.signal) << c.name;
        auto crashes = platform::ReadCrashFiles(folder);
        ASSERT_EQ(crashes.size(), 1u) << c.name;
        const platform::CrashFile& crash = crashes[0];
        EXPECT_EQ(crash.signal, c.signal);
        EXPECT_EQ(crash.signalName, c.name);
        EXPECT_EQ(crash.version, "9.8.7");
        EXPECT_GT(crash.crashedMs, 0);
        EXPECT_EQ(crash.reportId, crash.path.stem().string());
        ASSERT_FALSE(crash.frames.empty());
        // The handler's own frames are gone; the fault's function is among the first frames.
        std::size_t ours = crash.frames.size();
        for (std::size_t i = 0; i < crash.frames.size(); ++i)
            if (crash.frames[i].function.find(c.topFunction) != std::string::npos) {
                ours = i;
                break;
            }
        ASSERT_LT(ours, 4u) << c.name << ": first frame " << crash.frames[0].module << " " << crash.frames[0].function;
        EXPECT_EQ(crash.frames[ours].module, "test_platform");
        for (const auto& f : crash.frames) EXPECT_EQ(f.function.find("OnFatalSignal"), std::string::npos);
        if (c.signal == SIGSEGV) {
            EXPECT_EQ(ours, 0u);  // the pc itself is the first frame
        }
    }
}

TEST_F(CrashHandlerTest, FilesThatAreNotCrashReportsAreSkipped) {
    fs::create_directories(folder);
    std::ofstream(folder / "crash-1-1.txt") << "something else\n";
    std::ofstream(folder / "crash-2-2.txt") << "brightpip-crash 1\nversion 1\nsignal 11\n";  // cut before its frames
    std::ofstream(folder / "notes.txt") << "brightpip-crash 1\n";
    std::vector<fs::path> unreadable;
    EXPECT_TRUE(platform::ReadCrashFiles(folder, &unreadable).empty());
    EXPECT_EQ(unreadable.size(), 2u);
}

}  // namespace
