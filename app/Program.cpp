#include "app/Program.hpp"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Scenes.hpp"
#include "app/SingleInstance.hpp"
#include "app/Version.hpp"
#include "base/log/Log.hpp"
#include "base/notificationrules/NotificationTimings.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "common/DeepLinkProcessor.hpp"
#include "common/DeploymentSettings.hpp"
#include "common/Framework.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/app/App.hpp"
#include "engine/audio/MixerAudio.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/net/HttpClient.hpp"
#include "engine/ui/LoadHelper.hpp"
#include "game/TablePrefs.hpp"
#include "game/TableSounds.hpp"
#include "notifications/NotificationIcons.hpp"
#include "platform/CommandRunner.hpp"
#include "platform/CrashHandler.hpp"
#include "platform/DesktopNotifications.hpp"
#include "platform/Platform.hpp"
#include "platform/Reachability.hpp"
#include "platform/WallClock.hpp"
#include "server/Clock.hpp"
#include "server/EmbeddedServer.hpp"
#include "shell/Layout.hpp"

namespace app {

namespace {

const engine::log::Channel kLog("main");

constexpr const char* kWindowWidthKey = "WindowWidth";
constexpr const char* kWindowHeightKey = "WindowHeight";
constexpr int kMinWindowSide = 240;

// --data-dir, else the platform's per-user folder.
std::filesystem::path DataFolder(const Options& o) {
  if (!o.data_dir.empty()) return o.data_dir;
  std::filesystem::path folder;
  if (char* p = SDL_GetPrefPath("Brightpip", "Brightpip")) {
    folder = p;
    SDL_free(p);
  }
  return folder;
}

// The store's install referrer: the flag, else what the installer left in
// the data folder (the desktop has no store); none when neither is there.
std::optional<std::string> InstallReferrer(const Options& o, const std::filesystem::path& data) {
  if (o.install_referrer) return o.install_referrer;
  std::ifstream in(data / "install-referrer.txt");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

// The running program, for what the notification timers and actions start.
std::filesystem::path SelfPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

// --post-notification ID: a timer fired while the game may be closed.
int PostNotification(const Options& o, const std::filesystem::path& data) {
  platform::PosixCommandRunner runner;
  platform::PostRequest post;
  post.dataDir = data;
  post.executable = SelfPath();
  post.id = *o.post_notification;
  post.runner = &runner;
  post.connect = platform::SessionBusConnector();
  post.now = platform::SystemWallClock().UtcNow();
  post.waitForAction = Ostrel::Notifications::timing::kPosterActionWait;
  if (o.headless) post.gameFlags.push_back("--headless");
  if (o.offline) post.gameFlags.push_back("--offline");
  if (!o.server_url.empty()) post.gameFlags.insert(post.gameFlags.end(), {"--server", o.server_url});
  return platform::PostStoredNotification(post);
}

// --offline: the device reports no network, so start-up offers to play offline.
class NoNetwork final : public platform::Reachability {
 public:
  platform::NetworkReachability Current() override { return platform::NetworkReachability::NotReachable; }
};

// Moves the HTTP transfers once a frame, on the main thread, so replies land
// between frames like every other callback.
// Headless, the virtual clock would otherwise race through seconds of game
// time while a loopback reply is on its way; a frame with a request in
// flight waits (briefly) for the network instead. A server that does not
// answer must not hold the driver to real time: once frames have waited
// kHeadlessWaitBudget in all without any reply arriving, they stop waiting
// until one does (the transfer's own time-outs end it in real time).
// Waits on the single-instance socket off the main thread and wakes the
// frame loop; the frame takes the links (SDL's event queue is thread-safe).
class LinkInbox {
 public:
  explicit LinkInbox(SingleInstance& instance)
      : instance_(instance), stopFd_(::eventfd(0, EFD_CLOEXEC)), watcher_([this] { Watch(); }) {}
  ~LinkInbox() {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    watcher_.join();
    ::close(stopFd_);
  }
  void Drain() {
    std::vector<std::string> links;
    {
      std::lock_guard lock(mutex_);
      links.swap(links_);
    }
    for (const std::string& link : links) {
      if (link.empty()) {
        // A start without a link: bring the running game forward (its one window).
        for (Uint32 id = 1; id <= 4; ++id)
          if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_RaiseWindow(w);
        continue;
      }
      if (auto* d = Ostrel::DeepLinkProcessor::Instance()) d->onDeepLinkActivated(link);
    }
  }

 private:
  // Sleeps until a second start connects or the inbox closes: no wake-ups while idle.
  void Watch() {
    while (!stop_) {
      if (!instance_.WaitForSender(stopFd_ >= 0 ? -1 : 200, stopFd_)) continue;
      std::lock_guard lock(mutex_);
      instance_.Poll([this](const std::string& link) { links_.push_back(link); });
      SDL_Event wake{};
      wake.type = SDL_USEREVENT;
      SDL_PushEvent(&wake);
    }
  }
  SingleInstance& instance_;
  const int stopFd_;
  std::mutex mutex_;
  std::vector<std::string> links_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

class LinkPump final : public engine::Component {
 public:
  explicit LinkPump(LinkInbox& inbox) : inbox_(inbox) {}

 protected:
  void Update() override { inbox_.Drain(); }

 private:
  LinkInbox& inbox_;
};

class HttpPump final : public engine::Component {
 public:
  static constexpr auto kHeadlessWaitBudget = std::chrono::milliseconds(2000);

  HttpPump(engine::net::HttpClient& http, bool headless) : http_(http), headless_(headless) {}

 protected:
  void Update() override {
    if (headless_ && http_.Pending() > 0 && waited_ < kHeadlessWaitBudget) {
      const auto start = std::chrono::steady_clock::now();
      http_.Wait(std::chrono::milliseconds(20));
      waited_ += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    if (http_.Poll() > 0 || http_.Pending() == 0) waited_ = {};
  }

 private:
  engine::net::HttpClient& http_;
  bool headless_;
  std::chrono::microseconds waited_{};
};

// --virtual-server-clock: the calendar runs ahead of the wall by as much as
// the virtual clock has run ahead of real time (never behind), for the
// embedded server and the device alike, so the two keep agreeing.
class VirtualAhead {
 public:
  std::int64_t OffsetMs() const { return offset_ms_.load(); }
  void Follow(double virtualSeconds) {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const auto ahead = static_cast<std::int64_t>((virtualSeconds - real) * 1000);
    if (ahead > offset_ms_.load()) offset_ms_.store(ahead);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_ms_{0};
};

class VirtualServerClock final : public server::Clock {
 public:
  explicit VirtualServerClock(const VirtualAhead& ahead) : ahead_(ahead) {}
  std::int64_t NowMs() const override { return server::SystemClock().NowMs() + ahead_.OffsetMs(); }

 private:
  const VirtualAhead& ahead_;
};

class VirtualWallClock final : public platform::WallClock {
 public:
  explicit VirtualWallClock(const VirtualAhead& ahead) : ahead_(ahead) {}
  platform::UtcTime UtcNow() const override {
    return platform::SystemWallClock().UtcNow() + std::chrono::milliseconds(ahead_.OffsetMs());
  }

 private:
  const VirtualAhead& ahead_;
};

class VirtualClockPump final : public engine::Component {
 public:
  explicit VirtualClockPump(VirtualAhead& ahead) : ahead_(ahead) {}

 protected:
  void Update() override { ahead_.Follow(time().realtimeSinceStartup()); }

 private:
  VirtualAhead& ahead_;
};

// The back end: the embedded server unless a deployment or --server names one.
struct BackEnd {
  std::unique_ptr<server::EmbeddedServer> embedded;
  Ostrel::DeploymentSettings deployment;
};

std::optional<BackEnd> StartBackEnd(const Options& o, const std::filesystem::path& data, std::string& error,
                                    std::shared_ptr<const server::Clock> clock) {
  BackEnd back;
  if (o.offline) {
    // Nothing listens on port 1 of loopback: every request fails at once.
    back.deployment = Ostrel::DeploymentFromBaseUrl("http://127.0.0.1:1");
    return back;
  }
  if (!o.server_url.empty()) {
    back.deployment = Ostrel::DeploymentFromBaseUrl(o.server_url);
    return back;
  }
  if (o.deployment.Given()) {
    if (auto e = o.deployment.Apply(back.deployment)) {
      error = "deployment settings: " + *e;
      return std::nullopt;
    }
    if (!back.deployment.Complete()) {
      error = "deployment settings are incomplete: give every address (see --help)";
      return std::nullopt;
    }
    return back;
  }
  server::ServerOptions so;
  so.dataDir = data / "server";
  so.clock = std::move(clock);
  back.embedded = std::make_unique<server::EmbeddedServer>(so);
  auto url = back.embedded->Start();
  if (!url) {
    error = "the embedded back end did not start: " + url.error();
    return std::nullopt;
  }
  back.deployment = Ostrel::DeploymentFromBaseUrl(*url);
  kLog.Info("embedded back end at " + *url);
  return back;
}

// A window gets the device's sound; headless runs stay silent (the driver
// reads what was asked for). No audio device is no error: the game is quiet.
void InstallSound(engine::App& app, bool headless) {
  if (!headless) {
    std::string why;
    if (auto mixer = engine::MixerAudio::Open(&why)) {
      for (const auto& [name, pcm] : game::sounds::RenderTableSounds())
        if (!mixer->Add(name, pcm)) kLog.Warning("sound \"" + name + "\" not loaded");
      app.world().SetAudio(std::move(mixer));
    } else {
      kLog.Info("no sound: " + why);
    }
  }
  app.world().audio().SetMuted(Ostrel::LocalPrefs::GetInt(game::keys::kSound, 1) != 1);
}

}  // namespace

int RunProgram(const Options& options) {
  std::filesystem::path data = DataFolder(options);
  std::error_code ec;
  if (!data.empty() && std::filesystem::create_directories(data, ec))
    std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  if (data.empty() || ec) {
    std::cerr << "brightpip: cannot use the data folder \"" << data.string() << "\""
              << (ec ? ": " + ec.message() : std::string()) << "\n";
    return 1;
  }

  engine::log::Options log_options;
  log_options.folder = data;
  // A desktop program keeps standard error for what needs attention; the
  // headless driver's callers read its log there.
  log_options.stderr_level =
      options.verbose || options.headless ? engine::log::Level::Debug : engine::log::Level::Warning;
  if (auto err = engine::log::Configure(log_options)) std::cerr << "brightpip: " << *err << "\n";
  engine::SetMisuseHandler([](std::string_view m) { kLog.Warning(m); });
  kLog.Info(std::string("brightpip ") + kVersion + (options.headless ? " headless" : "") + ", data in " +
            data.string());

  if (options.post_notification) {
    const int code = PostNotification(options, data);
    engine::log::Flush();
    return code;
  }

  // One game per data folder: a second start hands its link over and leaves.
  auto instance = SingleInstance::Claim(data, options.link);
  if (!instance) {
    kLog.Info("a game already runs on this data folder: the link went to it");
    engine::log::Flush();
    return 0;
  }

  // Armed before anything else starts; the reports go out at the next start.
  const std::filesystem::path crashes = data / "crashes";
  if (auto error = platform::InstallCrashHandler({crashes, kVersion})) kLog.Warning("no crash reports: " + *error);

  std::ifstream script;
  if (!options.script.empty()) {
    script.open(options.script);
    if (!script) {
      std::cerr << "brightpip: cannot read the script \"" << options.script << "\"\n";
      return 2;
    }
  }

  auto reporter = [](std::string_view line) { kLog.Warning(line); };
  engine::prefs::OpenResult opened = engine::prefs::PrefsStore::Open(data, reporter);
  if (!opened.store) {
    kLog.Error("preferences not stored this run: " + opened.error);
    opened = engine::prefs::PrefsStore::OpenInMemory(reporter);
  }
  Ostrel::LocalPrefs::Install(std::move(opened.store));

  engine::AppConfig config;
  config.headless = options.headless;
  config.title = kProductName;
  config.width = options.width;
  config.height = options.height;
  // A size of the player's (or the default) shrinks to a phone-shaped window
  // that fits the display; an explicit --size is taken as it is.
  config.fit_to_display = !options.size_given;
  config.shape_w = static_cast<int>(shell::layout::kCanvasW);
  config.shape_h = static_cast<int>(shell::layout::kCanvasH);
  // A window opens at the size the player left it, unless --size says otherwise.
  if (!options.headless && !options.size_given) {
    const int w = Ostrel::LocalPrefs::GetInt(kWindowWidthKey), h = Ostrel::LocalPrefs::GetInt(kWindowHeightKey);
    if (w >= kMinWindowSide && h >= kMinWindowSide && w <= 16384 && h <= 16384) {
      config.width = w;
      config.height = h;
    }
  }
  std::string error;
  std::unique_ptr<engine::App> app = engine::App::Create(config, &error);
  if (!app) {
    std::cerr << "brightpip: " << error << "\n";
    if (!options.headless) std::cerr << "brightpip: without a display, run with --headless\n";
    return 1;
  }
  app->UsePrefs(&Ostrel::LocalPrefs::Store());
  ShowSplash(*app, options);
  InstallSound(*app, options.headless);

  // The virtual clock reaches the server's and the device's calendars only when asked for.
  VirtualAhead ahead;
  const bool virtualClock = options.virtual_server_clock && options.headless;
  std::shared_ptr<const server::Clock> serverClock;
  if (virtualClock) serverClock = std::make_shared<VirtualServerClock>(ahead);
  std::string back_error;
  std::optional<BackEnd> back = StartBackEnd(options, data, back_error, serverClock);
  if (!back) {
    std::cerr << "brightpip: " << back_error << "\n";
    return 1;
  }
  if (options.offline) kLog.Info("offline: no back end");
  else if (!options.server_url.empty()) kLog.Info("back end at " + options.server_url);

  engine::net::ClientOptions http_options = Ostrel::ClientOptionsFor(back->deployment);
  if (options.request_timeout_seconds > 0) {
    http_options.total_timeout =
        std::chrono::milliseconds(static_cast<std::int64_t>(options.request_timeout_seconds * 1000));
    http_options.connect_timeout = std::min(http_options.connect_timeout, http_options.total_timeout);
  }
  engine::net::HttpClient http(http_options);
  const bool loopback = back->embedded || options.offline;
  platform::DesktopPlatform device(Ostrel::LocalPrefs::Store(), kVersion, loopback);
  platform::Services services = device.services();
  VirtualWallClock virtual_wall(ahead);
  if (virtualClock) {
    services.clock = &virtual_wall;
    engine::GameObject* pump = app->world().CreateObject("VirtualClockPump");
    app->world().DontDestroyOnLoad(pump);
    pump->AddComponent<VirtualClockPump>(ahead);
  }
  NoNetwork no_network;
  if (options.offline) services.reachability = &no_network;
  if (auto error = notifications::InstallIcons(data)) kLog.Warning("notification icons: " + *error);
  platform::PosixCommandRunner runner;
  platform::DesktopNotificationsOptions reminders;
  reminders.dataDir = data;
  reminders.executable = SelfPath();
  reminders.runner = &runner;
  reminders.connect = platform::SessionBusConnector();
  reminders.openedBy = options.opened_by_notification;
  platform::DesktopLocalNotifications desktop_notifications(reminders);
  services.notifications = &desktop_notifications;
  auto framework = Ostrel::Framework::Install({&http, services, back->deployment});
  // Pictures from the network (promotion icons), kept under the data folder.
  engine::ui::LoadOptions image_options;
  if (!data.empty()) image_options.cacheFolder = data / "images";
  auto images = std::make_unique<engine::ui::LoadHelper>(http, app->renderer(), image_options);

  {
    engine::GameObject* pump = app->world().CreateObject("HttpPump");
    app->world().DontDestroyOnLoad(pump);
    pump->AddComponent<HttpPump>(http, options.headless);
  }
  // An idle window still delivers reminders that fall due and hears clicks on them.
  engine::Connection reminders_wake = app->AddWakeSource([&desktop_notifications]() -> std::optional<double> {
    if (!desktop_notifications.Available()) return std::nullopt;
    return std::chrono::duration<double>(Ostrel::Notifications::timing::kBackgroundPoll).count();
  });
  // A window sleeps while nothing moves; transfers in flight keep it awake.
  engine::Connection wake = app->AddWakeSource([&http]() -> std::optional<double> {
    if (http.Pending() == 0) return std::nullopt;
    return 0.01;
  });

  Options launch = options;
  launch.install_referrer = InstallReferrer(options, data);
  launch.crash_folder = crashes.string();
  // Links from later starts: a watcher wakes the loop, the frame hands them on.
  LinkInbox inbox(*instance);
  {
    engine::GameObject* pump = app->world().CreateObject("LinkPump");
    app->world().DontDestroyOnLoad(pump);
    pump->AddComponent<LinkPump>(inbox);
  }

  auto scenes = std::make_unique<Scenes>(*app, launch, back->deployment, services);
  scenes->Start();

  int code = 0;
  if (options.headless) {
    engine::automation::Driver driver(*app);
    code = options.script.empty() ? driver.Run(std::cin, std::cout) : driver.Run(script, std::cout);
  } else {
    code = app->Run();
    Ostrel::LocalPrefs::SetInt(kWindowWidthKey, app->renderer().width());
    Ostrel::LocalPrefs::SetInt(kWindowHeightKey, app->renderer().height());
  }
  // The world goes before the framework it calls into, the server last.
  wake = {};
  reminders_wake = {};
  scenes.reset();  // its driver registrations point into the app
  images.reset();  // its textures belong to the app's renderer
  app.reset();
  framework.reset();
  if (back->embedded) back->embedded->Stop();
  engine::log::Flush();
  return code;
}

}  // namespace app
