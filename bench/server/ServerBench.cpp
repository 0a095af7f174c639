// Signed invokes of the statistics function and signed wallet requests over
// loopback from many kept-alive connections, each its own player: requests
// per second and latency percentiles. The goals on two cores: invokes at least
// 5,000 requests/s with p99 under 10 ms, wallet requests 3,000/s under 15 ms.
// The server's threads run on BRIGHTPIP_BENCH_SERVER_CORES cores (default 2) from BRIGHTPIP_BENCH_FIRST_CORE on (default 0), the callers on
// the others, when the machine has enough.
//
// Closed: every connection sends its next request as soon as the last one is
// answered (the most the server takes). Paced: the connections together send
// 5,000 requests per second on a fixed schedule, and latency counts from the
// scheduled time, so a stall shows up in the percentiles instead of hiding.
// BRIGHTPIP_SOAK_SECONDS=600 stretches the measured run into a soak; compare
// rss_start_mb with rss_end_mb (the resident size before and after).

#include "base/log/Log.hpp"
#include "server/EmbeddedServer.hpp"
#include "tests/server/SignedClient.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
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
int EnvInt(const char* name, int fallback, int least) {
    const char* env = std::getenv(name);
    return env ? std::max(least, std::atoi(env)) : fallback;
}

// Pins the calling thread to cores [first, first + count), or to every core
// outside that range; false when the machine has too few.
bool PinTo(int first, int count, bool outside = false) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (first + count > cores || count <= 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c)
        if ((c >= first && c < first + count) != outside) CPU_SET(c, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

void PinToAll() {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c) CPU_SET(c, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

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

// What each connection sends: a statistics invoke, or a wallet read (a write
// in fact: every wallet reply moves the player's server time on).
enum class Call { CoreGet, CoreSubmit, WalletGet };

void SignedCoreInvokes(benchmark::State& state, Call call, double pacedPerSecond) {
    engine::log::SetLevel(engine::log::Level::Warning);
    const int connections = static_cast<int>(state.range(0));
    const auto data = std::filesystem::temp_directory_path() / ("brightpip-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    server::ServerOptions options;
    options.dataDir = data;
    options.threads = connections + 4;
    options.adjustSettings = [](server::ServerSettings& s) {
        s.rateLimit = {1e9, 1e9};
        s.identityRateLimit = {1e9, 1e9};
        // Every caller is on 127.0.0.1: one address stands for many players here.
        s.connections.perAddress = s.connections.maxOpen;
    };
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int serverCores = EnvInt("BRIGHTPIP_BENCH_SERVER_CORES", 2, 1);
    const int firstCore = EnvInt("BRIGHTPIP_BENCH_FIRST_CORE", 0, 0);
    // Threads inherit the mask: the server's are all started from here.
    const bool split = cores >= serverCores + 2 && PinTo(firstCore, serverCores);
    server::EmbeddedServer backEnd(options);
    auto url = backEnd.Start();
    if (split) PinToAll();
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
                if (split) PinTo(firstCore, serverCores, true);
                Caller& c = callers[i];
                const auto interval = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(pacedPerSecond > 0 ? callers.size() / pacedPerSecond : 0.0));
                // Connections start their schedules spread over one interval.
                auto due = Clock::now() + interval * static_cast<long>(i) / static_cast<long>(callers.size());
                const std::string payload =
                    BasePayload(c.uid, call == Call::CoreSubmit
                                           ? R"("requestType":"submit","gameWon":true,"moves":110,"gameTime":240)"
                                           : R"("requestType":"get")");
                while (!stop.load(std::memory_order_relaxed)) {
                    auto start = Clock::now();
                    if (pacedPerSecond > 0) {
                        std::this_thread::sleep_until(due);
                        start = due;
                        due += interval;
                    }
                    Reply r = call == Call::WalletGet ? c.client->PostApi(c.who, "/live/wallet", payload)
                                                      : c.client->Invoke(c.who, "Vozeruzaz-Core", payload);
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
        state.counters["server_cores"] = split ? serverCores : cores;
        state.SetItemsProcessed(total.count);
    }
    callers.clear();
    backEnd.Stop();
    std::filesystem::remove_all(data);
}

constexpr double kGoalPerSecond = 5000;

// The wallet's goal: 3,000 requests/s with p99 under 15 ms on two cores.
constexpr double kWalletGoalPerSecond = 3000;

void BM_SignedCoreGet(benchmark::State& state) { SignedCoreInvokes(state, Call::CoreGet, 0); }
void BM_SignedCoreSubmit(benchmark::State& state) { SignedCoreInvokes(state, Call::CoreSubmit, 0); }
void BM_SignedCoreGetPaced(benchmark::State& state) { SignedCoreInvokes(state, Call::CoreGet, kGoalPerSecond); }
void BM_SignedCoreSubmitPaced(benchmark::State& state) { SignedCoreInvokes(state, Call::CoreSubmit, kGoalPerSecond); }
void BM_SignedWalletGet(benchmark::State& state) { SignedCoreInvokes(state, Call::WalletGet, 0); }
void BM_SignedWalletGetPaced(benchmark::State& state) { SignedCoreInvokes(state, Call::WalletGet, kWalletGoalPerSecond); }

BENCHMARK(BM_SignedCoreGet)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedCoreSubmit)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedCoreGetPaced)->Arg(64)->Arg(256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedCoreSubmitPaced)->Arg(64)->Arg(256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedWalletGet)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedWalletGetPaced)->Arg(64)->Arg(256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
