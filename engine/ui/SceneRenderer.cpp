#include "engine/ui/SceneRenderer.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Graphic.hpp"

namespace engine::ui {

SceneRenderer::SceneRenderer(World& world, render::Renderer& renderer, UiContext* ui)
    : world_(world), renderer_(renderer), ui_(ui) {}

void SceneRenderer::Invalidate() {
  world_.dirty().MarkAll();
  pending_full_ = true;
  pending_.clear();
  pending_changed_.clear();
  pending_unowned_ = false;
}

void SceneRenderer::SetKeepBackLayer(bool on) {
  keep_back_layer_ = on;
  if (!on) ReleaseBackLayer();
}

bool SceneRenderer::ReleaseBackLayer() {
  renderer_.DropBackdrop();  // also a copy that went stale and was not reused
  back_layer_.clear();
  last_first_change_ = 0;
  const bool kept = kept_since_release_;
  kept_since_release_ = false;
  return kept;
}

void SceneRenderer::Collect() {
  DirtyRegion::Frame frame = world_.dirty().Take({0, 0, renderer_.width(), renderer_.height()});
  if (!frame.any) return;
  if (frame.full || pending_full_) {
    pending_full_ = true;
    pending_.clear();
    pending_changed_.clear();
    pending_unowned_ = false;
    return;
  }
  pending_.insert(pending_.end(), frame.rects.begin(), frame.rects.end());
  pending_changed_.insert(pending_changed_.end(), frame.changed.begin(), frame.changed.end());
  pending_unowned_ = pending_unowned_ || frame.unowned;
  constexpr std::size_t kMaxPending = 32;
  if (pending_.size() > kMaxPending) {
    render::RectI all;
    for (const auto& r : pending_) all = render::Union(all, r);
    pending_ = {all};
  }
}

bool SceneRenderer::Draw() {
  Collect();
  if (!pending()) return false;
  const bool full = pending_full_;
  std::vector<render::RectI> rects = std::move(pending_);
  pending_.clear();
  pending_full_ = false;
  const std::unordered_set<const GameObject*> changed(pending_changed_.begin(), pending_changed_.end());
  pending_changed_.clear();
  const bool unowned = pending_unowned_;
  pending_unowned_ = false;
  const bool begun = full ? renderer_.BeginFrame({}) : renderer_.BeginDirtyFrame(rects);
  if (!begun) return false;
  // A whole redraw or an area nobody answers for: the kept layer may be stale.
  if (full || unowned) back_layer_.clear();

  const render::RectI clip_i = renderer_.frame_clip();
  const RectF clip{static_cast<float>(clip_i.x), static_cast<float>(clip_i.y),
                   static_cast<float>(clip_i.w), static_cast<float>(clip_i.h)};

  // What has something to draw, in drawing order, with the alpha of the
  // canvas groups above it and whether it or an object above it changed.
  // Parents come before children in the walk.
  struct Entry {
    GameObject* object;
    float alpha;
    bool changed;
  };
  std::vector<Entry> drawn;
  std::unordered_map<const GameObject*, std::pair<float, bool>> of_parent;
  world_.ForEachInDrawOrder([&](GameObject& g) {
    float alpha = 1.0f;
    bool dirty = changed.contains(&g);
    if (GameObject* p = g.parent()) {
      if (auto it = of_parent.find(p); it != of_parent.end()) {
        alpha = it->second.first;
        dirty = dirty || it->second.second;
      } else {
        alpha = CanvasGroup::AlphaAt(*p);
        dirty = true;
      }
    }
    bool has_graphic = false;
    for (std::size_t i = 0; i < g.componentCount(); ++i) {
      Component* c = g.GetComponentAt(i);
      if (!c || c->IsDestroying() || !c->enabled()) continue;
      if (auto* group = dynamic_cast<CanvasGroup*>(c))
        alpha *= group->alpha();
      else if (dynamic_cast<Graphic*>(c))
        has_graphic = true;
    }
    if (g.childCount() > 0) of_parent[&g] = {alpha, dirty};
    if (has_graphic && alpha > 0) drawn.push_back({&g, alpha, dirty});
  });
  const std::size_t first_change = static_cast<std::size_t>(
      std::find_if(drawn.begin(), drawn.end(), [](const Entry& e) { return e.changed; }) - drawn.begin());

  // The kept layer serves while the objects it holds are the first drawn,
  // in the same order, and none of them changed.
  std::size_t start = 0;
  const bool reuse = keep_back_layer_ && !back_layer_.empty() && back_layer_.size() <= first_change &&
                     std::equal(back_layer_.begin(), back_layer_.end(), drawn.begin(),
                                [](const GameObject* kept, const Entry& e) { return kept == e.object; }) &&
                     renderer_.DrawBackdrop();
  if (reuse) {
    start = back_layer_.size();
  } else {
    back_layer_.clear();
    renderer_.Clear(clearColor);
  }
  // A back part that stayed still for a second frame in a row under
  // something that changes is worth keeping (or keeping more of).
  const bool keep =
      keep_back_layer_ && first_change > start && first_change < drawn.size() && last_first_change_ >= first_change;
  last_first_change_ = first_change;

  stats_.graphics_drawn = stats_.graphics_culled = 0;
  stats_.graphics_from_back_layer = start;
  for (std::size_t i = start; i < drawn.size(); ++i) {
    if (keep && i == first_change && renderer_.KeepBackdrop()) {
      kept_since_release_ = true;
      back_layer_.clear();
      for (std::size_t k = 0; k < first_change; ++k) back_layer_.push_back(drawn[k].object);
    }
    GameObject& g = *drawn[i].object;
    DrawArgs args{renderer_, ui_, drawn[i].alpha};
    for (std::size_t c = 0; c < g.componentCount(); ++c) {
      auto* graphic = dynamic_cast<Graphic*>(g.GetComponentAt(c));
      if (!graphic || graphic->IsDestroying() || !graphic->enabled()) continue;
      if (!graphic->DrawBounds().Overlaps(clip)) {
        ++stats_.graphics_culled;
        continue;
      }
      graphic->Draw(args);
      ++stats_.graphics_drawn;
    }
  }
  renderer_.EndFrame();
  ++stats_.frames;
  return true;
}

}  // namespace engine::ui
