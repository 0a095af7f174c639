#include "engine/ui/SceneRenderer.hpp"

#include <unordered_map>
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
}

void SceneRenderer::Collect() {
  DirtyRegion::Frame frame = world_.dirty().Take({0, 0, renderer_.width(), renderer_.height()});
  if (!frame.any) return;
  if (frame.full || pending_full_) {
    pending_full_ = true;
    pending_.clear();
    return;
  }
  pending_.insert(pending_.end(), frame.rects.begin(), frame.rects.end());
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
  const bool begun = full ? renderer_.BeginFrame({}) : renderer_.BeginDirtyFrame(rects);
  if (!begun) return false;

  renderer_.Clear(clearColor);
  const render::RectI clip_i = renderer_.frame_clip();
  const RectF clip{static_cast<float>(clip_i.x), static_cast<float>(clip_i.y),
                   static_cast<float>(clip_i.w), static_cast<float>(clip_i.h)};

  // Canvas-group alpha per object; parents come before children in the walk.
  std::unordered_map<const GameObject*, float> alpha_of;
  stats_.graphics_drawn = stats_.graphics_culled = 0;
  world_.ForEachInDrawOrder([&](GameObject& g) {
    float alpha = 1.0f;
    if (GameObject* p = g.parent()) {
      auto it = alpha_of.find(p);
      alpha = it != alpha_of.end() ? it->second : CanvasGroup::AlphaAt(*p);
    }
    bool has_graphic = false;
    for (std::size_t i = 0; i < g.componentCount(); ++i) {
      Component* c = g.GetComponentAt(i);
      if (!c || c->IsDestroying() || !c->enabled()) continue;
      if (auto* group = dynamic_cast<CanvasGroup*>(c)) alpha *= group->alpha();
      else if (dynamic_cast<Graphic*>(c)) has_graphic = true;
    }
    if (g.childCount() > 0) alpha_of[&g] = alpha;
    if (!has_graphic || alpha <= 0) return;
    DrawArgs args{renderer_, ui_, alpha};
    for (std::size_t i = 0; i < g.componentCount(); ++i) {
      auto* graphic = dynamic_cast<Graphic*>(g.GetComponentAt(i));
      if (!graphic || graphic->IsDestroying() || !graphic->enabled()) continue;
      if (!graphic->DrawBounds().Overlaps(clip)) {
        ++stats_.graphics_culled;
        continue;
      }
      graphic->Draw(args);
      ++stats_.graphics_drawn;
    }
  });
  renderer_.EndFrame();
  ++stats_.frames;
  return true;
}

}  // namespace engine::ui
