/*
 * Works out what the canvas groups on an object and its ancestors add up to. The three static
 * queries share one walk up the parent chain that skips disabled groups: alpha is a product, the
 * two flags a logical and. No result is cached, so a changed group counts at the next query.
 */
#include "engine/ui/CanvasGroup.hpp"

#include <algorithm>

#include "engine/core/GameObject.hpp"

namespace engine::ui {

void CanvasGroup::SetAlpha(float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  if (a == alpha_) return;
  alpha_ = a;
  gameObject().SetVisualDirty();
}

void CanvasGroup::OnEnable() { gameObject().SetVisualDirty(); }
void CanvasGroup::OnDisable() { gameObject().SetVisualDirty(); }

namespace {
// Visits the groups that apply to an object, nearest first; fn returns false to stop.
template <class Fn>
void ForEachGroup(const GameObject& object, Fn&& fn) {
  for (const GameObject* g = &object; g; g = g->parent()) {
    for (CanvasGroup* group : g->GetComponents<CanvasGroup>()) {
      if (group->enabled() && !fn(*group)) return;
    }
  }
}
}  // namespace

float CanvasGroup::AlphaAt(const GameObject& object) {
  float a = 1.0f;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    // Two groups at 0.5 give 0.25; at 0 no further group can change the product, so the walk
    // stops.
    a *= g.alpha();
    return a > 0;
  });
  return a;
}

bool CanvasGroup::InteractableAt(const GameObject& object) {
  bool on = true;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    on = on && g.interactable();
    return on;
  });
  return on;
}

bool CanvasGroup::BlocksRaycastsAt(const GameObject& object) {
  bool on = true;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    on = on && g.blocksRaycasts();
    return on;
  });
  return on;
}

}  // namespace engine::ui
