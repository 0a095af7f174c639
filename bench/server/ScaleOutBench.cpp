// Signed requests per second through nginx for one brightpip-server on
// SQLite, one on PostgreSQL and two on one PostgreSQL database, the same mix
// for each: per caller a statistics read, a submitted game, a paid win (a
// ledger posting) and a wallet read, over and over on kept-alive connections.
// Each instance runs on 2 cores of its own (from core 0 on), PostgreSQL on
// the next 4, nginx on the next one, the callers on the rest, when the machine
// has that many. PostgreSQL commits with fsync, as in production.
//
// BM_Overload: one instance on SQLite first measured closed (the most it
// takes), then offered ten times that rate on a fixed schedule by more
// callers than it has connections for: what share is served, refused with
// 429 or 503, or left without an answer; the latency of the served; and the
// server's peak resident size.

#include "base/log/Log.hpp"
#include "server/Config.hpp"
#include "tests/server/Balancer.hpp"
#include "tests/server/PgCluster.hpp"
#include "tests/server/ServerProcess.hpp"
#include "tests/server/SignedClient.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace server::testing;
using Clock = std::chrono::steady_clock;

enum class Deployment { SqliteOne, PostgresOne, PostgresTwo };

// Pins the calling thread (and what it starts from now on) to cores [first, first + count); false when too few.
bool Pin(int first, int count) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (count <= 0 || first + count > cores) return false;
    for (int c = first; c < first + count; ++c) CPU_SET(c, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
void PinRest(int first) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = std::min(first, cores - 1); c < cores; ++c) CPU_SET(c, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::int64_t PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

struct Stack {
    std::filesystem::path dir;
    std::vector<std::unique_ptr<ServerProcess>> instances;
    std::unique_ptr<Balancer> balancer;
    std::string error;
    bool pinned = false;

    Stack(Deployment kind, const std::function<void(server::ServerSettings&)>& adjust) {
        // A thousand callers, the balancer's two sides of each and the instances' own: raise the soft limit.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        dir = std::filesystem::temp_directory_path() / ("brightpip-scale-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "config");
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        pinned = cores >= 10;
        std::string database;
        if (kind != Deployment::SqliteOne) {
            if (pinned) Pin(4, 4);
            PgCluster* cluster = PgCluster::Shared(&error, PgClusterOptions{true, 200});
            if (!cluster) return;
            database = cluster->FreshDatabase();
        }
        auto config = server::ServerConfig::Load(std::nullopt);
        server::ServerSettings& s = config->mutableSettings();
        s.rateLimit = {1e9, 1e9};
        s.identityRateLimit = {1e9, 1e9};
        s.trustedProxies = {"127.0.0.1"};
        s.wallet.paidWinsWithoutNft = true;
        s.wallet.winIntervalSeconds = 0;
        s.wallet.dailyWinCapSats = 1'000'000'000;
        s.wallet.nft.maxPaidWinsPerDeal = 0;
        adjust(s);
        std::ofstream(dir / "config" / "server.json") << server::WriteServerSettings(s);
        std::vector<std::string> backends;
        const int count = kind == Deployment::PostgresTwo ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            const auto data = dir / ("data" + std::to_string(i));
            std::filesystem::create_directories(data);
            if (i > 0) std::filesystem::copy_file(dir / "data0" / "credentials.key", data / "credentials.key");
            std::vector<std::string> args{"--listen", "127.0.0.1:0", "--data", data.string(), "--config",
                                          (dir / "config").string(), "--log-level", "error"};
            if (!database.empty()) args.insert(args.end(), {"--database", database});
            if (pinned) Pin(2 * i, 2);
            instances.push_back(std::make_unique<ServerProcess>(args));
            const std::string url = instances.back()->Url();
            if (url.empty()) {
                error = "an instance did not start";
                return;
            }
            backends.push_back(url.substr(7));
        }
        if (pinned) Pin(8, 1);
        balancer = std::make_unique<Balancer>(dir / "nginx", backends);
        if (pinned) PinRest(9);
        if (!balancer->Accepting()) error = "nginx did not start: " + balancer->Errors();
    }
    ~Stack() {
        balancer.reset();
        instances.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct Caller {
    std::unique_ptr<SignedClient> client;
    TempCredentials who;
    std::string uid;
};

std::vector<Caller> Callers(const std::string& url, int count, std::string& error, const std::string& prefix = "scale-") {
    std::vector<Caller> callers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Caller& c = callers[static_cast<std::size_t>(i)];
        c.client = std::make_unique<SignedClient>(url);
        auto who = c.client->NewPlayerCredentials();
        if (!who) {
            error = "no credentials";
            return {};
        }
        c.who = *who;
        c.uid = prefix + std::to_string(i);
        c.client->Invoke(c.who, "Vozeruzaz-Core", BasePayload(c.uid, R"("requestType":"get")"));
    }
    return callers;
}

// One request of the mix; its status.
int Send(Caller& c, int step) {
    switch (step % 4) {
        case 0: return c.client->Invoke(c.who, "Vozeruzaz-Core", BasePayload(c.uid, R"("requestType":"get")")).status;
        case 1:
            return c.client
                ->Invoke(c.who, "Vozeruzaz-Core",
                         BasePayload(c.uid, R"("requestType":"submit","gameWon":true,"moves":110,"gameTime":240)"))
                .status;
        case 2: {
            // Each paid win its own request (a repeat of one would be answered as handled already).
            static std::atomic<std::int64_t> sequence{0};
            const std::string n = std::to_string(sequence++);
            return c.client
                ->PostApi(c.who, "/live/wallet",
                          BasePayload(c.uid, R"("deviceInfo":"{\"n\":)" + n + R"(}","requestType":"add")"))
                .status;
        }
        default: return c.client->PostApi(c.who, "/live/wallet", BasePayload(c.uid, R"("requestType":"get")")).status;
    }
}

struct Tally {
    std::vector<double> served;  // latencies of 200s, ms
    std::int64_t ok = 0, limited = 0, busy = 0, other = 0;
    std::map<int, std::int64_t> others;  // by status (0: no answer)

    // One reply, its latency counted from `start`.
    void Count(int status, Clock::time_point start) {
        if (status == 200) {
            ok++;
            served.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else if (status == 429) {
            limited++;
        } else if (status == 503) {
            busy++;
        } else {
            other++;
            others[status]++;
        }
    }
};

void Report(benchmark::State& state, std::vector<Tally>& tallies, double seconds) {
    Tally all;
    for (Tally& t : tallies) {
        all.served.insert(all.served.end(), t.served.begin(), t.served.end());
        all.ok += t.ok;
        all.limited += t.limited;
        all.busy += t.busy;
        all.other += t.other;
        for (auto [status, n] : t.others) all.others[status] += n;
    }
    std::string label;
    for (auto [status, n] : all.others) label += " status " + std::to_string(status) + ": " + std::to_string(n);
    if (!label.empty()) std::fprintf(stderr, "other replies:%s\n", label.c_str());
    std::sort(all.served.begin(), all.served.end());
    auto at = [&](double p) {
        return all.served.empty() ? 0.0
                                  : all.served[std::min(all.served.size() - 1,
                                                        static_cast<std::size_t>(p * static_cast<double>(all.served.size())))];
    };
    state.counters["req_per_s"] = static_cast<double>(all.ok) / seconds;
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["refused_429"] = static_cast<double>(all.limited);
    state.counters["refused_503"] = static_cast<double>(all.busy);
    state.counters["unanswered_or_other"] = static_cast<double>(all.other);
}

// Every caller sends the mix for `measure`: closed (the next request as soon
// as the last is answered) or, with an `interval`, paid wins only on a fixed
// schedule per caller, latency counted from the scheduled time.
double Drive(std::vector<Caller>& callers, Clock::duration measure, std::vector<Tally>& tallies,
             Clock::duration interval = Clock::duration::zero()) {
    const bool paced = interval > Clock::duration::zero();
    std::atomic<bool> stop{false};
    tallies.assign(callers.size(), {});
    std::vector<std::thread> threads;
    const auto begin = Clock::now();
    for (std::size_t i = 0; i < callers.size(); ++i)
        threads.emplace_back([&, i] {
            // Callers start their schedules spread over one interval.
            auto due = begin + interval * static_cast<long>(i) / static_cast<long>(callers.size());
            for (int step = paced ? 2 : static_cast<int>(i); !stop.load(std::memory_order_relaxed);
                 step += paced ? 4 : 1) {
                auto start = Clock::now();
                if (paced) {
                    std::this_thread::sleep_until(due);
                    start = due;
                    due += interval;
                }
                tallies[i].Count(Send(callers[i], step), start);
            }
        });
    std::this_thread::sleep_for(measure);
    stop = true;
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_ScaleOut(benchmark::State& state) {
    engine::log::SetLevel(engine::log::Level::Warning);
    const auto kind = static_cast<Deployment>(state.range(0));
    Stack stack(kind, [](server::ServerSettings&) {});
    if (!stack.error.empty()) return state.SkipWithError(stack.error.c_str());
    std::string error;
    auto callers = Callers(stack.balancer->Url(), 64, error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        std::vector<Tally> tallies;
        Drive(callers, std::chrono::milliseconds(500), tallies);  // warm up
        const double seconds = Drive(callers, std::chrono::seconds(4), tallies);
        Report(state, tallies, seconds);
    }
    state.SetLabel(kind == Deployment::SqliteOne     ? "1 instance, SQLite"
                   : kind == Deployment::PostgresOne ? "1 instance, PostgreSQL"
                                                     : "2 instances, one PostgreSQL");
}

void BM_Overload(benchmark::State& state) {
    engine::log::SetLevel(engine::log::Level::Warning);
    ::signal(SIGPIPE, SIG_IGN);
    Stack stack(Deployment::SqliteOne, [](server::ServerSettings& s) {
        s.connections.maxOpen = 256;
        s.connections.perAddress = 256;  // every caller comes through the balancer, one trusted address
    });
    if (!stack.error.empty()) return state.SkipWithError(stack.error.c_str());
    std::string error;
    auto callers = Callers(stack.balancer->Url(), 64, error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        std::vector<Tally> tallies;
        const double measured = Drive(callers, std::chrono::seconds(2), tallies);
        std::int64_t served = 0;
        for (auto& t : tallies) served += t.ok;
        const double sustainable = static_cast<double>(served) / measured;
        // Ten times that on a fixed schedule, from 1,024 callers (far more than its 256 connections).
        auto crowd = Callers(stack.balancer->Url(), 1024, error, "crowd-");
        if (!error.empty()) return state.SkipWithError(error.c_str());
        const double offered = 10 * sustainable;
        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(crowd.size()) / offered));
        const double seconds = Drive(crowd, std::chrono::seconds(5), tallies, interval);
        Report(state, tallies, seconds);
        state.counters["sustainable_per_s"] = sustainable;
        state.counters["offered_per_s"] = offered;
        state.counters["server_peak_rss_mb"] =
            static_cast<double>(PeakResidentKb(stack.instances.front()->Pid())) / 1024.0;
    }
}

BENCHMARK(BM_ScaleOut)
    ->Arg(static_cast<int>(Deployment::SqliteOne))
    ->Arg(static_cast<int>(Deployment::PostgresOne))
    ->Arg(static_cast<int>(Deployment::PostgresTwo))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
