// A frame started from the kept back layer must show exactly what drawing
// everything again shows: two identical scenes, one keeping its back layer,
// one not, stepped and drawn side by side through a fade over a still
// screen, with changes to the screen under the fade on the way.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/SceneRenderer.hpp"

namespace engine::ui {
namespace {

struct Scene {
  std::unique_ptr<App> app;
  GameObject* back = nullptr;     // a full-screen ground
  GameObject* panel = nullptr;    // half-transparent, on the ground
  GameObject* chip = nullptr;     // on the panel
  GameObject* overlay = nullptr;  // over everything, fading out
};

GameObject* Box(World& world, const std::string& name, RectF r, render::Color c, GameObject* parent = nullptr) {
  GameObject* g = parent ? parent->CreateChild(name) : world.CreateObject(name);
  Transform& t = g->transform();
  t.SetAnchors({0, 0}, {0, 0});
  t.SetPivot({0, 0});
  t.SetSizeDelta(r.size());
  t.SetAnchoredPosition(r.min());
  g->AddComponent<Image>().SetColor(c);
  return g;
}

Scene Build(bool keep) {
  Scene s;
  AppConfig config;
  config.width = 200;
  config.height = 160;
  std::string error;
  s.app = App::Create(config, &error);
  if (!s.app) return s;
  s.app->sceneRenderer().SetKeepBackLayer(keep);
  World& w = s.app->world();
  s.back = Box(w, "Back", {0, 0, 200, 160}, {30, 60, 90, 255});
  s.panel = Box(w, "Panel", {20, 20, 120, 100}, {200, 40, 40, 160});
  s.chip = Box(w, "Chip", {10, 10, 30, 30}, {240, 240, 20, 255}, s.panel);
  s.overlay = Box(w, "Overlay", {10, 5, 170, 140}, {250, 250, 250, 230});
  Box(w, "Logo", {40, 40, 60, 40}, {10, 200, 10, 255}, s.overlay);
  s.overlay->AddComponent<CanvasGroup>();
  return s;
}

using Change = std::function<void(Scene&)>;

struct Case {
  const char* name;
  Change change;  // applied to both scenes half-way through the fade
};

TEST(BackLayer, FramesFromTheKeptLayerMatchFullDrawing) {
  const std::vector<Case> cases = {
      {"nothing under the fade changes", [](Scene&) {}},
      {"a back object changes colour", [](Scene& s) { s.chip->GetComponent<Image>()->SetColor({0, 0, 250, 255}); }},
      {"a back object moves", [](Scene& s) { s.panel->transform().SetAnchoredPosition({60, 40}); }},
      {"a back object goes away", [](Scene& s) { s.chip->SetActive(false); }},
      {"a back object is destroyed", [](Scene& s) { Destroy(s.chip); }},
      {"a back object is made", [](Scene& s) { Box(s.app->world(), "New", {5, 100, 50, 50}, {90, 0, 90, 255}, s.back); }},
      {"a back object is moved over the fade", [](Scene& s) { s.chip->SetParent(s.overlay, true); }},
      {"the canvas is redrawn whole", [](Scene& s) { s.app->sceneRenderer().Invalidate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene kept = Build(true), plain = Build(false);
    ASSERT_TRUE(kept.app && plain.app);
    for (Scene* s : {&kept, &plain}) {
      s->app->StepFrames(1);
      ASSERT_TRUE(s->app->Draw());
      Tween::Fade(*s->overlay->GetComponent<CanvasGroup>(), 0.0f, 0.5);
    }
    uint64_t from_layer = 0;
    for (int frame = 0; frame < 40; ++frame) {
      if (frame == 12) {
        c.change(kept);
        c.change(plain);
      }
      kept.app->StepFrames(1);
      plain.app->StepFrames(1);
      const bool drawn = kept.app->Draw();
      ASSERT_EQ(drawn, plain.app->Draw()) << "frame " << frame;
      if (!drawn) continue;
      from_layer += kept.app->sceneRenderer().stats().graphics_from_back_layer;
      EXPECT_EQ(plain.app->sceneRenderer().stats().graphics_from_back_layer, 0u);
      const std::vector<uint32_t> a = kept.app->renderer().ReadPixels({0, 0, 200, 160});
      const std::vector<uint32_t> b = plain.app->renderer().ReadPixels({0, 0, 200, 160});
      ASSERT_EQ(a.size(), b.size());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
      ASSERT_EQ(differ, 0u) << "frame " << frame;
    }
    EXPECT_GT(from_layer, 0u);  // the kept layer was used, not only kept
    kept.app->sceneRenderer().ReleaseBackLayer();
  }
}

}  // namespace
}  // namespace engine::ui
