#include "app/Program.hpp"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/Scenes.hpp"
#include "app/Version.hpp"
#include "engine/app/App.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/World.hpp"
#include "engine/log/Log.hpp"
#include "engine/prefs/PrefsStore.hpp"

namespace app {

namespace {

const engine::log::Channel kLog("main");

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

}  // namespace

int RunProgram(const Options& options) {
  std::filesystem::path data = DataFolder(options);
  std::error_code ec;
  if (!data.empty()) std::filesystem::create_directories(data, ec);
  if (data.empty() || ec) {
    std::cerr << "brightpip: cannot use the data folder \"" << data.string() << "\""
              << (ec ? ": " + ec.message() : std::string()) << "\n";
    return 1;
  }

  engine::log::Options log_options;
  log_options.folder = data;
  if (auto err = engine::log::Configure(log_options)) std::cerr << "brightpip: " << *err << "\n";
  engine::SetMisuseHandler([](std::string_view m) { kLog.Warning(m); });
  kLog.Info(std::string("brightpip ") + kVersion + (options.headless ? " headless" : "") + ", data in " +
            data.string());

  std::ifstream script;
  if (!options.script.empty()) {
    script.open(options.script);
    if (!script) {
      std::cerr << "brightpip: cannot read the script \"" << options.script << "\"\n";
      return 2;
    }
  }

  engine::AppConfig config;
  config.headless = options.headless;
  config.width = options.width;
  config.height = options.height;
  std::string error;
  std::unique_ptr<engine::App> app = engine::App::Create(config, &error);
  if (!app) {
    std::cerr << "brightpip: " << error << "\n";
    if (!options.headless) std::cerr << "brightpip: without a display, run with --headless\n";
    return 1;
  }

  auto reporter = [](std::string_view line) { kLog.Warning(line); };
  engine::prefs::OpenResult opened = engine::prefs::PrefsStore::Open(data, reporter);
  if (!opened.store) {
    kLog.Error("preferences not stored this run: " + opened.error);
    opened = engine::prefs::PrefsStore::OpenInMemory(reporter);
  }
  app->AdoptPrefs(std::move(opened.store));

  if (options.offline) kLog.Info("offline: no back end");
  else if (!options.server_url.empty()) kLog.Info("back end at " + options.server_url);

  StartScenes(*app, options);

  int code = 0;
  if (options.headless) {
    engine::automation::Driver driver(*app);
    code = options.script.empty() ? driver.Run(std::cin, std::cout) : driver.Run(script, std::cout);
  } else {
    code = app->Run();
  }
  app.reset();
  engine::log::Flush();
  return code;
}

}  // namespace app
