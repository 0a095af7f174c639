#pragma once
// The command line of the brightpip executable.

#include <optional>
#include <string>

#include "common/DeploymentSettings.hpp"

namespace app {

struct Options {
  bool headless = false;
  std::string script;    // --script FILE (headless): commands from a file
  std::string data_dir;  // empty: the platform's per-user folder
  bool offline = false;
  int width = 0, height = 0;  // 0: the default of the mode
  bool size_given = false;    // --size was on the command line
  std::string server_url;
  bool verbose = false;         // every log line to standard error too
  // --virtual-server-clock (headless, embedded back end): the server's and the
  // device's calendar clocks run ahead with the virtual clock.
  bool virtual_server_clock = false;
  std::string splash = "game";  // "game": our logo; "maker": the maker's animated splash
  double request_timeout_seconds = 0;  // 0: the client's default
  Ostrel::DeploymentFlags deployment;  // a real deployment instead of the embedded server
  std::optional<int> post_notification;  // --post-notification ID: post it from the schedule, then exit
  std::optional<int> opened_by_notification;  // started by this notification's action
  std::string link;                           // a brightpip:// link the app was opened with
  std::optional<std::string> install_referrer;  // --install-referrer TEXT: the store's referrer text
  std::string crash_folder;                     // not a flag: where the crash handler of this run writes (set at start)
};

struct ParseOutcome {
  std::optional<Options> options;  // none: exit with exit_code
  int exit_code = 0;
};

// Prints help, version or the error itself; bad flags give exit code 2.
ParseOutcome ParseOptions(int argc, char** argv);

inline constexpr int kHeadlessWidth = 1080, kHeadlessHeight = 1920;
// A phone-shaped window that fits a desktop screen.
inline constexpr int kWindowWidth = 540, kWindowHeight = 960;

}  // namespace app
