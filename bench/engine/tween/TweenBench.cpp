// Frame cost of many running tweens: 500 cards each moving (and a sequence
// variant), one World::Tick per iteration on the virtual clock, with the
// drawing pass's dirty collection included where noted.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Engine.hpp"

namespace {

using engine::Ease;
using engine::GameObject;
using engine::LoopType;
using engine::Tween;
using engine::World;

struct Table {
  std::unique_ptr<World> world = World::CreateHeadless();
  std::vector<GameObject*> cards;

  explicit Table(int n) {
    GameObject* canvas = world->CreateObject("Canvas");
    canvas->transform().Stretch();
    for (int i = 0; i < n; ++i) {
      GameObject* card = canvas->CreateChild("Card");
      card->transform().SetSizeDelta({100, 150});
      card->transform().SetLocalPosition({static_cast<float>(i % 20) * 50, static_cast<float>(i / 20) * 70});
      cards.push_back(card);
    }
  }
};

void MoveTweens(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table table(n);
  for (GameObject* c : table.cards) {
    Tween::LocalMove(*c, {500, 900}, 1.0).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::InOutQuad);
  }
  table.world->StepFrames(1);
  for (auto _ : state) {
    table.world->StepFrames(1);
    benchmark::DoNotOptimize(table.cards.front()->transform().localPosition());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MoveTweens)->Arg(500)->Unit(benchmark::kMicrosecond);

void MoveTweensWithDirtyCollection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table table(n);
  for (GameObject* c : table.cards) {
    Tween::LocalMove(*c, {500, 900}, 1.0).SetLoops(-1, LoopType::Yoyo);
  }
  table.world->StepFrames(1);
  table.world->dirty().Take({0, 0, 1080, 1920});
  for (auto _ : state) {
    table.world->StepFrames(1);
    auto frame = table.world->dirty().Take({0, 0, 1080, 1920});
    benchmark::DoNotOptimize(frame.rects.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MoveTweensWithDirtyCollection)->Arg(500)->Unit(benchmark::kMicrosecond);

// A card flip as the table does it: a two-step sequence about the vertical axis
// plus a move, restarted whenever it ends.
void FlipSequences(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Table table(n);
  auto flip = [&table](GameObject& c) {
    Tween s = Tween::Sequence(*table.world);
    s.Append(Tween::RotateY(c, -90, 0.15).SetEase(Ease::Linear))
        .Append(Tween::RotateY(c, 0, 0.15).SetEase(Ease::Linear))
        .Join(Tween::LocalMove(c, {300, 300}, 0.15));
    return s;
  };
  std::vector<Tween> running;
  for (GameObject* c : table.cards) running.push_back(flip(*c));
  for (auto _ : state) {
    table.world->StepFrames(1);
    for (int i = 0; i < n; ++i) {
      if (!running[i].IsActive()) running[i] = flip(*table.cards[i]);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FlipSequences)->Arg(500)->Unit(benchmark::kMicrosecond);

// The settle query the automation driver asks every frame.
void AnyRunningQuery(benchmark::State& state) {
  Table table(500);
  for (GameObject* c : table.cards) Tween::LocalMove(*c, {0, 0}, 100.0);
  for (auto _ : state) benchmark::DoNotOptimize(table.world->tweens().AnyRunning());
}
BENCHMARK(AnyRunningQuery);

}  // namespace
