#pragma once
// Drives a world's tweens (World::tweens()).

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/time/Time.hpp"
#include "engine/tween/Tween.hpp"

namespace engine {

class TweenManager {
 public:
  explicit TweenManager(const Time& time) : time_(time) {}
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;
  ~TweenManager();

  // The frame's pass: every tween advances by the frame's time.
  void Update();
  // Tweens created since the frame's pass take their zero step.
  void StartNew();

  // Tweens that will still change something: active, not paused, finite,
  // and bound (if at all) to an object active in the hierarchy.
  bool AnyRunning() const;
  std::size_t RunningCount() const;
  // Every tween bound to this object; returns how many.
  std::size_t Kill(const GameObject& object, bool complete = false);
  void KillAll(bool complete = false);

  const Time& time() const { return time_; }

 private:
  friend class Tween;
  friend class TweenFactory;
  void Add(const std::shared_ptr<detail::TweenData>& d);
  void Step(detail::TweenData& d, bool first_pass);
  void Compact();

  const Time& time_;
  std::vector<std::shared_ptr<detail::TweenData>> tweens_;
  bool updating_ = false;
};

}  // namespace engine
