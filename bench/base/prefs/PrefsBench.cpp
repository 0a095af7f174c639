// Durable writes and reads of the preference store, and the full save of a
// saved game (JSON encoding + durable write) at typical and long lengths.
#include "base/json/Records.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "game/SaveRecords.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace fs = std::filesystem;
using engine::prefs::PrefsStore;

namespace {

// The stored records of the saved game itself, so that the figures follow them.
using game::UndoData;
using rules::CardRecord;
using rules::UndoStates;

UndoData MakeGame(int actions) {
    UndoData data;
    for (int a = 0; a < actions; ++a) {
        UndoStates s;
        s.DecksRecord.resize(13);
        for (int c = 0; c < 52; ++c)
            s.DecksRecord[(c + a) % 13].CardsRecord.push_back(
                CardRecord{c / 13, c, c % 13 + 1, (c + a) % 2, (c / 13) % 2, c % 3 == 0, c, 100 + c});
        data.States.push_back(std::move(s));
    }
    for (int c = 0; c < 52; ++c) data.CardsNums.push_back(c);
    return data;
}

class StoreFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        dir_ = fs::temp_directory_path() / ("brightpip-bench-prefs-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        store_ = PrefsStore::Open(dir_).store;
    }
    void TearDown(const benchmark::State&) override {
        store_.reset();
        fs::remove_all(dir_);
    }

protected:
    fs::path dir_;
    std::unique_ptr<PrefsStore> store_;
};

BENCHMARK_F(StoreFixture, DurableSmallWrite)(benchmark::State& state) {
    std::int32_t i = 0;
    for (auto _ : state) {
        if (store_->SetInt("counter", ++i)) state.SkipWithError("write failed");
    }
}

BENCHMARK_F(StoreFixture, SmallRead)(benchmark::State& state) {
    store_->SetInt("counter", 42);
    for (auto _ : state) benchmark::DoNotOptimize(store_->GetInt("counter"));
}

// Two texts that differ everywhere and in length: SQLite skips rewriting
// unchanged overflow pages of a same-sized value, which a real save never is.
BENCHMARK_DEFINE_F(StoreFixture, DurableTextWrite)(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string texts[2] = {std::string(size, 'x'), std::string(size + 6500, 'y')};
    std::size_t n = 0;
    for (auto _ : state) {
        if (store_->SetString("LastGameKey", texts[n++ % 2])) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_REGISTER_F(StoreFixture, DurableTextWrite)->Arg(975'000)->Arg(6'500'000)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(StoreFixture, TextRead)(benchmark::State& state) {
    store_->SetString("LastGameKey", std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    for (auto _ : state) benchmark::DoNotOptimize(store_->GetString("LastGameKey"));
}
BENCHMARK_REGISTER_F(StoreFixture, TextRead)->Arg(6'500'000)->Unit(benchmark::kMillisecond);

// What a pause costs: encode the whole history into a reused buffer, then store it.
// Alternates between the history and the history one action longer, as
// consecutive pauses of one deal do.
BENCHMARK_DEFINE_F(StoreFixture, SaveGame)(benchmark::State& state) {
    const int actions = static_cast<int>(state.range(0));
    const UndoData games[2] = {MakeGame(actions), MakeGame(actions + 1)};
    std::string buffer;
    std::size_t n = 0;
    for (auto _ : state) {
        buffer.clear();
        engine::json::Write(games[n++ % 2], buffer);
        if (store_->SetString("LastGameKey", buffer)) state.SkipWithError("write failed");
    }
    state.counters["text_bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK_REGISTER_F(StoreFixture, SaveGame)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

void EncodeSavedGame(benchmark::State& state) {
    UndoData game = MakeGame(static_cast<int>(state.range(0)));
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        engine::json::Write(game, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(EncodeSavedGame)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

void DecodeSavedGame(benchmark::State& state) {
    std::string text = engine::json::Write(MakeGame(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto r = engine::json::Parse<UndoData>(text);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r->States.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(DecodeSavedGame)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
