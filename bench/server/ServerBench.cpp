// Signed invokes of the statistics function over loopback from many kept-alive
// connections, each its own player: requests per second and latency
// percentiles. Run it pinned to two cores to compare with the goal
// (taskset -c 0,1 bench_server): at least 5,000 requests/s, p99 under 10 ms.
// BRIGHTPIP_SOAK_SECONDS=600 stretches the measured run into a soak; compare
// rss_start_mb with rss_end_mb (the resident size before and after).

#include "engine/log/Log.hpp"
#include "server/EmbeddedServer.hpp"
#include "tests/server/SignedClient.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace server::testing;
using Clock = std::chrono::steady_clock;

constexpr auto kWarmUp = std::chrono::milliseconds(500);

std::chrono::seconds MeasureFor() {
    if (const char* soak = std::getenv("BRIGHTPIP_SOAK_SECONDS")) return std::chrono::seconds(std::atoi(soak));
    return std::chrono::seconds(3);
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Latencies in 20 µs buckets up to 200 ms (fixed size, so a soak measures the server, not this table).
struct Run {
    static constexpr double kBucketMs = 0.02;
    static constexpr std::size_t kBuckets = 10'000;
    std::vector<std::int64_t> histogram = std::vector<std::int64_t>(kBuckets + 1, 0);
    std::int64_t count = 0;
    std::int64_t failures = 0;
    double maxMs = 0;
    void Add(double ms) {
        histogram[std::min(kBuckets, static_cast<std::size_t>(ms / kBucketMs))]++;
        count++;
        maxMs = std::max(maxMs, ms);
    }
};

void SignedCoreInvokes(benchmark::State& state, bool submit) {
    engine::log::SetLevel(engine::log::Level::Warning);
    const int connections = static_cast<int>(state.range(0));
    const auto data = std::filesystem::temp_directory_path() / ("brightpip-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    server::ServerOptions options;
    options.dataDir = data;
    options.threads = connections + 4;
    options.rateLimitPerSecond = 1e9;
    options.rateLimitBurst = 1e9;
    server::EmbeddedServer backEnd(options);
    auto url = backEnd.Start();
    if (!url) {
        state.SkipWithError(url.error().c_str());
        return;
    }

    struct Caller {
        std::unique_ptr<SignedClient> client;
        TempCredentials who;
        std::string uid;
    };
    std::vector<Caller> callers(static_cast<std::size_t>(connections));
    for (int i = 0; i < connections; ++i) {
        Caller& c = callers[static_cast<std::size_t>(i)];
        c.client = std::make_unique<SignedClient>(*url);
        auto who = c.client->NewPlayerCredentials();
        if (!who) {
            state.SkipWithError("no credentials");
            return;
        }
        c.who = *who;
        c.uid = "bench-player-" + std::to_string(i);
        c.client->Invoke(c.who, "Vozeruzaz-Core", BasePayload(c.uid, R"("requestType":"get")"));
    }

    for (auto _ : state) {
        std::atomic<bool> measuring{false};
        std::atomic<bool> stop{false};
        std::vector<Run> runs(callers.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < callers.size(); ++i) {
            threads.emplace_back([&, i] {
                Caller& c = callers[i];
                const std::string payload =
                    BasePayload(c.uid, submit ? R"("requestType":"submit","gameWon":true,"moves":110,"gameTime":240)"
                                              : R"("requestType":"get")");
                while (!stop.load(std::memory_order_relaxed)) {
                    const auto start = Clock::now();
                    Reply r = c.client->Invoke(c.who, "Vozeruzaz-Core", payload);
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    if (!measuring.load(std::memory_order_relaxed)) continue;
                    if (r.status != 200 || !r.Header("X-Amz-Function-Error").empty()) runs[i].failures++;
                    runs[i].Add(ms);
                }
            });
        }
        std::this_thread::sleep_for(kWarmUp);
        const double rssStart = ResidentMegabytes();
        const auto begin = Clock::now();
        measuring = true;
        std::this_thread::sleep_for(MeasureFor());
        measuring = false;
        const double rssEnd = ResidentMegabytes();
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        stop = true;
        for (auto& t : threads) t.join();

        Run total;
        for (const Run& r : runs) {
            for (std::size_t b = 0; b <= Run::kBuckets; ++b) total.histogram[b] += r.histogram[b];
            total.count += r.count;
            total.failures += r.failures;
            total.maxMs = std::max(total.maxMs, r.maxMs);
        }
        const std::int64_t failures = total.failures;
        auto percentile = [&](double p) {
            const auto wanted = static_cast<std::int64_t>(p * static_cast<double>(total.count));
            std::int64_t seen = 0;
            for (std::size_t b = 0; b <= Run::kBuckets; ++b) {
                seen += total.histogram[b];
                if (seen > wanted) return static_cast<double>(b + 1) * Run::kBucketMs;  // upper edge
            }
            return total.maxMs;
        };
        state.counters["req_per_s"] = static_cast<double>(total.count) / seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["max_ms"] = total.maxMs;
        state.counters["failures"] = static_cast<double>(failures);
        state.counters["rss_start_mb"] = rssStart;
        state.counters["rss_end_mb"] = rssEnd;
        state.SetItemsProcessed(total.count);
    }
    callers.clear();
    backEnd.Stop();
    std::filesystem::remove_all(data);
}

void BM_SignedCoreGet(benchmark::State& state) { SignedCoreInvokes(state, false); }
void BM_SignedCoreSubmit(benchmark::State& state) { SignedCoreInvokes(state, true); }

BENCHMARK(BM_SignedCoreGet)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedCoreSubmit)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
