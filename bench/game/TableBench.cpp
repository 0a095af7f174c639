// The table's costs: hint rebuild, out-of-moves check, saving and loading
// long games, dealing, and the frame of the dealt table idle and in a drag.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "base/log/Log.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/GameplayScreen.hpp"
#include "game/HintManager.hpp"
#include "game/Table.hpp"
#include "game/SaveRecords.hpp"
#include "game/UndoPerformer.hpp"
#include "game/rules/Deal.hpp"
#include "game/rules/Hints.hpp"

namespace {

// A complete game table for one benchmark, with its own preferences folder named after the process
// id. The app owns the screen, which is held here as a plain pointer and is valid only while the
// app lives. Benchmarks build one before their loop, so the set-up is not timed.
struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<engine::App> app;
    game::GameplayScreen* screen = nullptr;

    Bench()
    {
        engine::log::SetLevel(engine::log::Level::Warning);
        folder = std::filesystem::temp_directory_path() / ("brightpip-bench-table-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left, so the store opens
        // empty.
        std::filesystem::remove_all(folder);
        std::string error;
        engine::AppConfig config;
        app = engine::App::Create(config, &error);
        // The store has to be in place before BuildGameplay, which is handed app->prefs().
        app->AdoptPrefs(engine::prefs::PrefsStore::Open(folder).store);
        game::GameplayOptions options;
        // A fixed seed makes the random choices repeat, so separate runs measure the same table.
        options.random = std::make_shared<rules::SeededRandom>(42);
        screen = &game::BuildGameplay(app->world().activeScene(), app->prefs(), {}, options);
        app->StepFrames(1);
        Settle();
    }
    ~Bench()
    {
        // The app goes first, so nothing it does while closing can touch the folder after it has
        // been removed.
        app.reset();
        std::filesystem::remove_all(folder);
    }
    game::Table& t() { return screen->table(); }
    void Settle()
    {
        // Steps frames until the logic is idle. The limit of 6000 keeps a table that stays busy
        // from hanging the benchmark; after that it returns anyway.
        for (int i = 0; i < 6000 && t().logic->busy(); ++i) app->StepFrames(1);
    }
    // A mid-game position: a seeded deal and a dozen stock taps and drops.
    void MidGame()
    {
        rules::SeededRandom random(7);
        auto order = rules::GenerateRandomCardNums(random);
        // The order has to be handed over before Shuffle starts the deal.
        t().logic->InitSpecificCardNums(*order);
        t().logic->Shuffle(true, false);
        Settle();
        // Play the first automatic move when there is one, else draw, for a
        // dozen actions; end on a position that has hints to offer.
        for (int i = 0; i < 40; ++i) {
            // Checked before acting, so at i = 12 twelve actions are complete. The loop goes on
            // while fewer than two hints are on offer, and gives up after 40 actions.
            const bool enough = i >= 12 && t().hints->Hints.size() >= 2;
            if (enough) break;
            if (!t().hints->Hints.empty() && !t().hints->AutoCompleteHints.empty()) {
                t().hints->HintAndSet(0.01);
            } else {
                t().logic->OnClickPack();
            }
            // The next pass reads the hint lists, so the action and its animation have to finish
            // first.
            Settle();
        }
    }
};

void BM_HintRebuild(benchmark::State& state)
{
    Bench b;
    b.MidGame();
    for (auto _ : state) {
        b.t().hints->UpdateAvailableForDragCards(false);
        benchmark::DoNotOptimize(b.t().hints->Hints.data());
    }
    state.counters["hints"] = static_cast<double>(b.t().hints->Hints.size());
}
BENCHMARK(BM_HintRebuild)->Unit(benchmark::kMicrosecond);

void BM_OutOfMovesCheck(benchmark::State& state)
{
    Bench b;
    b.MidGame();
    auto& t = b.t();
    // The hint lists come ready-made from MidGame, so rebuilding them is not part of this time.
    // Arg 0 checks under ONE_RULE, arg 1 under THREE_RULE.
    for (auto _ : state) {
        const bool any = rules::thereArePossibleMoves(t.logic->position(), state.range(0) ? rules::DeckRule::THREE_RULE
                                                                                           : rules::DeckRule::ONE_RULE,
                                                      t.hints->rulesLists());
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_OutOfMovesCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A history of `actions` snapshots, as a long game leaves it.
void FillHistory(Bench& b, int actions)
{
    b.MidGame();
    auto& undo = *b.t().undo;
    // Drops the states recorded while MidGame played, so the history's length follows from the
    // argument. Nothing moves between the snapshots below, so they all describe the same position.
    undo.ResetUndoStates();
    for (int i = 0; i < actions; ++i) undo.AddUndoState(b.t().logic->Snapshot());
}

void BM_SaveGame(benchmark::State& state)
{
    Bench b;
    FillHistory(b, static_cast<int>(state.range(0)));
    auto& undo = *b.t().undo;
    for (auto _ : state) undo.SaveGame(100, 200, 300);
    state.counters["bytes"] = static_cast<double>(undo.lastSavedBytes());
}
BENCHMARK(BM_SaveGame)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state)
{
    Bench b;
    FillHistory(b, static_cast<int>(state.range(0)));
    auto& undo = *b.t().undo;
    undo.SaveGame(100, 200, 300);
    // A separate copy of the saved text, taken once, to restore the stored game from in each pass.
    // Reading it relies on the SaveGame call just before.
    const std::string text = *b.t().prefs.GetString(game::keys::kLastGame);
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the text back with the clock stopped, so each load starts from the same stored game
        // whatever the previous one left there.
        b.t().prefs.SetString(game::keys::kLastGame, text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.t().session->LoadGame());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadGame)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

// The text alone, without the store: where the time of a save and a load goes.
void BM_EncodeOnly(benchmark::State& state)
{
    Bench b;
    FillHistory(b, static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        // Emptying the string inside the loop lets its buffer be reused, so later passes spend
        // little time on allocation, and the size read at the end is that of one encoding.
        out.clear();
        game::EncodeUndoData(b.t().undo->StatesData, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeOnly)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state)
{
    Bench b;
    FillHistory(b, static_cast<int>(state.range(0)));
    const std::string text = game::EncodeUndoData(b.t().undo->StatesData);
    for (auto _ : state) {
        // The decoded history is destroyed at the end of each pass, so freeing it counts towards
        // the time.
        auto decoded = game::DecodeUndoData(text);
        benchmark::DoNotOptimize(decoded.data.States.data());
    }
}
BENCHMARK(BM_DecodeOnly)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DealAndAnimation(benchmark::State& state)
{
    Bench b;
    int frames = 0;
    for (auto _ : state) {
        b.t().logic->Shuffle(false, false);
        // Frames are stepped as fast as they compute, so the time is the work of the deal and its
        // animation, not its length on screen.
        while (b.t().logic->busy()) {
            b.app->StepFrames(1);
            ++frames;
        }
    }
    // Divided by the iterations: 600 frames over 3 deals would show as 200.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DealAndAnimation)->Unit(benchmark::kMillisecond);

void BM_FrameIdle(benchmark::State& state)
{
    Bench b;
    // The first drawing of the table is done before the clock starts.
    b.app->Draw();
    for (auto _ : state) {
        b.app->StepFrames(1);
        benchmark::DoNotOptimize(b.app->Draw());
    }
}
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond);

void BM_FrameDragging(benchmark::State& state)
{
    Bench b;
    b.app->Draw();
    // The top card of tableau pile 7, dragged round in small steps.
    game::Card* card = b.t().logic->BottomDeckArray[6]->GetTopCard();
    const auto start = b.screen->GrabPoint(*card);
    b.app->PointerDown(-1, start);
    // Starts the drag and draws it once before timing, so the loop sees only a drag already under
    // way.
    b.app->PointerMove(-1, start + engine::Vec2{0, 30});
    b.app->StepFrames(1);
    b.app->Draw();
    int i = 0;
    for (auto _ : state) {
        // The step runs from -20 to 19, so dx goes from -120 to 114 in steps of 6 and the vertical
        // offset from -30 to 87. Every 40 frames the card jumps back to the start of that path,
        // which makes one longer move than the rest.
        const float dx = static_cast<float>((i++ % 40) - 20) * 6.0f;
        b.app->PointerMove(-1, start + engine::Vec2{dx, 30 + dx / 2});
        b.app->StepFrames(1);
        benchmark::DoNotOptimize(b.app->Draw());
    }
    // Uses the same pointer id as the press, so the drag is ended before the table is torn down.
    b.app->PointerUp(-1, start);
}
BENCHMARK(BM_FrameDragging)->Unit(benchmark::kMicrosecond);

}  // namespace
