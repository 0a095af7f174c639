/*
 * Keeps a world's tweens and moves them forward by frame time. Update is the frame's main pass,
 * and StartNew then gives tweens created since that pass a step of zero length. Both go through
 * Step, which decides whether a tween may move and by how much before handing it to Render.
 * Finished and nested tweens leave the list in Compact, which waits until no pass is walking it.
 */
#include "engine/tween/TweenManager.hpp"

#include <algorithm>

#include "engine/core/GameObject.hpp"
#include "engine/tween/TweenData.hpp"

namespace engine {

using detail::TweenData;

TweenManager::~TweenManager() { tweens_.clear(); }

void TweenManager::Add(const std::shared_ptr<TweenData>& d) {
  d->created_frame = time_.frameCount;
  d->fresh = true;
  tweens_.push_back(d);
}

void TweenManager::Step(TweenData& d, bool frame_pass) {
  if (!d.active() || d.nested) return;
  if (d.has_link) {
    GameObject* g = d.link.get();
    if (!g) {
      d.killed = true;  // its object is gone: no callbacks
      return;
    }
    // Returns before fresh is cleared, so a tween waiting on an inactive object keeps its position
    // and first step.
    if (!g->activeInHierarchy()) return;
  }
  if (d.paused) return;
  double dt = 0;
  if (frame_pass) {
    // A tween made earlier in this frame gets a zero step; one made after the previous frame's
    // passes carries an older frame number and gets the full frame time.
    bool born_this_frame = d.fresh && d.created_frame == time_.frameCount;
    if (!born_this_frame) dt = d.unscaled ? time_.unscaledDeltaTime : time_.deltaTime;
  } else if (!d.fresh || d.created_frame != time_.frameCount) {
    return;
  }
  d.fresh = false;
  d.position += dt;
  detail::Render(d);
}

void TweenManager::Update() {
  updating_ = true;
  // Fixed before the loop, so tweens added by callbacks are left to StartNew.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::shared_ptr<TweenData> d = tweens_[i];  // held: callbacks may add tweens
    Step(*d, true);
  }
  updating_ = false;
  Compact();
}

void TweenManager::StartNew() {
  updating_ = true;
  // The size is read again each time, so tweens created by callbacks here also get their zero
  // step.
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    std::shared_ptr<TweenData> d = tweens_[i];
    Step(*d, false);
  }
  updating_ = false;
  Compact();
}

void TweenManager::Compact() {
  // A callback may call Kill in mid-pass; erasing then would shift the indexes in use.
  if (updating_) return;
  std::erase_if(tweens_, [](const std::shared_ptr<TweenData>& d) { return !d->active() || d->nested; });
}

namespace {
bool Running(const TweenData& d) {
  if (!d.active() || d.nested || d.paused) return false;
  if (!d.sequence && d.loops < 0) return false;
  if (d.has_link) {
    GameObject* g = d.link.get();
    if (!g || !g->activeInHierarchy()) return false;
  }
  return true;
}
}  // namespace

bool TweenManager::AnyRunning() const {
  return std::any_of(tweens_.begin(), tweens_.end(), [](const auto& d) { return Running(*d); });
}

std::size_t TweenManager::RunningCount() const {
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const auto& d) { return Running(*d); }));
}

std::size_t TweenManager::Kill(const GameObject& object, bool complete) {
  std::size_t n = 0;
  // Completion callbacks may add tweens or compact the list, so the loop runs over a copy. Tweens
  // they add are not killed.
  std::vector<std::shared_ptr<TweenData>> snapshot = tweens_;
  for (auto& d : snapshot) {
    // Nested tweens are left to their sequence.
    if (!d->active() || d->nested || !d->has_link) continue;
    if (d->link.get_even_if_destroying() != &object) continue;
    Tween(d).Kill(complete);
    ++n;
  }
  Compact();
  return n;
}

void TweenManager::KillAll(bool complete) {
  std::vector<std::shared_ptr<TweenData>> snapshot = tweens_;
  for (auto& d : snapshot) {
    if (d->active() && !d->nested) Tween(d).Kill(complete);
  }
  Compact();
}

}  // namespace engine
