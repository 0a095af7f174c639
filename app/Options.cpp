/*
 * Turns the command line into an Options value, or into an exit code when the program should stop
 * there. CLI11 writes most flags straight into the Options being filled, while a few values land
 * in locals first because they need parsing or a test for "not given". Once the parse succeeds,
 * the checks that span several flags run one after another, and the first that fails prints a line
 * and ends with code 2. The defaults for the canvas size come last, so they are applied only to a
 * command line that passed.
 */
#include "app/Options.hpp"

#include <charconv>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/Version.hpp"

namespace app {

namespace {

// Both halves around the first x or X must be whole numbers from 16 to 16384: "1080x1920" splits
// at index 4 into 1080 and 1920. When the second half fails, w has already been written, so a
// caller must drop both values on false.
bool ParseSize(const std::string& text, int& w, int& h) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto number = [](std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops quietly at the first character it can't use, so the end pointer is compared
    // too: "1920px" would otherwise pass as 1920.
    return ec == std::errc() && p == s.data() + s.size() && out >= 16 && out <= 16384;
  };
  std::string_view sv(text);
  // For "1080x", x + 1 equals the length, which substr allows; the empty piece then fails in
  // from_chars.
  return number(sv.substr(0, x), w) && number(sv.substr(x + 1), h);
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv) {
  // CLI11 keeps references to these members and writes them during parse, so o has to stay in
  // place until then.
  Options o;
  std::string size;
  CLI::App cli{"Brightpip: Klondike solitaire."};
  cli.set_version_flag("--version", std::string("brightpip ") + kVersion);
  cli.add_flag("--headless", o.headless,
               "No window: read JSON commands from standard input, answer on standard output");
  cli.add_option("--script", o.script, "With --headless: read the commands from FILE")
      ->type_name("FILE");
  cli.add_option("--data-dir", o.data_dir,
                 "Folder of the preference store, logs and caches (default: the per-user data folder)")
      ->type_name("DIR");
  cli.add_flag("--virtual-server-clock", o.virtual_server_clock,
               "With --headless: the embedded back end's clock (and the device's calendar) follow the virtual "
               "clock, so a stepped wait counts on the server too (a video watched to its end)");
  cli.add_flag("--offline", o.offline, "Play without a back end");
  cli.add_option("--size", size, "Canvas/window size (default 1080x1920 headless, 540x960 window)")
      ->type_name("WxH");
  cli.add_option("--server", o.server_url, "Use the back end at URL instead of the embedded one")
      ->type_name("URL");
  cli.add_option("--splash", o.splash, "Splash screen: game (the logo) or maker (animated)")
      ->check(CLI::IsMember({"game", "maker"}));
  cli.add_flag("--verbose", o.verbose,
               "Every log line, debug included, to standard error too (a window otherwise writes only warnings "
               "and errors there; the whole log is always in the data folder)");
  cli.add_option("--request-timeout", o.request_timeout_seconds,
                 "Seconds a call to the back end may take before it fails and is retried (default 60)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.05, 3600.0));
  o.deployment.Register(cli);
  // -1 stands for "not given"; the NonNegativeNumber checks keep it from being typed, and 0
  // remains a usable ID.
  int post = -1, opened = -1;
  cli.add_option("--post-notification", post,
                 "Post the scheduled notification ID from the data folder's schedule, then exit (what the "
                 "notification timers run)")
      ->type_name("ID")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--opened-by-notification", opened,
                 "Start as if the player opened notification ID (what its action runs)")
      ->type_name("ID")
      ->check(CLI::NonNegativeNumber);

  std::string referrer;
  // The option's handle is kept because its count tells a given flag from an absent one, which the
  // text alone can't.
  auto* referrerOption = cli.add_option("--install-referrer", referrer,
                                        "The install referrer text the store left (the first start after installing "
                                        "reads DATA-DIR/install-referrer.txt when this is not given)")
                             ->type_name("TEXT");
  cli.add_option("link", o.link, "A brightpip:// link to open (what the desktop's link handler passes)")
      ->type_name("LINK");

  try {
    // Help and version leave parse by exception as well. CLI::Success derives from
    // CLI::ParseError, so its handler must stay first, or --help would end with code 2.
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return {std::nullopt, cli.exit(e)};
  } catch (const CLI::ParseError& e) {
    std::cerr << "brightpip: " << e.what() << "\n" << "Run with --help for the flags.\n";
    return {std::nullopt, 2};
  }
  if (referrerOption->count() > 0) o.install_referrer = referrer;
  // rfind with position 0 looks only at the start, so this is a prefix test.
  if (!o.link.empty() && o.link.rfind("brightpip:", 0) != 0) {
    std::cerr << "brightpip: only brightpip: links open the game; got \"" << o.link.substr(0, 80) << "\"\n";
    return {std::nullopt, 2};
  }
  if (!size.empty() && !ParseSize(size, o.width, o.height)) {
    std::cerr << "brightpip: --size wants WIDTHxHEIGHT in pixels (16..16384), e.g. 1080x1920; got \""
              << size << "\"\n";
    return {std::nullopt, 2};
  }
  if (!o.script.empty() && !o.headless) {
    std::cerr << "brightpip: --script needs --headless\n";
    return {std::nullopt, 2};
  }
  if (o.offline && (!o.server_url.empty() || o.deployment.Given())) {
    std::cerr << "brightpip: --offline plays without a back end; drop --server and the deployment flags\n";
    return {std::nullopt, 2};
  }
  if (!o.server_url.empty() && o.deployment.Given()) {
    std::cerr << "brightpip: --server names the whole back end; it does not mix with the deployment flags\n";
    return {std::nullopt, 2};
  }
  if (post >= 0) o.post_notification = post;
  if (opened >= 0) o.opened_by_notification = opened;
  if (o.post_notification && o.opened_by_notification) {
    std::cerr << "brightpip: --post-notification and --opened-by-notification do not go together\n";
    return {std::nullopt, 2};
  }
  // Must be read before the defaults go in: width is still 0 only without a parsed --size, since
  // ParseSize refuses anything below 16.
  o.size_given = o.width != 0;
  if (o.width == 0) {
    o.width = o.headless ? kHeadlessWidth : kWindowWidth;
    o.height = o.headless ? kHeadlessHeight : kWindowHeight;
  }
  return {o, 0};
}

}  // namespace app
