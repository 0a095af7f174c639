// The window as a player meets it, on a virtual display of its own: one
// window mapped, inside the display, a quiet standard error, and nothing
// left running once it is closed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/common/fixtures/WindowedStart.hpp"

namespace {

namespace fs = std::filesystem;

struct Case {
  int width, height;
  bool verbose;
};

class WindowStartTest : public ::testing::TestWithParam<Case> {};

TEST_P(WindowStartTest, OneWindowInsideTheDisplayAndNothingLeftBehind) {
  const Case c = GetParam();
  std::string error;
  auto display = fixtures::VirtualDisplay::Start(c.width, c.height, &error);
  if (!display) GTEST_SKIP() << error;
  const fs::path dir =
      fs::temp_directory_path() / ("brightpip-window-" + std::to_string(c.width) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fixtures::StartOptions options;
  options.exe = BRIGHTPIP_EXE;
  options.data_dir = dir.string();
  if (c.verbose) options.args.push_back("--verbose");
  const fixtures::StartResult r = fixtures::RunWindowedStart(*display, options);
  fs::remove_all(dir);

  ASSERT_TRUE(r.settled) << r.error << "\n" << r.err;
  EXPECT_EQ(r.windows_mapped, 1);
  ASSERT_TRUE(r.window.has_value());
  EXPECT_GE(r.window->x, 0);
  EXPECT_GE(r.window->y, 0);
  EXPECT_LE(r.window->x + r.window->w, c.width);
  EXPECT_LE(r.window->y + r.window->h, c.height);
  // Still the phone's shape, within a pixel of rounding.
  EXPECT_NEAR(r.window->w * 16.0 / 9.0, r.window->h, 2.0) << r.window->w << "x" << r.window->h;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.left_behind.empty()) << r.left_behind.front();
  // Info and debug lines go only to the log file unless asked for.
  const bool chatty = r.err.find("[info]") != std::string::npos;
  EXPECT_EQ(chatty, c.verbose) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowStartTest,
                         ::testing::Values(Case{1280, 800, false}, Case{1366, 768, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
