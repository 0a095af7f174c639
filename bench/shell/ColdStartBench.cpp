// Cold start to the first interactive lobby frame, headless, with the
// embedded back end on loopback: server up, framework installed, splash,
// main scene (shell, table, start-up sequence, connectivity), the loading
// overlay gone and the lobby drawn.
//
//   NoWaits:       virtual clock, only the lobby's frame drawn: the work of
//                  a start without the designed waits (splash, half-second
//                  bar steps, fades), which cost only their cheap ticks here;
//   DrawEveryFrame: virtual clock, every frame drawn: adds what the designed
//                  animations cost the software renderer;
//   RealTime:      the start as a player sees it, waits included.
// Counters: virtual_s (time on the game's clock), frames, rss_MiB after the
// lobby is up (first iteration of the process).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/DeploymentSettings.hpp"
#include "common/Framework.hpp"
#include "common/OfflineController.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/net/HttpClient.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/time/Clock.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "engine/ui/UiContext.hpp"
#include "game/stats/CoreManager.hpp"
#include "packages/aws/OstrelAWSController.hpp"
#include "platform/Platform.hpp"
#include "server/EmbeddedServer.hpp"
#include "shell/GameplayBridge.hpp"
#include "shell/LoadingScreen.hpp"
#include "shell/MainScene.hpp"
#include "shell/OfflinePopup.hpp"
#include "shell/ShellInput.hpp"
#include "shell/SplashScreen.hpp"

namespace {

double RssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Result {
    double virtualSeconds = 0;
    long frames = 0;
};

enum class Clock { Virtual, Real };

// What a start needs below the shell: the embedded server on loopback, the
// local preferences, the HTTP client, the device and the installed framework.
// Torn down in the order a quit tears them down, and the folder removed.
struct BackEnd {
    explicit BackEnd(const std::filesystem::path& folder) : dir(folder), back(Options(folder)) {
        const std::string base = *back.Start();
        deployment = Ostrel::DeploymentFromBaseUrl(base, "eu-west-2:0b1d2c3e-4f50-4a61-8b72-93a4b5c6d7e8");
        Ostrel::LocalPrefs::InstallAt(dir / "prefs");
        device.emplace(Ostrel::LocalPrefs::Store(), "0.1.0", true);
        installed = Ostrel::Framework::Install({&http, device->services(), deployment});
    }
    ~BackEnd() {
        game::stats::CoreManager::Reset();
        installed.reset();
        back.Stop();
        std::filesystem::remove_all(dir);
    }

    static server::ServerOptions Options(const std::filesystem::path& folder) {
        std::filesystem::remove_all(folder);
        server::ServerOptions so;
        so.dataDir = folder / "server";
        so.threads = 2;
        return so;
    }

    std::filesystem::path dir;
    server::EmbeddedServer back;
    Ostrel::DeploymentSettings deployment;
    engine::net::HttpClient http;
    std::optional<platform::DesktopPlatform> device;
    std::unique_ptr<Ostrel::Framework::Installation> installed;
};

// The main scene's content: the shell, the connectivity component and the
// start-up sequence against the serverless back end.
shell::Shell BuildMain(engine::Scene& scene, const shell::GameplayBridge& bridge,
                       const Ostrel::DeploymentSettings& deployment) {
    shell::ShellSetup setup;
    setup.gameplay = bridge.link;
    shell::Shell ui = shell::BuildShell(scene, setup);
    auto* offlineHolder = scene.CreateRoot("OfflineController", false);
    auto& offline = offlineHolder->AddComponent<Ostrel::OfflineController>();
    shell::ConnectOffline(ui, offline);
    shell::StartupSetup startup;
    startup.serverless =
        &scene.CreateRoot("OstrelAWSController")->AddComponent<Ostrel::AWS::OstrelAWSController>(deployment);
    shell::AddStartupSequence(scene, startup);
    offlineHolder->SetActive(true);
    return ui;
}

Result ColdStart(Clock clockKind, bool splash, bool drawEveryFrame, const std::filesystem::path& dir) {
    BackEnd backEnd(dir);
    engine::net::HttpClient& http = backEnd.http;
    Result result;
    {
        std::unique_ptr<engine::World> world;
        if (clockKind == Clock::Virtual)
            world = engine::World::CreateHeadless();
        else
            world = std::make_unique<engine::World>(std::make_unique<engine::RealClock>());
        auto renderer = engine::render::Renderer::CreateHeadless(1080, 1920);
        engine::ui::UiContext context(*world, *renderer);
        engine::ui::SceneRenderer drawer(*world, *renderer, &context);

        auto bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), {});
        shell::Shell ui;
        world->RegisterScene(shell::kMainScene,
                             [&](engine::Scene& scene) { ui = BuildMain(scene, *bridge, backEnd.deployment); });
        if (splash)
            world->LoadScene(shell::RegisterSplashScenes(*world, shell::SplashKind::Game));
        else
            world->LoadScene(shell::kMainScene);

        auto interactive = [&] {
            return ui.input && ui.phone->Find("Screens/Lobby")->activeInHierarchy() && !ui.loading->showing() &&
                   ui.input->Busy().empty();
        };
        const auto started = std::chrono::steady_clock::now();
        while (!interactive() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            http.Poll();
            if (clockKind == Clock::Virtual)
                world->StepFrames(1);
            else
                world->Tick();
            if (drawEveryFrame) drawer.Draw();
            ++result.frames;
        }
        drawer.Draw();
        result.virtualSeconds = world->time().unscaledTime;
        benchmark::DoNotOptimize(renderer->frames_drawn());
    }
    return result;
}

std::filesystem::path Dir() {
    return std::filesystem::temp_directory_path() / ("bench-shell-" + std::to_string(::getpid()));
}

void Run(benchmark::State& state, Clock clockKind, bool splash, bool drawEveryFrame) {
    Result r;
    for (auto _ : state) r = ColdStart(clockKind, splash, drawEveryFrame, Dir());
    state.counters["virtual_s"] = r.virtualSeconds;
    state.counters["frames"] = static_cast<double>(r.frames);
}

// First, so that its figure is the memory of one cold start in a fresh process.
void BM_RssAfterLobby(benchmark::State& state) {
    double rss = 0, beforeShell = 0, built = 0;
    for (auto _ : state) {
        // The lobby is up at the end of ColdStart; measure before it is torn down.
        rss = 0;
        BackEnd backEnd(Dir());
        engine::net::HttpClient& http = backEnd.http;
        {
            auto world = engine::World::CreateHeadless();
            auto renderer = engine::render::Renderer::CreateHeadless(1080, 1920);
            engine::ui::UiContext context(*world, *renderer);
            engine::ui::SceneRenderer drawer(*world, *renderer, &context);
            drawer.Draw();
            beforeShell = RssMiB();
            auto bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), {});
            shell::Shell ui = BuildMain(world->activeScene(), *bridge, backEnd.deployment);
            world->StepFrames(1);
            drawer.Draw();
            built = RssMiB();
            for (int i = 0; i < 100000 && !(ui.phone->Find("Screens/Lobby")->activeInHierarchy() &&
                                           !ui.loading->showing() && ui.input->Busy().empty());
                 ++i) {
                http.Poll();
                world->StepFrames(1);
                drawer.Draw();
            }
            drawer.Draw();
            rss = RssMiB();
        }
    }
    state.counters["rss_MiB"] = rss;
    // The server, HTTP client, framework and an empty canvas; then the shell's first frame.
    state.counters["rss_base_MiB"] = beforeShell;
    state.counters["rss_first_frame_MiB"] = built;
}
BENCHMARK(BM_RssAfterLobby)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ColdStartNoWaits(benchmark::State& state) { Run(state, Clock::Virtual, true, false); }
BENCHMARK(BM_ColdStartNoWaits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColdStartNoWaitsNoSplash(benchmark::State& state) { Run(state, Clock::Virtual, false, false); }
BENCHMARK(BM_ColdStartNoWaitsNoSplash)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColdStartDrawEveryFrame(benchmark::State& state) { Run(state, Clock::Virtual, true, true); }
BENCHMARK(BM_ColdStartDrawEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColdStartRealTime(benchmark::State& state) { Run(state, Clock::Real, true, true); }
BENCHMARK(BM_ColdStartRealTime)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
