// Frame cost of a table-sized scene in the headless software renderer at
// 1080x1920: 60 drawn quads (52 painted cards, 8 flat panels) and 20 labels.
// Idle frames should cost next to nothing (no drawing at all), one moving
// card only its dirty region, and a full redraw the whole canvas. The last
// benchmark is the driver stepping 10 virtual minutes of such a scene with
// a ticking timer label and a looping tween.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "engine/app/App.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/Vector.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "engine/ui/Text.hpp"

namespace {

using namespace engine;

// Counts seconds into a label, as the game's session timer does.
class TimerLabel : public Component {
 protected:
  void Start() override { StartRoutine(Tick()); }

 private:
  Routine Tick() {
    for (int s = 0;; ++s) {
      GetComponent<ui::Text>()->SetText("Time " + std::to_string(s / 60) + ":" + std::to_string(s % 60));
      co_await WaitForSeconds(1.0);
    }
  }
};

GameObject* Place(GameObject* g, float x, float y, float w, float h) {
  Transform& t = g->transform();
  t.SetAnchors({0, 0}, {0, 0});
  t.SetPivot({0, 0});
  t.SetSizeDelta({w, h});
  t.SetAnchoredPosition({x, y});
  return g;
}

struct Table {
  std::unique_ptr<App> app;
  GameObject* moving = nullptr;

  explicit Table(bool ticking_timer = false) {
    AppConfig config;  // 1080 x 1920 headless
    std::string error;
    app = App::Create(config, &error);
    if (!app) return;
    GameObject* canvas = app->world().CreateObject("Canvas");
    canvas->AddComponent<ui::CanvasScaler>();
    for (int i = 0; i < 8; ++i) {
      auto& panel = Place(canvas->CreateChild("Panel" + std::to_string(i)), 20.0f + 130 * i, 40, 120, 170)
                        ->AddComponent<ui::Image>();
      panel.SetColor({0, 0, 0, 60});
    }
    for (int i = 0; i < 52; ++i) {
      GameObject* card = Place(canvas->CreateChild("Card" + std::to_string(i)), 20.0f + 150 * (i % 7),
                               300.0f + 60 * (i / 7), 140, 196);
      auto& img = card->AddComponent<ui::Image>();
      // Thirteen faces, so the cache holds a realistic number of textures.
      int face = i % 13;
      img.SetPainted("bench-card-" + std::to_string(face), [face](cairo_t* cr, int w, int h) {
        render::paint::RoundedRectPath(cr, 1, 1, w - 2, h - 2, w * 0.07);
        render::paint::Fill(cr, {250, 250, 245, 255}, true);
        render::paint::Stroke(cr, {120, 120, 120, 255}, 2);
        render::paint::DrawTextCentered(cr, std::to_string(face + 1), h * 0.3,
                                        {static_cast<float>(w) / 2, static_cast<float>(h) / 2}, {20, 20, 20, 255});
      });
      if (i == 51) moving = card;
    }
    for (int i = 0; i < 20; ++i) {
      GameObject* label = Place(canvas->CreateChild("Label" + std::to_string(i)), 20.0f + 520 * (i % 2),
                                1300.0f + 60 * (i / 2), 500, 50);
      auto& text = label->AddComponent<ui::Text>();
      text.SetFontSize(34);
      text.SetText(i == 0 ? "Time" : "Label <b>number</b> " + std::to_string(i));
      if (i == 0 && ticking_timer) label->AddComponent<TimerLabel>();
    }
    app->StepFrames(1);
    app->Draw();
  }
};

void BM_FrameNothingChanged(benchmark::State& state) {
  Table t;
  if (!t.app) return state.SkipWithError("no renderer");
  uint64_t before = t.app->renderer().frames_drawn();
  for (auto _ : state) {
    t.app->StepFrames(1);
    benchmark::DoNotOptimize(t.app->Draw());
  }
  state.counters["frames_drawn"] = static_cast<double>(t.app->renderer().frames_drawn() - before);
}
BENCHMARK(BM_FrameNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_FrameOneCardMoving(benchmark::State& state) {
  Table t;
  if (!t.app) return state.SkipWithError("no renderer");
  float x = 400;
  for (auto _ : state) {
    x = x > 600 ? 400 : x + 3;
    t.moving->transform().SetAnchoredPosition({x, 900});
    t.app->StepFrames(1);
    benchmark::DoNotOptimize(t.app->Draw());
  }
}
BENCHMARK(BM_FrameOneCardMoving)->Unit(benchmark::kMicrosecond);

void BM_FrameFullRedraw(benchmark::State& state) {
  Table t;
  if (!t.app) return state.SkipWithError("no renderer");
  for (auto _ : state) {
    t.app->sceneRenderer().Invalidate();
    t.app->StepFrames(1);
    benchmark::DoNotOptimize(t.app->Draw());
  }
}
BENCHMARK(BM_FrameFullRedraw)->Unit(benchmark::kMillisecond);

void BM_DriverStepsTenVirtualMinutes(benchmark::State& state) {
  Table t(true);
  if (!t.app) return state.SkipWithError("no renderer");
  automation::Driver driver(*t.app);
  Tween::Scale(*t.moving, 1.2f, 0.5).SetLoops(-1, LoopType::Yoyo);
  for (auto _ : state) benchmark::DoNotOptimize(driver.Handle(R"({"do":"step","seconds":600})"));
  state.counters["frames"] = benchmark::Counter(36000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DriverStepsTenVirtualMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
