#pragma once
// What UI components need from outside the scene: the renderer (to measure
// and render text, to paint procedural sprites) and the screen's safe area.
// The app attaches one to its world; a world without one still runs (labels
// then have no size), so logic tests need no renderer.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/Math.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/Sprite.hpp"

namespace engine {
class World;
}

namespace engine::ui {

class UiContext {
 public:
  // Attaches itself to the world until destroyed. Both must outlive it.
  UiContext(World& world, render::Renderer& renderer);
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  // The context attached to this world, or null.
  static UiContext* Of(const World& world);

  render::Renderer& renderer() { return renderer_; }

  // The part of the screen (pixels) not covered by notches or system bars.
  // On a desktop the whole window; tests may set another.
  RectF safeArea() const;
  void SetSafeArea(std::optional<RectF> area) { safe_area_ = area; }

  // A texture painted once per key and pixel size and then reused.
  using Painter = std::function<void(cairo_t*, int width, int height)>;
  Sprite Painted(const std::string& key, int width_px, int height_px, const Painter& paint);
  std::size_t painted_count() const { return painted_.size(); }
  static constexpr std::size_t kMaxPainted = 512;

 private:
  struct Entry {
    Sprite sprite;
    std::list<std::string>::iterator age;
  };
  World& world_;
  render::Renderer& renderer_;
  std::optional<RectF> safe_area_;
  std::unordered_map<std::string, Entry> painted_;
  std::list<std::string> ages_;  // most recent first
};

}  // namespace engine::ui
