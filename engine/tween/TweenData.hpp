#pragma once
// Inside of a tween (shared by Tween handles and the TweenManager).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/core/Object.hpp"
#include "engine/tween/Tween.hpp"

namespace engine::detail {

struct TweenData {
  TweenManager* manager = nullptr;
  bool sequence = false;

  // Settings.
  double duration = 0;
  double delay = 0;
  int loops = 1;
  LoopType loop_type = LoopType::Restart;
  Ease ease = kDefaultEase;
  std::function<float(float)> curve;
  bool relative = false;
  bool unscaled = false;
  bool has_link = false;
  WeakRef<GameObject> link;
  std::function<void()> on_start, on_update, on_complete;

  // Tweener: a Vec2 property (float properties use x).
  std::function<Vec2()> get;
  std::function<void(Vec2)> set;
  Vec2 given{}, from{}, to{};
  bool fixed_from = false;  // value tweens know their start
  bool shortest_turn = false;

  // Sequence.
  struct Item {
    double at = 0;
    std::shared_ptr<TweenData> tween;
    std::function<void()> callback;
    bool fired = false;
  };
  std::vector<Item> items;
  double last_start = 0;
  double end = 0;
  bool sorted = false;

  // State.
  double position = 0;  // seconds played, delay included
  uint64_t created_frame = 0;
  bool fresh = true;  // has not taken its first step
  bool started = false;
  bool completed = false;
  bool killed = false;
  bool paused = false;
  bool nested = false;  // driven by a sequence

  bool active() const { return !completed && !killed; }
  double FullDuration() const {
    if (sequence) return delay + end;
    return delay + duration * (loops < 0 ? 1 : loops);
  }
};

// Evaluates the tween at its position: start values, value, callbacks, completion.
void Render(TweenData& d);

}  // namespace engine::detail
