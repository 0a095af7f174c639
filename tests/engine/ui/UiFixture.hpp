#pragma once
// A headless app with a small canvas: real renderer, real event system,
// virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "engine/ui/UiContext.hpp"

namespace engine::ui {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConfig config;
    config.width = 400;
    config.height = 300;
    std::string error;
    app = App::Create(config, &error);
    ASSERT_TRUE(app) << error;
  }

  World& world() { return app->world(); }

  // A root-level object covering `r` (screen pixels: no canvas scaler).
  GameObject* Box(const std::string& name, RectF r, GameObject* parent = nullptr) {
    GameObject* g = parent ? parent->CreateChild(name) : world().CreateObject(name);
    Transform& t = g->transform();
    t.SetAnchors({0, 0}, {0, 0});
    t.SetPivot({0, 0});
    t.SetSizeDelta(r.size());
    t.SetAnchoredPosition(r.min());
    return g;
  }

  void Frame(int n = 1) { app->StepFrames(n); }

  void Tap(Vec2 p) {
    app->PointerDown(0, p);
    app->PointerUp(0, p);
    Frame();
  }

  // One pixel of the canvas as 0xAARRGGBB.
  uint32_t Pixel(int x, int y) {
    auto px = app->renderer().ReadPixels({x, y, 1, 1});
    return px.empty() ? 0 : px[0];
  }

  std::unique_ptr<App> app;
};

inline int Red(uint32_t argb) { return (argb >> 16) & 0xff; }
inline int Green(uint32_t argb) { return (argb >> 8) & 0xff; }
inline int Blue(uint32_t argb) { return argb & 0xff; }

}  // namespace engine::ui
