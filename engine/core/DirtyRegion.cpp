/*
 * Gathers the screen rectangles the next frame must redraw. Track records an object's area before
 * a change and lists the object; Take adds the area it has by then, so both the place it left and
 * the place it reached are redrawn. Each listed object stores its own index, which makes the
 * repeat check and removal quick. Take clears everything for the next round.
 */
#include "engine/core/DirtyRegion.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.hpp"

namespace engine {

namespace {
// Anti-aliased edges reach half a pixel beyond the exact outline.
constexpr int kMargin_px = 1;
// Past this many pieces one union is cheaper than the bookkeeping.
constexpr std::size_t kMaxPieces = 32;

// Shared edges count: a rectangle ending at x = 10 touches one starting at x = 10.
bool Touch(const render::RectI& a, const render::RectI& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}
render::RectI Join(const render::RectI& a, const render::RectI& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

void DirtyRegion::AddRect(const RectF& r) {
  if (r.empty()) return;
  rects_.push_back(r);
  unowned_ = true;
}

void DirtyRegion::AddRect(const RectF& r, GameObject& owner) {
  Track(owner);
  if (!r.empty()) rects_.push_back(r);
}

void DirtyRegion::Track(GameObject& g) {
  // A second change before the next Take adds nothing, as the old area is already recorded. Call
  // this before altering an object on screen, or that area is lost.
  if (g.dirty_index_ >= 0 || g.IsDestroying()) return;
  if (RectF before = SubtreeBounds(g); !before.empty()) rects_.push_back(before);
  g.dirty_index_ = static_cast<int>(objects_.size());
  objects_.push_back(&g);
}

void DirtyRegion::Forget(GameObject& g) {
  int i = g.dirty_index_;
  if (i < 0) return;
  GameObject* last = objects_.back();
  // The last entry fills the gap. When g is itself the last, this rewrites its index, so the reset
  // to -1 must come afterwards.
  objects_[i] = last;
  last->dirty_index_ = i;
  objects_.pop_back();
  g.dirty_index_ = -1;
}

RectF DirtyRegion::SubtreeBounds(const GameObject& g) {
  if (!g.activeInHierarchy() || g.IsDestroying()) return {};
  RectF r = g.transform().worldBounds();
  if (r.empty()) r = {};
  for (std::size_t i = 0; i < g.childCount(); ++i) r = RectF::Union(r, SubtreeBounds(*g.GetChild(i)));
  return r;
}

DirtyRegion::Frame DirtyRegion::Take(render::RectI canvas) {
  Frame f;
  if (full_) {
    f.full = true;
  } else {
    for (GameObject* g : objects_) {
      if (RectF after = SubtreeBounds(*g); !after.empty()) rects_.push_back(after);
    }
    // Rounds outward, then adds the margin: 10.2 to 15.7 becomes 9 to 17. Pieces wholly off the
    // canvas are dropped.
    for (const RectF& r : rects_) {
      int x0 = static_cast<int>(std::floor(r.x)) - kMargin_px;
      int y0 = static_cast<int>(std::floor(r.y)) - kMargin_px;
      int x1 = static_cast<int>(std::ceil(r.xMax())) + kMargin_px;
      int y1 = static_cast<int>(std::ceil(r.yMax())) + kMargin_px;
      x0 = std::max(x0, canvas.x);
      y0 = std::max(y0, canvas.y);
      x1 = std::min(x1, canvas.x + canvas.w);
      y1 = std::min(y1, canvas.y + canvas.h);
      if (x1 > x0 && y1 > y0) f.rects.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    if (f.rects.size() > kMaxPieces) {
      render::RectI all = f.rects.front();
      for (const auto& r : f.rects) all = Join(all, r);
      f.rects = {all};
    }
    // Starts over after each join, since the grown rectangle may now touch one already passed.
    for (bool merged = true; merged;) {
      merged = false;
      for (std::size_t i = 0; i < f.rects.size() && !merged; ++i) {
        for (std::size_t j = i + 1; j < f.rects.size(); ++j) {
          if (Touch(f.rects[i], f.rects[j])) {
            f.rects[i] = Join(f.rects[i], f.rects[j]);
            f.rects.erase(f.rects.begin() + static_cast<std::ptrdiff_t>(j));
            merged = true;
            break;
          }
        }
      }
    }
  }
  f.any = f.full || !f.rects.empty();
  f.unowned = unowned_;
  f.changed.assign(objects_.begin(), objects_.end());
  // Without this reset Track would think these objects still listed and skip their next change.
  for (GameObject* g : objects_) g->dirty_index_ = -1;
  objects_.clear();
  rects_.clear();
  full_ = false;
  unowned_ = false;
  return f;
}

}  // namespace engine
