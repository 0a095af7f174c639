/*
 * Finds the UI context of a world and caches painted sprites. The constructor files the context in
 * a static map under its world's address, where Of looks it up. Painted keeps sprites in a hash
 * map and their keys in a list ordered by last use; the two must hold the same keys.
 */
#include "engine/ui/UiContext.hpp"

#include <unordered_map>

#include "engine/core/World.hpp"

namespace engine::ui {

namespace {
std::unordered_map<const World*, UiContext*>& Contexts() {
  static std::unordered_map<const World*, UiContext*> map;
  return map;
}
}  // namespace

UiContext::UiContext(World& world, render::Renderer& renderer) : world_(world), renderer_(renderer) {
  Contexts()[&world_] = this;
}

UiContext::~UiContext() {
  auto it = Contexts().find(&world_);
  // A second context on the same world takes over the entry, so the older one may erase it only
  // while it still points to itself.
  if (it != Contexts().end() && it->second == this) Contexts().erase(it);
}

UiContext* UiContext::Of(const World& world) {
  auto it = Contexts().find(&world);
  return it == Contexts().end() ? nullptr : it->second;
}

RectF UiContext::safeArea() const {
  if (safe_area_) return *safe_area_;
  return {0, 0, static_cast<float>(renderer_.width()), static_cast<float>(renderer_.height())};
}

Sprite UiContext::Painted(const std::string& key, int width_px, int height_px, const Painter& paint) {
  if (width_px <= 0 || height_px <= 0) return {};
  std::string full = key + "@" + std::to_string(width_px) + "x" + std::to_string(height_px);
  auto it = painted_.find(full);
  if (it != painted_.end()) {
    // Splicing relinks the node without invalidating iterators, so the stored age still points to
    // it.
    ages_.splice(ages_.begin(), ages_, it->second.age);
    return it->second.sprite;
  }
  Sprite s{renderer_.PaintTexture(width_px, height_px,
                                  [&](cairo_t* cr) { paint(cr, width_px, height_px); }),
           std::nullopt};
  ages_.push_front(full);
  painted_.emplace(full, Entry{s, ages_.begin()});
  // The new key is at the front, so eviction from the back cannot reach it.
  while (painted_.size() > kMaxPainted) {
    painted_.erase(ages_.back());
    ages_.pop_back();
  }
  return s;
}

}  // namespace engine::ui
