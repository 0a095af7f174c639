// The client stack against the embedded back end on loopback:
//  - one serverless call, round trip, through the hub, the serverless client,
//    the signer and the HTTP client (median and p99);
//  - 1,000 calls in flight at once, completed on a frame loop: how long the
//    longest frame spent in the client (the goal is under 2 ms; wall time and
//    the main thread's own CPU time, which leaves out the moments the server's
//    threads on the same machine held the core) and how long they all took.
//    issue_ms is the one frame in which all 1,000 calls are made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <time.h>

#include "base/log/Log.hpp"
#include "common/BasePayload.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "engine/core/World.hpp"
#include "engine/net/HttpClient.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct CorePayload : Ostrel::BasePayload {
    std::string requestType = "get";
};
BOOST_DESCRIBE_STRUCT(CorePayload, (Ostrel::BasePayload), (requestType))

struct Core {
    int played = 0;
    int won = 0;
};
BOOST_DESCRIBE_STRUCT(Core, (), (played, won))

// Server, client and framework, set up once for the whole run: the tests'
// harness, with the server's own thread default and the app's HTTP defaults.
class Stack {
public:
    Stack() : harness_(Options()) {
        if (!harness_.server() || harness_.baseUrl().empty()) {
            error = "server did not start";
            return;
        }
        harness_.AddServerlessController(true);
        // Credentials and a warm connection before anything is timed.
        if (!CallAndWait()) error = "warm-up call failed";
    }

    // One call, waited for on the client's sockets.
    bool CallAndWait() {
        bool done = false, ok = false;
        Call([&](bool success) {
            done = true;
            ok = success;
        });
        while (!done) {
            http().Wait(std::chrono::milliseconds(5));
            http().Poll();
        }
        return ok;
    }

    void Call(std::function<void(bool)> done) {
        Ostrel::OstrelCommon::CallServer<Core>(Ostrel::ServerRequestType::AWS, "Vozeruzaz-Core", CorePayload(),
                                               [done = std::move(done)](const Ostrel::Text& e,
                                                                        const std::optional<Core>& r) {
                                                   done(Ostrel::IsNullOrEmpty(e) && r.has_value());
                                               });
    }

    engine::net::HttpClient& http() { return harness_.http(); }
    engine::World& world() { return harness_.world(); }
    std::string error;

private:
    static fixtures::HarnessOptions Options() {
        engine::log::Options quiet;
        quiet.to_stderr = false;
        quiet.level = engine::log::Level::Warning;
        engine::log::Configure(quiet);
        fixtures::HarnessOptions o;
        o.serverThreads = 0;
        return o;
    }

    fixtures::FrameworkHarness harness_;
};

Stack& TheStack() {
    static Stack stack;
    return stack;
}

// CPU time of the calling thread: what the frame itself cost, without the
// time the scheduler gave the server's threads.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_InvokeRoundTrip(benchmark::State& state) {
    Stack& s = TheStack();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!s.CallAndWait()) {
            state.SkipWithError("call failed");
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["p50_us"] = Percentile(us, 0.50);
    state.counters["p99_us"] = Percentile(us, 0.99);
}
BENCHMARK(BM_InvokeRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_ThousandCallsInFlightOnTheFrameLoop(benchmark::State& state) {
    Stack& s = TheStack();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    constexpr int kCalls = 1000;
    std::vector<double> frames_ms, frames_cpu_ms;
    double issue_ms_max = 0, total_ms_sum = 0;
    int failures = 0;
    for (auto _ : state) {
        int done = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            s.Call([&](bool ok) {
                ++done;
                failures += ok ? 0 : 1;
            });
        issue_ms_max = std::max(issue_ms_max, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        while (done < kCalls) {
            // Between frames: the app renders and sleeps; the client is idle.
            s.http().Wait(std::chrono::milliseconds(1));
            const auto frame = Clock::now();
            const double cpu = ThreadCpuMs();
            s.http().Poll();
            s.world().Tick();
            frames_cpu_ms.push_back(ThreadCpuMs() - cpu);
            frames_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frame).count());
        }
        total_ms_sum += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (failures) state.SkipWithError("some calls failed");
    state.counters["issue_ms"] = issue_ms_max;
    state.counters["frame_max_ms"] = frames_ms.empty() ? 0 : *std::max_element(frames_ms.begin(), frames_ms.end());
    state.counters["frame_p99_ms"] = Percentile(frames_ms, 0.99);
    state.counters["frame_cpu_max_ms"] =
        frames_cpu_ms.empty() ? 0 : *std::max_element(frames_cpu_ms.begin(), frames_cpu_ms.end());
    state.counters["frame_cpu_p99_ms"] = Percentile(frames_cpu_ms, 0.99);
    state.counters["frames"] = static_cast<double>(frames_ms.size()) / static_cast<double>(state.iterations());
    state.counters["all_done_ms"] = total_ms_sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThousandCallsInFlightOnTheFrameLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
