// The server's check of a submitted tournament win on one core: records of
// about 200 entries (a long draw-one game), from the request's JSON text to
// the verdict, and the replay alone. Goal: 5,000 or more records a second.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <cstdlib>
#include <iostream>

#include "base/json/Records.hpp"
#include "game/rules/TournamentDeal.hpp"
#include "game/rules/json/RulesJson.hpp"
#include "tests/game/rules/WonRecord.hpp"

namespace {

// The won deal among the first winnable seeds whose record is nearest 200 entries.
const golden::WonDeal& LongRecord() {
    static const golden::WonDeal won = [] {
        golden::WonDeal best;
        for (std::int64_t seed = 5000; seed < 5200; ++seed) {
            auto w = golden::WinSeed(seed);
            if (!w) continue;
            const auto distance = [](const golden::WonDeal& d) {
                return std::abs(static_cast<long>(d.record.moves.size()) - 200);
            };
            if (best.record.moves.empty() || distance(*w) < distance(best)) best = *w;
        }
        if (best.record.moves.empty()) {
            std::cerr << "no winnable deal found\n";
            std::abort();
        }
        return best;
    }();
    return won;
}

rules::TournamentClaim ClaimOf(const golden::WonDeal& won) { return {won.seed, won.countedMoves, won.countedMoves}; }

void BM_VerifyRecord(benchmark::State& state) {
    const golden::WonDeal& won = LongRecord();
    for (auto _ : state) {
        auto verified = rules::verifyTournamentWin(ClaimOf(won), won.record, 5000);
        if (!verified) state.SkipWithError(verified.error().c_str());
        benchmark::DoNotOptimize(verified);
    }
    state.counters["entries"] = static_cast<double>(won.record.moves.size());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRecord);

void BM_ParseAndVerifyRecord(benchmark::State& state) {
    const golden::WonDeal& won = LongRecord();
    const std::string body = rules::GameRecordJson(won.record);
    for (auto _ : state) {
        boost::json::value doc = boost::json::parse(body);
        rules::GameRecord record;
        if (auto error = rules::ReadGameRecord(doc, record)) state.SkipWithError(error->c_str());
        auto verified = rules::verifyTournamentWin(ClaimOf(won), record, 5000);
        if (!verified) state.SkipWithError(verified.error().c_str());
        benchmark::DoNotOptimize(verified);
    }
    state.counters["entries"] = static_cast<double>(won.record.moves.size());
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndVerifyRecord);

}  // namespace
