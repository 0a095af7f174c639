// The windowed start as a player meets it, on a virtual display (Xvfb, no
// GPU: the software renderer path): the real executable from exec until
// start-up settles in the lobby, designed waits and animations included,
// with the embedded back end on loopback. One start per repetition; read
// the medians.
// Counters: first_present_ms (exec to the first frame on screen), settled_s
// (exec to the idle lobby), cpu_s (the process's CPU time up to then),
// rss_MiB (resident memory in the idle lobby), windows_mapped (top-level
// windows mapped during the whole run), left_behind (processes still on the
// display after the game closed).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/common/fixtures/WindowedStart.hpp"

namespace {

namespace fs = std::filesystem;

void WindowStart(benchmark::State& state, int width, int height, const char* splash) {
  std::string error;
  auto display = fixtures::VirtualDisplay::Start(width, height, &error);
  if (!display) {
    state.SkipWithError(error.c_str());
    return;
  }
  fixtures::StartResult r;
  for (auto _ : state) {
    const fs::path dir = fs::temp_directory_path() / ("bench-desktop-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fixtures::StartOptions options;
    options.exe = BRIGHTPIP_EXE;
    options.data_dir = dir.string();
    options.args = {"--splash", splash};
    r = fixtures::RunWindowedStart(*display, options);
    fs::remove_all(dir);
    if (!r.settled) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    state.SetIterationTime(r.settled_s);
  }
  state.counters["first_present_ms"] = r.first_present_s * 1000.0;
  state.counters["settled_s"] = r.settled_s;
  state.counters["cpu_s"] = r.cpu_s;
  state.counters["rss_MiB"] = r.rss_MiB;
  state.counters["windows_mapped"] = r.windows_mapped;
  state.counters["left_behind"] = static_cast<double>(r.left_behind.size());
}

void BM_WindowStart1280x800(benchmark::State& state) { WindowStart(state, 1280, 800, "game"); }
BENCHMARK(BM_WindowStart1280x800)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowStart1366x768(benchmark::State& state) { WindowStart(state, 1366, 768, "game"); }
BENCHMARK(BM_WindowStart1366x768)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The maker's animated splash: more animation, the same goals.
void BM_WindowStartMakerSplash(benchmark::State& state) { WindowStart(state, 1280, 800, "maker"); }
BENCHMARK(BM_WindowStartMakerSplash)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
