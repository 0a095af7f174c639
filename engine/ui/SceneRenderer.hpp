#pragma once
// The drawing walk: active objects in drawing order, every enabled Graphic
// on them drawn with its screen quad and the alpha of the canvas groups
// above, limited to what changed since the last frame (the world's dirty
// region). Nothing changed: nothing is drawn and nothing presented.
// Drawing reads the scene and never changes it.

#include <cstdint>
#include <vector>

#include "engine/render/Renderer.hpp"

namespace engine {
class GameObject;
class World;
}

namespace engine::ui {

class UiContext;

class SceneRenderer {
 public:
  SceneRenderer(World& world, render::Renderer& renderer, UiContext* ui);

  // What lies behind everything.
  render::Color clearColor{16, 82, 52, 255};

  // Draws the changed part of the scene; false when nothing changed.
  bool Draw();
  // Gathers what changed so far without drawing (headless runs draw only on
  // demand; this keeps the bookkeeping small in between).
  void Collect();
  // Something changed since the last frame drawn.
  bool pending() const { return pending_full_ || !pending_.empty(); }
  // The next Draw redraws the whole canvas (window resized, canvas lost).
  void Invalidate();

  // While only objects drawn over an unchanged back layer change (a fade or
  // a tween over a still screen), frames start from a copy of that layer
  // kept by the renderer instead of drawing it again. Off by default; the
  // copy costs a canvas of memory while kept.
  void SetKeepBackLayer(bool on);
  // Frees the kept layer (nothing moves: the next change starts anew); true
  // when one had been kept since the last release.
  bool ReleaseBackLayer();

  struct Stats {
    uint64_t frames = 0;
    uint64_t graphics_drawn = 0;  // in the last frame
    uint64_t graphics_culled = 0;
    uint64_t graphics_from_back_layer = 0;  // in the last frame: not drawn, copied
  };
  const Stats& stats() const { return stats_; }

 private:
  World& world_;
  render::Renderer& renderer_;
  UiContext* ui_;
  Stats stats_;
  bool pending_full_ = false;
  std::vector<render::RectI> pending_;
  std::vector<const GameObject*> pending_changed_;
  bool pending_unowned_ = false;

  bool keep_back_layer_ = false;
  // The drawn objects the kept layer holds, in drawing order; empty: none kept.
  std::vector<const GameObject*> back_layer_;
  bool kept_since_release_ = false;
  // Where the previous frame's first changed object came in the drawing order.
  std::size_t last_first_change_ = 0;
};

}  // namespace engine::ui
